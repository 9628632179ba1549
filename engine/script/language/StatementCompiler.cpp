/*
 * Translates script text in a single pass, with each handler taking its construct off the front of
 * the remaining text. Compile loops over the top-level blocks, and CompileStatement picks a
 * handler by a statement's first word. Conditions and loops become jumps between indices of the
 * flat statement list; a forward jump is added first and pointed at its target once that is known.
 * A Context hands the scope, the innermost loop and the nesting depth down the recursion, and
 * errors leave it as a thrown CompileError.
 */
#include "engine/script/language/StatementCompiler.h"

#include "engine/script/language/ExpressionCompiler.h"
#include "engine/script/language/ScriptLexer.h"
#include "platform/core/AllocationFailures.h"

#include <new>

namespace Script {
namespace {

using Kind = SStatement::Kind;

class StatementCompiler
{
public:
    StatementCompiler(std::string_view text, Program& program) : mText(text), mProgram(program) {}

    void Compile()
    {
        try {
            for (SkipBlanks(mText); !mText.empty(); SkipBlanks(mText))
                CompileBlock({mProgram.topScope, nullptr, 0});
        } catch (const std::bad_alloc&) {
            vodurav::utility::NoteFailedAllocation();
            Refuse("Out of memory.");
        }
    }

private:
    struct Loop
    {
        size_t start;
        /// The jumps that get their target once the loop's end is known.
        std::vector<size_t> breaks;
    };

    struct Context
    {
        CVariableIndex& scope;
        /// The innermost loop; null outside loops.
        Loop* loop;
        uint32_t nesting;
    };

    [[noreturn]] void Refuse(std::string message) const { RefuseAt(mText, std::move(message)); }
    // The error holds a pointer into the script's text, so a token must be a view of that text,
    // and the text must still exist where the position is worked out.
    [[noreturn]] static void RefuseAt(std::string_view token, std::string message)
    {
        throw CompileError{token.data(), std::move(message)};
    }

    bool TakeAfterBlanks(char c)
    {
        SkipBlanks(mText);
        return Take(mText, c);
    }

    void CompileBlock(const Context& context);
    void CompileBody(const Context& outer, Loop* loop);
    void CompileStatement(const Context& context);
    void CompileIf(const Context& context);
    void CompileWhile(const Context& context);
    size_t CompileCondition(const Context& context, const char* missingParenthesis);
    void CompileBreak(const Context& context, std::string_view word);
    void CompileContinue(const Context& context, std::string_view word);
    void CompileCall(const Context& context, std::string_view word);
    void CompileVariable(const Context& context, std::string_view word);
    void Fold(const Code& code, ComponentRef target, std::string_view name,
              std::string_view source);
    size_t FindClosingParenthesis() const;
    std::string_view TakeUpToSemicolon();
    size_t AddStatement(Kind kind, Code code = {});
    void AddJump(size_t target);
    void PointAtNextStatement(size_t jump);

