// A script in the engine's small numeric language, with its variables. Shader templates derive
// their uniforms with it, and the renderers pass values around in its variables.
//
// Define the inputs, Compile once, then for each run SetVariable, Execute and GetVariable.
#pragma once

#include "engine/script/language/ScriptProgram.h"

#include <limits>

/// Names ignore case. A variable has four components, selected by ".x" to ".w" or ".r" to ".a";
/// its bare name means the first. Every `errorText` is null or holds kErrorTextSize characters.
/// One thread at a time; a copy has its own variables.
class CUlScriptParser
{
public:
    using CVariable = Script::CVariable;
    using CVariableIndex = Script::CVariableIndex;
    using SFunction = Script::SFunction;

    static constexpr size_t kErrorTextSize = Script::kErrorTextSize;
    /// Tells DefineVariable that no value is given.
    static constexpr double kNoValue = std::numeric_limits<double>::max();
    static constexpr uint64_t kDefaultStepLimit = 10'000'000;

    CUlScriptParser() = default;
    CUlScriptParser(const CUlScriptParser&) = default;
    CUlScriptParser& operator=(const CUlScriptParser&) = default;
    virtual ~CUlScriptParser() = default;

    /// Replaces the script held so far. On failure none is held, and `errorPosition` is the
    /// error's byte offset.
    bool Compile(const char* text, uint32_t* errorPosition = nullptr, char* errorText = nullptr);
    /// Drops the script and its variables. Host variables and functions stay.
    void Unload();
    bool Execute(char* errorText = nullptr);

    /// Compiles and runs one expression over the top scope. One that calls a host function is only
    /// checked: the answer is true and `result` stays.
    bool EvaluateExpression(const char* text, double* result, uint32_t* errorPosition = nullptr);

    /// A run fails after this many instructions, so that an endless loop in a file ends.
    void SetStepLimit(uint64_t steps) { mStepLimit = steps; }
    /// Whether that is why the last run failed.
    bool HitStepLimit() const { return mHitStepLimit; }

    /// Creates a host variable, or sets the variable of that name.
    bool DefineVariable(std::string_view name, char* errorText = nullptr, double value = kNoValue);
    /// Ignores a name that no variable has.
    void SetVariable(std::string_view name, double value);
    /// `defaultValue` if there is no such variable, but 0 if the name is malformed.
    double GetVariable(std::string_view name, double defaultValue = 0.0) const;
    bool IsVariableUsed(std::string_view name) const;
    /// Sets host variables back to the first values that they were given.
    void ResetHostVariables();

    /// Adds or replaces a host function, which hides a built-in one of the same name.
    bool RegisterFunction(std::string_view name, Script::EntryPoint entryPoint,
                          uint32_t argumentCount, bool hasResult, char* errorText = nullptr);

private:
    std::optional<Script::ComponentRef> FindComponent(std::string_view name) const;
    bool RunStatements(char* errorText);

    Script::Program mProgram;
    bool mLoaded = false;
    std::vector<double> mValueStack;
    uint64_t mStepLimit = kDefaultStepLimit;
    bool mHitStepLimit = false;
};
