/*
 * Turns infix text into postfix code in one pass from left to right. Values go straight into the
 * code, while operators and functions wait on one stack that the nested groups share, until
 * FlushOperators moves them over at a weaker operator, a comma, a closing parenthesis or the end
 * of the text. ParseExpression reads one group and picks a handler by the next character; a
 * parenthesis makes it recurse, and the group's state says what may follow. Refuse abandons the
 * compile by throwing, so no partial code gets out. CompileExpression marks variables as used only
 * after the whole text has been accepted.
 */
#include "engine/script/language/ExpressionCompiler.h"

#include "engine/script/language/ScriptLexer.h"
#include "engine/script/language/ScriptLibrary.h"
#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <new>

namespace Script {
namespace {

// Good for one compile, since Compile moves the result out. It refers to the text, the scope and
// the program without owning them, so all three must outlive it.
class ExpressionCompiler
{
public:
    ExpressionCompiler(std::string_view text, bool resultRequired, const CVariableIndex& scope,
                       const Program& program)
        : mText(text), mErrorPosition(text.data()), mResultRequired(resultRequired), mScope(scope),
          mProgram(program)
    {}

    Expression Compile()
    {
        try {
            ParseExpression(0, 0);
        } catch (const std::bad_alloc&) {
            vodurav::utility::NoteFailedAllocation();
            // Rethrown as a CompileError, so that running out of memory reaches the caller in the
            // same way as bad text.
            Refuse("Out of memory.");
        }
        return std::move(mExpression);
    }

private:
    // What was read last in a group. It decides how the next character is understood: "-"
    // subtracts in AfterOperand and negates in OperandExpected.
    enum class State
    {
        OperandExpected,
        AfterOperand,
        AfterFunctionName,
        AfterCallWithoutResult
    };

    /// The whole expression, or what stands between a pair of parentheses.
    struct Group
    {
        uint32_t nesting;
        /// With the one being read; 0 if the group is no argument list.
        uint32_t argumentsExpected;
        State state = State::OperandExpected;
        // Level of the operator pushed last in this group. No level is below 0, so the first
        // operator flushes nothing.
        uint32_t lastLevel = 0;
    };

    struct SPendingOperator
    {
        SFunction function;
        // Keeps a group from emitting the operators around it: in 2*(3+4) the ")" emits only the
        // "+", and "*" follows at the end, which gives 2 3 4 + *.
        uint32_t nesting;
    };

    [[noreturn]] void Refuse(const char* message) const
    {
        throw CompileError{mErrorPosition, message};
    }

    bool TakeParenthesis(char parenthesis)
    {
        if (!Take(mText, parenthesis))
            return false;
        mErrorPosition = mText.data();
        return true;
    }

    void ParseExpression(uint32_t nesting, uint32_t argumentsExpected);
    void OpenGroup(Group& group);
    void CloseGroup(const Group& group);
    void FinishText(const Group& group);
    void ParseComma(Group& group);
    void ParseOperator(Group& group);
    void ParseLiteral(Group& group);
    void ParseIdentifier(Group& group);
    void ParseVariable(Group& group, size_t slot);
    void ParseCall(Group& group, std::string_view name);
    void EmitValue(Group& group, std::optional<ComponentRef> variable, double literal);
    void PushOperator(Group& group, const SFunction& function, uint32_t level);
    void FlushOperators(const Group& group);

    static State StateAfterCall(const SFunction& function)
    {
        return function.hasResult ? State::AfterOperand : State::AfterCallWithoutResult;
    }

