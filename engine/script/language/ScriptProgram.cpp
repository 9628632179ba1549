/*
 * Evaluates compiled expressions on a stack of doubles and keeps the variables and names behind
 * them. Scopes turn names into slots, and RunCode reads the variables through those slots.
 * Failures travel as a false return with a message in a fixed-size buffer, which Fail writes and
 * DescribeRunFailure reads.
 */
#include "engine/script/language/ScriptProgram.h"

#include "engine/foundation/text/Ascii.h"
#include "engine/script/language/ScriptLibrary.h"
#include "platform/core/AllocationFailures.h"

#include <new>

namespace Script {

void CVariable::Set(size_t component, double value)
{
    values[component] = value;
    // The test is for an empty optional, so a first value of 0 is kept as the initial value too.
    if (!initialValues[component])
        initialValues[component] = value;
}

void CVariable::Reset()
{
    for (size_t component = 0; component < kComponentCount; ++component)
        values[component] = initialValues[component].value_or(values[component]);
}

bool LessIgnoringCase::operator()(std::string_view a, std::string_view b) const
{
    return CompareIgnoringCase(a, b) < 0;
}

std::optional<size_t> CVariableIndex::Find(std::string_view name) const
{
    // Goes from the innermost scope outwards, so an inner name hides the same name further out.
    for (const CVariableIndex* scope = this; scope; scope = scope->parent) {
        if (const auto found = scope->slots.find(name); found != scope->slots.end())
            return found->second;
    }
    return std::nullopt;
}

size_t Program::AddVariable(CVariableIndex& scope, std::string_view name, const CVariable& variable)
{
    const size_t slot = variables.size();
    variables.push_back(variable);
    // The name must be new to this scope: emplace would leave an existing entry pointing at its
    // old slot.
    scope.slots.emplace(name, slot);
    return slot;
}

const SFunction* Program::FindHostFunction(std::string_view name) const
{
    const auto found = hostFunctions.find(name);
    // An entry without an entry point counts as absent.
    return found != hostFunctions.end() && found->second.entryPoint ? &found->second : nullptr;
}

bool Program::IsFunctionName(std::string_view name) const
{
    return FindHostFunction(name) || FindBuiltInFunction(name);
}

bool RunCode(const Code& code, const std::vector<CVariable>& variables, std::vector<double>& stack,
             bool resultRequired, double& result, char* errorText)
{
    if (code.empty())
        return Fail(errorText, "No code.");
    try {
        // No instruction adds more than one value.
        if (stack.size() < code.size())
            stack.resize(code.size());
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return Fail(errorText, "Out of memory.");
    }

    size_t depth = 0;
    // For 6 / 2 the literals fill stack[0] and stack[1]. The division takes depth from 2 to 0,
    // writes 3 over stack[0] and raises depth to 1. An operation's arguments must already be on
    // the stack.
    for (const SInstruction& step : code) {
        if (step.operation.entryPoint) {
            depth -= step.operation.argumentCount;
            if (!step.operation.entryPoint(&stack[depth], errorText))
                return false;
            if (step.operation.hasResult)
                ++depth;
        } else if (step.variable)
            stack[depth++] = variables[step.variable->slot].values[step.variable->component];
        else
            stack[depth++] = step.literal;
    }

    if (depth == 1)
        result = stack[0];
    else if (resultRequired)
        return Fail(errorText, "Internal interpreter error (expression yielded no result).");
    return true;
}

bool Fail(char* errorText, std::string_view message)
{
    // At most 255 characters are copied, which leaves room for the terminator.
    if (errorText)
        errorText[message.copy(errorText, kErrorTextSize - 1)] = '\0';
    return false;
}

std::string DescribeRunFailure(const char* errorText)
{
    return *errorText ? errorText : "Unspecified error.";
}

} // namespace Script
