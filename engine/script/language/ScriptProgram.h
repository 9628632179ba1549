// The compiled form of a script and the names that it can refer to. Code refers to variables by
// their slot, so a program is copied member by member and a run looks up no names.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Script {

/// Size of every error text buffer, with its terminator.
inline constexpr size_t kErrorTextSize = 256;
inline constexpr size_t kComponentCount = 4;

/// An operator or function. It finds its arguments side by side and writes its result over the
/// first. On failure it returns false and may leave a message in `errorText`, which can be null.
using EntryPoint = bool (*)(double* arguments, char* errorText);

struct SFunction
{
    EntryPoint entryPoint = nullptr;
    uint32_t argumentCount = 0;
    bool hasResult = true;
};

struct CVariable
{
    std::array<double, kComponentCount> values{};
    /// What a script variable's components go back to before each run.
    std::array<std::optional<double>, kComponentCount> initialValues{};
    /// Defined by the host: it outlives the script and keeps its values from run to run.
    bool host = false;
    /// No statement compiled so far assigns it at run time.
    bool constant = true;
    bool usedByScript = false;

    /// Sets a component. The first value that it is given also becomes its initial value.
    void Set(size_t component, double value);
    void Reset();
};

/// One component of the variable in a slot of `Program::variables`.
struct ComponentRef
{
    size_t slot = 0;
    size_t component = 0;
};

/// One postfix step: an operation if it has an entry point, else a variable's value or a literal.
struct SInstruction
{
    SFunction operation;
    std::optional<ComponentRef> variable;
    double literal = 0.0;
};

using Code = std::vector<SInstruction>;

struct SStatement
{
    enum class Kind
    {
        Assignment,
        JumpIfFalse,
        Call,
        Jump
    };

    Kind kind = Kind::Jump;
    Code code;
    ComponentRef target;
    size_t jumpTarget = 0;
};

struct LessIgnoringCase
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

template <class T>
using NameMap = std::map<std::string, T, LessIgnoringCase>;

/// A scope: variable slots by name, in front of those of the scope around it.
struct CVariableIndex
{
    NameMap<size_t> slots;
    const CVariableIndex* parent = nullptr;

    std::optional<size_t> Find(std::string_view name) const;
};

struct Program
{
    /// Those of the top scope and those of blocks, which lose their names once compiled.
    std::vector<CVariable> variables;
    CVariableIndex topScope;
    NameMap<SFunction> hostFunctions;
    std::vector<SStatement> statements;

    /// Returns the new variable's slot.
    size_t AddVariable(CVariableIndex& scope, std::string_view name, const CVariable& variable);
    const SFunction* FindHostFunction(std::string_view name) const;
    bool IsFunctionName(std::string_view name) const;
};

/// Runs one instruction sequence. `result` is set when it leaves a value. `stack` is working
/// memory that the caller keeps, so that repeated runs allocate nothing.
bool RunCode(const Code& code, const std::vector<CVariable>& variables, std::vector<double>& stack,
             bool resultRequired, double& result, char* errorText);

/// Copies a message, cut to fit, into an error text buffer (or null). Returns false.
bool Fail(char* errorText, std::string_view message);

/// The message that a failed run left, or a general one if it left none.
std::string DescribeRunFailure(const char* errorText);

} // namespace Script
