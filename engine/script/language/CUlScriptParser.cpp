#include "engine/script/language/CUlScriptParser.h"

#include "engine/script/language/ExpressionCompiler.h"
#include "engine/script/language/ScriptLexer.h"
#include "engine/script/language/ScriptLibrary.h"
#include "engine/script/language/StatementCompiler.h"

using namespace Script;

namespace {

void ReportPosition(uint32_t* errorPosition, ptrdiff_t offset)
{
    if (errorPosition)
        *errorPosition = static_cast<uint32_t>(offset);
}

bool CheckFunctionName(std::string_view name, char* errorText)
{
    if (name.empty() || !IsIdentifierStart(name.front()))
        return Fail(errorText, "Function name starts with an invalid character.");
    int dots = 0;
    for (const char c : name) {
        if (c == '.' && ++dots > 1)
            return Fail(errorText, "Too many dots in function name.");
        if (c != '.' && !IsIdentifierCharacter(c))
            return Fail(errorText, "Invalid character in function name.");
    }
    return true;
}

} // namespace

bool CUlScriptParser::Compile(const char* text, uint32_t* errorPosition, char* errorText)
{
    Unload();
    try {
        CompileStatements(text, mProgram);
        mLoaded = true;
        return true;
    } catch (const CompileError& error) {
        Unload();
        ReportPosition(errorPosition, error.position - text);
        return Fail(errorText, error.message);
    }
}

void CUlScriptParser::Unload()
{
    mLoaded = false;
    mProgram.statements.clear();

    NameMap<size_t>& slots = mProgram.topScope.slots;
    std::erase_if(slots, [&](const auto& entry) { return !mProgram.variables[entry.second].host; });
    std::vector<CVariable> kept;
    kept.reserve(slots.size());
    for (auto& [name, slot] : slots) {
        kept.push_back(mProgram.variables[slot]);
        slot = kept.size() - 1;
    }
    mProgram.variables = std::move(kept);
}

bool CUlScriptParser::Execute(char* errorText)
{
    mHitStepLimit = false;
    if (!mLoaded)
        return Fail(errorText, "No script loaded.");
    for (CVariable& variable : mProgram.variables) {
        if (!variable.host)
            variable.Reset();
    }
    char message[kErrorTextSize] = "";
    return RunStatements(message) || Fail(errorText, "An error occured while executing script: " +
                                                         DescribeRunFailure(message));
}

bool CUlScriptParser::RunStatements(char* errorText)
{
    using Kind = SStatement::Kind;
    uint64_t steps = 0;
    for (size_t next = 0; next < mProgram.statements.size();) {
        const SStatement& statement = mProgram.statements[next++];
        steps += statement.code.size();
        mHitStepLimit = steps > mStepLimit;
        if (mHitStepLimit)
            return Fail(errorText, "The script runs too long.");

        const bool assigns = statement.kind == Kind::Assignment;
        double value = 0.0;
        if (statement.kind != Kind::Jump &&
            !RunCode(statement.code, mProgram.variables, mValueStack, assigns, value, errorText))
            return false;
        if (assigns)
            mProgram.variables[statement.target.slot].values[statement.target.component] = value;
        else if (statement.kind == Kind::Jump ||
                 (statement.kind == Kind::JumpIfFalse && IsFalse(value)))
            next = statement.jumpTarget;
    }
    return true;
}

bool CUlScriptParser::EvaluateExpression(const char* text, double* result, uint32_t* errorPosition)
{
    try {
        const std::string_view source = text;
        const Expression expression = CompileExpression(source, true, mProgram.topScope, mProgram);
        ReportPosition(errorPosition, std::ssize(source));
        return expression.callsHostFunction ||
               RunCode(expression.code, mProgram.variables, mValueStack, true, *result, nullptr);
    } catch (const CompileError& error) {
        ReportPosition(errorPosition, error.position - text);
        return false;
    }
}

bool CUlScriptParser::DefineVariable(std::string_view name, char* errorText, double value)
{
    VariableName parsed;
    if (!ParseVariableName(name, parsed, errorText))
        return false;
    std::optional<size_t> slot = mProgram.topScope.Find(parsed.name);
    if (!slot) {
        if (mProgram.IsFunctionName(parsed.name))
            return Fail(errorText, "Variable name collides with an existing function.");
        slot =
            mProgram.AddVariable(mProgram.topScope, parsed.name, {.host = true, .constant = false});
    }
    if (value != kNoValue)
        mProgram.variables[*slot].Set(parsed.component, value);
    return true;
}

std::optional<ComponentRef> CUlScriptParser::FindComponent(std::string_view name) const
{
    VariableName parsed;
    if (!ParseVariableName(name, parsed, nullptr))
        return std::nullopt;
    const std::optional<size_t> slot = mProgram.topScope.Find(parsed.name);
    if (!slot)
        return std::nullopt;
    return ComponentRef{*slot, parsed.component};
}

void CUlScriptParser::SetVariable(std::string_view name, double value)
{
    if (const std::optional<ComponentRef> found = FindComponent(name))
        mProgram.variables[found->slot].Set(found->component, value);
}

double CUlScriptParser::GetVariable(std::string_view name, double defaultValue) const
{
    if (const std::optional<ComponentRef> found = FindComponent(name))
        return mProgram.variables[found->slot].values[found->component];
    VariableName parsed;
    return ParseVariableName(name, parsed, nullptr) ? defaultValue : 0.0;
}

bool CUlScriptParser::IsVariableUsed(std::string_view name) const
{
    const std::optional<ComponentRef> found = FindComponent(name);
    return found && mProgram.variables[found->slot].usedByScript;
}

void CUlScriptParser::ResetHostVariables()
{
    for (CVariable& variable : mProgram.variables) {
        if (variable.host)
            variable.Reset();
    }
}

bool CUlScriptParser::RegisterFunction(std::string_view name, EntryPoint entryPoint,
                                       uint32_t argumentCount, bool hasResult, char* errorText)
{
    if (!CheckFunctionName(name, errorText))
        return false;
    if (mProgram.topScope.Find(name))
        return Fail(errorText, "Function name collides with an existing variable.");
    if (FindConstant(name))
        return Fail(errorText, "Function name collides with an existing constant.");
    mProgram.hostFunctions[std::string(name)] = {entryPoint, argumentCount, hasResult};
    return true;
}