    std::string_view mText;
    // Moves only when a parenthesis is taken: the bad character in "sin(x) + $" is reported at
    // offset 6, just behind the ")".
    const char* mErrorPosition;
    bool mResultRequired;
    const CVariableIndex& mScope;
    const Program& mProgram;
    Expression mExpression;
    std::vector<SPendingOperator> mOperators;
};

// Returns at the ")" of its group, which CloseGroup takes, or at the end of the text. The whole
// text has nesting 0, so 256 pairs may nest and the 257th is refused.
void ExpressionCompiler::ParseExpression(uint32_t nesting, uint32_t argumentsExpected)
{
    if (nesting > kMaxNesting)
        Refuse(kNestedTooDeeply);
    Group group{nesting, argumentsExpected};
    for (SkipBlanks(mText); !mText.empty(); SkipBlanks(mText)) {
        const char next = mText.front();
        if (next == ')')
            return CloseGroup(group);
        if (next == '(')
            OpenGroup(group);
        else if (next == ',')
            ParseComma(group);
        else if (StartsNumber(next))
            ParseLiteral(group);
        else if (IsIdentifierStart(next))
            ParseIdentifier(group);
        else
            ParseOperator(group);
    }
    FinishText(group);
}

// In AfterFunctionName the top of the stack is the callee, because ParseCall has just pushed it.
// It is copied, as the nested ParseExpression pushes onto the same vector and may move its
// elements.
void ExpressionCompiler::OpenGroup(Group& group)
{
    if (group.state != State::OperandExpected && group.state != State::AfterFunctionName)
        Refuse("Misplaced left parenthesis.");
    // Plain parentheses behave like a call that expects no commas and has a result.
    const SFunction callee =
        group.state == State::AfterFunctionName ? mOperators.back().function : SFunction{};
    TakeParenthesis('(');
    ParseExpression(group.nesting + 1, callee.argumentCount);
    group.state = StateAfterCall(callee);
}

// The count still includes the argument being read, so 1 is right for a call and 0 for plain
// parentheses. The function itself waits one nesting further out and is not emitted here.
void ExpressionCompiler::CloseGroup(const Group& group)
{
    if (group.state != State::AfterOperand)
        Refuse("Syntax error: missing operand.");
    if (group.nesting == 0)
        Refuse("Syntax error: no matching left parenthesis.");
    if (group.argumentsExpected > 1)
        Refuse("Too few arguments for this function");
    FlushOperators(group);
    TakeParenthesis(')');
}

// Empty or blank text is still in OperandExpected and is refused. A call without result may end
// the text but not a group, since CloseGroup accepts AfterOperand alone.
void ExpressionCompiler::FinishText(const Group& group)
{
    if (group.nesting > 0)
        Refuse("Syntax error: missing right parenthesis.");
    if (group.state != State::AfterOperand && group.state != State::AfterCallWithoutResult)
        Refuse("Unexpected end of expression.");
    FlushOperators(group);
}

void ExpressionCompiler::ParseComma(Group& group)
{
    if (group.argumentsExpected == 0)
        Refuse("Syntax error: comma outside function call.");
    if (group.argumentsExpected == 1)
        Refuse("Too many arguments passed to function.");
    if (group.state != State::AfterOperand)
        Refuse("Syntax error: missing operand.");
    Take(mText, ',');
    // Finishes this argument before the next one begins. In max(1+2, 3) the "+" would otherwise
    // wait until behind the 3 and add 2 and 3.
    FlushOperators(group);
    // Starts afresh with one argument less to come. For clamp the count goes 3, 2, 1, and a comma
    // at 1 is one too many.
    group = Group{group.nesting, group.argumentsExpected - 1};
}

// Emits waiting operators only if the new one has a lower level. In 2*3+4 the "+" (15) is below
// "*" (18), so the product comes first and the result is 10. In 10-2+3 the "+" is above "-" (14),
// so both wait and the result is 10-(2+3), which is 5.
void ExpressionCompiler::ParseOperator(Group& group)
{
    const Operator* infix = MatchInfixOperator(mText);
    const Operator* prefix = MatchPrefixOperator(mText);
    const char first = mText.front();
    // A single "=", "?" or ":" is no operator, but it passes here so that it gets a more precise
    // message further down.
    if (!infix && !prefix && first != '=' && first != '?' && first != ':')
        Refuse("Invalid character in expression.");

    const Operator* chosen = nullptr;
    if (group.state == State::AfterOperand) {
        if (prefix && !infix)
            Refuse(first == '~' ? "Syntax error: unary operator (~) not expected."
                                : "Syntax error: unary operator (!) not expected.");
        if (!infix)
            Refuse(first == '=' ? "Syntax error: assignments not allowed."
                                : "Unsupported operator.");
        // Not the usual precedence: a lower level emits *everything* that waits, and an equal one
        // nothing, so 1+2*3/4 is (1+2*3)/4 and a-b-c is a-(b-c). Stored scripts rely on it.
        if (infix->level < group.lastLevel)
            FlushOperators(group);
        chosen = infix;
    } else {
        if (!prefix)
            Refuse("Syntax error: operator not expected.");
        if (group.state == State::AfterFunctionName)
            Refuse("Syntax error: missing parenthesis.");
        // The call leaves no value for an operator to use. It is emitted now because it would
        // otherwise run after the operand that follows.
        if (group.state == State::AfterCallWithoutResult)
            FlushOperators(group);
        chosen = prefix;
    }
    mText.remove_prefix(chosen->symbol.size());
    PushOperator(group, chosen->function, chosen->level);
    group.state = State::OperandExpected;
}

void ExpressionCompiler::ParseLiteral(Group& group)
{
    // A local buffer is enough, since CompileError copies the message into its string before this
    // frame is left.
    char message[kErrorTextSize];
    double value = 0.0;
    if (!ParseNumber(mText, value, message))
        Refuse(message);
    EmitValue(group, std::nullopt, value);
}

// Tries variables, then constants, then functions, so a variable in scope hides a constant or
// function of the same name.
void ExpressionCompiler::ParseIdentifier(Group& group)
{
    const std::string_view name = TakeWhile(mText, IsIdentifierCharacter);
    if (const std::optional<size_t> slot = mScope.Find(name))
        return ParseVariable(group, *slot);
    if (const std::optional<double> constant = FindConstant(name))
        return EmitValue(group, std::nullopt, *constant);
    // A function's name may contain one dot. Both views lie in the same text, so the full name
    // runs from its first character to where reading stopped.
    if (Take(mText, '.'))
        TakeWhile(mText, IsIdentifierCharacter);
    ParseCall(group, {name.data(), mText.data()});
}

void ExpressionCompiler::ParseVariable(Group& group, size_t slot)
{
    int component = 0;
    if (Take(mText, '.')) {
        const std::string_view letters = TakeWhile(mText, IsIdentifierCharacter);
        // Exactly one letter may follow the dot: "v.y" selects component 1, and "v.xy" is refused.
        component = letters.size() == 1 ? CoordinateIndex(letters.front()) : -1;
        if (component < 0)
            Refuse("Syntax error: invalid vector coordinate.");
    }
    if (!mProgram.variables[slot].constant)
        mExpression.constant = false;
    EmitValue(group, ComponentRef{slot, static_cast<size_t>(component)}, 0.0);
}

void ExpressionCompiler::ParseCall(Group& group, std::string_view name)
{
    const SFunction* hostFunction = mProgram.FindHostFunction(name);
    const SFunction* function = hostFunction ? hostFunction : FindBuiltInFunction(name);
    if (!function)
        Refuse("Unknown identifier.");
    if (group.state != State::OperandExpected)
        Refuse("Syntax error: missing operator.");
    // A function without result must come before any value or operator, and only where the caller
    // needs no result.
    const bool opensStatement = !mResultRequired && mExpression.code.empty() && mOperators.empty();
    if (!function->hasResult && !opensStatement)
        Refuse("Function without return value used in expression.");
    if (hostFunction) {
        mExpression.constant = false;
        mExpression.callsHostFunction = true;
    }

    PushOperator(group, *function, kCallLevel);
    group.state = State::AfterFunctionName;
    // The "(" of a list with arguments is left for the main loop, which hands it to OpenGroup. An
    // empty list is read right here, because CloseGroup would refuse it for a missing operand.
    if (function->argumentCount > 0)
        return;
    SkipBlanks(mText);
    if (!TakeParenthesis('('))
        Refuse("Expected left parenthesis after function name");
    SkipBlanks(mText);
    if (!TakeParenthesis(')'))
        Refuse("Too many arguments passed to function");
    group.state = StateAfterCall(*function);
}

void ExpressionCompiler::EmitValue(Group& group, std::optional<ComponentRef> variable,
                                   double literal)
{
    if (group.state == State::AfterFunctionName)
        Refuse("Syntax error: missing parenthesis.");
    if (group.state != State::OperandExpected)
        Refuse("Syntax error: missing operator.");
    mExpression.code.push_back({SFunction{}, variable, literal});
    group.state = State::AfterOperand;
}

void ExpressionCompiler::PushOperator(Group& group, const SFunction& function, uint32_t level)
{
    mOperators.push_back({function, group.nesting});
    group.lastLevel = level;
}

// Works from the top of the stack, so what was pushed last runs first, and stops at the first
// operator of an outer group.
void ExpressionCompiler::FlushOperators(const Group& group)
{
    try {
        for (; !mOperators.empty() && mOperators.back().nesting == group.nesting;
             mOperators.pop_back())
            mExpression.code.push_back({mOperators.back().function, std::nullopt, 0.0});
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        // This is no bad_alloc, so the handler in Compile doesn't replace the message.
        Refuse("Internal parser error (error while building code).");
    }
}

} // namespace

bool Expression::RefersTo(size_t variableSlot) const
{
    // Compares slots only, so a use of any component counts.
    return std::ranges::any_of(code, [&](const SInstruction& step) {
        return step.variable && step.variable->slot == variableSlot;
    });
}

Expression CompileExpression(std::string_view text, bool resultRequired,
                             const CVariableIndex& scope, Program& program)
{
    Expression expression = ExpressionCompiler(text, resultRequired, scope, program).Compile();
    for (const SInstruction& step : expression.code) {
        if (step.variable)
            program.variables[step.variable->slot].usedByScript = true;
    }
    return expression;
}

} // namespace Script