    std::string_view mText;
    Program& mProgram;
};

// Braces by themselves open no scope: names go into the one passed in, and CompileBody is what
// makes a new one. When the closing brace is missing, the loop ends because CompileStatement
// refuses the end of the text.
void StatementCompiler::CompileBlock(const Context& context)
{
    if (!TakeAfterBlanks('{'))
        return CompileStatement(context);
    while (!TakeAfterBlanks('}'))
        CompileStatement(context);
}

void StatementCompiler::CompileBody(const Context& outer, Loop* loop)
{
    if (outer.nesting == kMaxNesting)
        Refuse(kNestedTooDeeply);
    // The scope lives only as long as this call, while its variables stay in the program. This
    // holds without braces too: after "if (a) b = 1;" with a new b, that name is unknown again.
    CVariableIndex scope{{}, &outer.scope};
    CompileBlock({scope, loop, outer.nesting + 1});
}

void StatementCompiler::CompileStatement(const Context& context)
{
    if (TakeAfterBlanks(';'))
        return;
    if (mText.empty())
        Refuse("Unexpected end of script");
    if (mText.front() == '#')
        Refuse("Unknown directive.");
    if (!IsIdentifierStart(mText.front()))
        Refuse("Identifier expected.");

    // The whole word is compared, so "iffy = 1;" is an assignment and not an "if". Dots are taken
    // along to keep a component such as "a.x" with its name. Function names are tried before
    // variables, so a statement that begins with one is compiled as a call.
    const std::string_view word =
        TakeWhile(mText, [](char c) { return IsIdentifierCharacter(c) || c == '.'; });
    if (EqualIgnoringCase(word, "if"))
        CompileIf(context);
    else if (EqualIgnoringCase(word, "else"))
        RefuseAt(word, "Illegal 'else' without matching 'if'.");
    else if (EqualIgnoringCase(word, "while"))
        CompileWhile(context);
    else if (EqualIgnoringCase(word, "break"))
        CompileBreak(context, word);
    else if (EqualIgnoringCase(word, "continue"))
        CompileContinue(context, word);
    else if (mProgram.IsFunctionName(word))
        CompileCall(context, word);
    else
        CompileVariable(context, word);
}

void StatementCompiler::CompileIf(const Context& context)
{
    const size_t skipThen = CompileCondition(context, "strLeft parenthesis expected after 'if'.");
    CompileBody(context, context.loop);

    // Only these four letters are looked at: "elsewhere = 1;" is an else that assigns "where".
    constexpr std::string_view kElse = "else";
    SkipBlanks(mText);
    if (!EqualIgnoringCase(mText.substr(0, kElse.size()), kElse))
        return PointAtNextStatement(skipThen);
    mText.remove_prefix(kElse.size());
    // This jump ends the "then" part and must be added before skipThen gets its target, or a false
    // condition would land on it and skip the "else" part as well. With the condition at 0 and one
    // statement in each part, the jump is 2, skipThen leads to 3 and skipElse to 4.
    const size_t skipElse = AddStatement(Kind::Jump);
    PointAtNextStatement(skipThen);
    CompileBody(context, context.loop);
    PointAtNextStatement(skipElse);
}

void StatementCompiler::CompileWhile(const Context& context)
{
    // The index of the conditional jump is also where the loop starts, since that statement
    // evaluates the condition. With the condition at 5 and a body at 6 and 7, the jump back to 5
    // is statement 8, and both a false condition and every "break" lead to 9.
    Loop loop{CompileCondition(context, "strLeft parenthesis expected after 'while'."), {}};
    CompileBody(context, &loop);
    AddJump(loop.start);
    PointAtNextStatement(loop.start);
    for (const size_t jump : loop.breaks)
        PointAtNextStatement(jump);
}

/// Returns the index of the conditional jump, which still needs its target.
size_t StatementCompiler::CompileCondition(const Context& context, const char* missingParenthesis)
{
    if (!TakeAfterBlanks('('))
        Refuse(missingParenthesis);
    const std::string_view condition = TakeFront(mText, FindClosingParenthesis());
    Take(mText, ')');
    // Blanks are skipped on a copy, so that the error can still point at the start of the
    // condition.
    std::string_view tokens = condition;
    SkipBlanks(tokens);
    if (tokens.empty())
        RefuseAt(condition, "Expression expected.");
    return AddStatement(Kind::JumpIfFalse,
                        CompileExpression(condition, true, context.scope, mProgram).code);
}

void StatementCompiler::CompileBreak(const Context& context, std::string_view word)
{
    if (!context.loop)
        RefuseAt(word, "'break' found, but not in a loop.");
    // The end of the loop is not known yet, so CompileWhile sets this target after the body.
    context.loop->breaks.push_back(AddStatement(Kind::Jump));
    if (!TakeAfterBlanks(';'))
        Refuse("Missing semicolon after 'break'");
}

void StatementCompiler::CompileContinue(const Context& context, std::string_view word)
{
    if (!context.loop)
        RefuseAt(word, "'continue' found, but not in a loop.");
    // Leads back to the condition, which is evaluated again before the next pass.
    AddJump(context.loop->start);
    if (!TakeAfterBlanks(';'))
        Refuse("Missing semicolon after 'continue'");
}

void StatementCompiler::CompileCall(const Context& context, std::string_view word)
{
    // The word was already taken, but it and the rest of the call are adjacent in the text, so one
    // view can cover both.
    const std::string_view source(word.data(), word.size() + TakeUpToSemicolon().size());
    Expression call = CompileExpression(source, false, context.scope, mProgram);
    if (call.callsHostFunction) // built-in functions alone have no effect
        AddStatement(Kind::Call, std::move(call.code));
}

void StatementCompiler::CompileVariable(const Context& context, std::string_view word)
{
    char message[kErrorTextSize];
    VariableName variable;
    if (!ParseVariableName(word, variable, message))
        RefuseAt(word, message);
    const std::optional<size_t> known = context.scope.Find(variable.name);
    // A new variable gets its slot before its initial value is compiled. In "a = a + 1;" the name
    // on the right therefore finds that very slot, and the check below can refuse it. A name known
    // from an outer scope is assigned there and not declared again.
    const ComponentRef target{known ? *known
                                    : mProgram.AddVariable(context.scope, variable.name, {}),
                              variable.component};

    if (TakeAfterBlanks(';'))
        return;
    if (!Take(mText, '='))
        Refuse("Assignment or semicolon expected.");
    const std::string_view source = TakeUpToSemicolon();
    Expression value = CompileExpression(source, true, context.scope, mProgram);
    if (!known && value.RefersTo(target.slot))
        RefuseAt(source, "A variable can't be used to initialize itself.");
    // Within a loop the assignment must stay a statement: in "while (n) { i = 0; i = i + 1; }" i
    // has to return to 0 on each pass. A value read there might also be changed by a later
    // statement of the body.
    if (!known && value.constant && !context.loop)
        return Fold(value.code, target, variable.name, source);

    const size_t assignment = AddStatement(Kind::Assignment, std::move(value.code));
    mProgram.statements[assignment].target = target;
    // One flag covers all four components, so assigning "a.x" at run time also ends the constancy
    // of "a.y".
    mProgram.variables[target.slot].constant = false;
}

/// Runs a new variable's constant initialisation now, so that it costs nothing later.
void StatementCompiler::Fold(const Code& code, ComponentRef target, std::string_view name,
                             std::string_view source)
{
    // Starts out empty because an entry point may fail without leaving a message, and
    // DescribeRunFailure reads the buffer either way.
    char message[kErrorTextSize] = "";
    std::vector<double> stack;
    double value = 0.0;
    if (!RunCode(code, mProgram.variables, stack, true, value, message))
        RefuseAt(source, "An error occured while initializing '" + std::string(name) +
                             "': " + DescribeRunFailure(message));
    // As the first value of a new variable this also becomes its initial value, which Reset
    // restores.
    mProgram.variables[target.slot].Set(target.component, value);
}

/// Like the search for a semicolon, this one takes comments for plain text.
size_t StatementCompiler::FindClosingParenthesis() const
{
    // The left parenthesis was already taken, hence 1. In "a*(b+1))" the count goes to 2, back to
    // 1 at index 6 and to 0 at index 7, which is returned.
    size_t open = 1;
    size_t at = 0;
    for (; at < mText.size() && mText[at] != '{' && mText[at] != '}' && mText[at] != ';'; ++at) {
        if (mText[at] == '(')
            ++open;
        else if (mText[at] == ')' && --open == 0)
            return at;
    }
    RefuseAt(mText.substr(at), "Missing right parenthesis.");
}

std::string_view StatementCompiler::TakeUpToSemicolon()
{
    const std::string_view source = TakeFront(mText, mText.find(';'));
    if (!Take(mText, ';'))
        Refuse("Missing semicolon.");
    return source;
}

size_t StatementCompiler::AddStatement(Kind kind, Code code)
{
    try {
        mProgram.statements.push_back({kind, std::move(code), {}, 0});
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        Refuse("Out of memory");
    }
    // Callers keep this index and not a reference, since the list may move when it grows.
    return mProgram.statements.size() - 1;
}

void StatementCompiler::AddJump(size_t target)
{
    const size_t jump = AddStatement(Kind::Jump);
    mProgram.statements[jump].jumpTarget = target;
}

void StatementCompiler::PointAtNextStatement(size_t jump)
{
    // When nothing follows, the target is the size of the list, one past its last statement.
    mProgram.statements[jump].jumpTarget = mProgram.statements.size();
}

} // namespace

void CompileStatements(std::string_view text, Program& program)
{
    StatementCompiler(text, program).Compile();
}

} // namespace Script
