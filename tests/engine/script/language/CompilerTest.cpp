#include "engine/script/language/CUlScriptParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

struct Evaluation
{
    const char* text;
    double expected;
};

void ExpectValues(std::initializer_list<Evaluation> cases)
{
    for (const auto& [text, expected] : cases) {
        double value = -99;
        EXPECT_TRUE(CUlScriptParser().EvaluateExpression(text, &value)) << text;
        EXPECT_DOUBLE_EQ(value, expected) << text;
    }
}

std::string Repeat(std::string_view text, int count)
{
    std::string result;
    while (count-- > 0)
        result += text;
    return result;
}

// clang-format off
TEST(ScriptExpressions, KeepTheOrderOfEvaluationThatStoredScriptsRelyOn)
{
    ExpectValues({{"1+2*3/4", 1.75}, {"10 - 2 + 3", 5}, {"10 - 2 - 3", 11}, {"8 / 4 / 2", 4},
                  {"8 / 4 * 2", 1}, {"2 * 3 - 1", 5}, {"1 + 2 * 3", 7}, {"-2 * 3", -6},
                  {"1 + abs(2) * 3", 9}, {"1 + (abs(2)) * 3", 7}, {"1 + -2 * 3", -3},
                  {"!0 + 1", 2}, {"!-0", 1}, {"-!0", -1}, {"~-1", 0}, {"max(2 * 3, 1 + 2 * 4)", 9},
                  {"1 || 0 && 0", 1}, {"6 | 3 ^ 1 & 5", 6}, {"0 == 1 < 0", 1}, {"1 << 1 + 1", 4}});
}

TEST(ScriptExpressions, ReadNumbersAndComments)
{
    ExpectValues({{"0x1f", 31}, {"0x", 0}, {"0xffffffff", 4294967295.0}, {"1d2", 100}, {"1e+2", 100},
                  {"25e-1-1", 1.5}, {".5", 0.5}, {".", 0}, {"1e", 1}, {"1e-999", 0},
                  {"1e999 > 1e308", 1}, {"PI", pi}, {"true + False + null", 1},
                  {"/*/ a */ 1 // b\r\n + 2 /* open", 3}});
}

TEST(ScriptExpressions, ComputeEveryOperator)
{
    ExpectValues({{"0.5 && 1", 0}, {"0.9 || 0", 0}, {"2 && 3", 1}, {"!0.5", 0}, {"7 % -3", 1},
                  {"-7 % 3", -1}, {"1 << 33", 2}, {"-8 >> 1", -4}, {"~0", -1}, {"5 & 3.9", 1},
                  {"5 | 3", 7}, {"5 ^ 3", 6}, {"1 << 31", -2147483648.0}, {"1e-13 == 0", 1},
                  {"1e-13 != 0", 0}, {"sqrt(-1) != 0", 1}, {"sqrt(-1) >= 0", 0}, {"2 >= 2", 1},
                  {"2 > 2", 0}, {"2 <= 2", 1}, {"2 < 2", 0}, {"1 < 2", 1}, {"3 > 2", 1}});
}

TEST(ScriptExpressions, ComputeEveryFunction)
{
    ExpectValues({{"abs(-2)", 2}, {"acos(0.5)", pi / 3}, {"arccos(-1)", pi}, {"asin(0.5)", pi / 6},
                  {"arcsin(1)", pi / 2}, {"atan(1)", pi / 4}, {"arctan(-1)", -pi / 4},
                  {"atan2(1, 0)", pi / 2}, {"arctan2(0, -1)", pi}, {"bool(0.5)", 1},
                  {"ceil(-2.5)", -2}, {"floor(-2.5)", -3}, {"round(-2.5)", -2}, {"round(2.5)", 3},
                  {"clamp(5, 0, 1)", 1}, {"clamp(-1, 0, 1)", 0}, {"clamp(.25, 0, 1)", 0.25},
                  {"clamp(sqrt(-1), 2, 3)", 2}, {"inrange(1, 0, 1)", 1}, {"inrange(2, 0, 1)", 0},
                  {"int(3e9)", -2147483648.0}, {"int(2147483647.5)", 2147483647}, {"int(-2.7)", -2},
                  {"trunc(2.7)", 2}, {"ldexp(3, 4.9)", 48}, {"exp(1)", std::numbers::e},
                  {"log(2)", std::numbers::ln2}, {"log10(1000)", 3}, {"max(2, 3)", 3},
                  {"min(2, 3)", 2}, {"pow(2, 5)", 32}, {"sqrt(9)", 3}, {"Sin(pi / 6)", 0.5},
                  {"cos(pi)", -1}, {"tan(pi / 4)", 1}, {"sinh(log(2))", 0.75},
                  {"cosh(log(2))", 1.25}, {"tanh(log(2))", 0.6}});
}

/// The "@" in each script marks where the error is to be reported.
const std::pair<std::string, std::string> kCompileErrors[] = {
    {"{ a = 1; @", "Unexpected end of script"},
    {"if (1) @", "Unexpected end of script"},
    {"a; @1;", "Identifier expected."},
    {"{ @{ } }", "Identifier expected."},
    {" @#define", "Unknown directive."},
    {"a; @else a;", "Illegal 'else' without matching 'if'."},
    {"if @1", "strLeft parenthesis expected after 'if'."},
    {"while @1", "strLeft parenthesis expected after 'while'."},
    {"if ((1) @{ }", "Missing right parenthesis."},
    {"if (@ /* */ );", "Expression expected."},
    {"if (1) @break;", "'break' found, but not in a loop."},
    {"while (0); @continue;", "'continue' found, but not in a loop."},
    {"while (1) { break @}", "Missing semicolon after 'break'"},
    {"while (1) { continue @}", "Missing semicolon after 'continue'"},
    {"a = 1@", "Missing semicolon."},
    {"sin(1)@", "Missing semicolon."},
    {" @a.x.y = 1;", "Too many dots in variable name."},
    {" @a.q = 1;", "Invalid vector coordinate."},
    {" @a.xy = 1;", "Invalid vector coordinate."},
    {"a @+= 1;", "Assignment or semicolon expected."},
    {"a =@ a + 1;", "A variable can't be used to initialize itself."},
    {"a.y =@ 1 / 0;", "An error occured while initializing 'a': Division by zero."},
    {"a = (1)@ (2);", "Misplaced left parenthesis."},
    {"a = sin(@);", "Syntax error: missing operand."},
    {"a = max(@,1);", "Syntax error: missing operand."},
    {"a = (1)@ + 2);", "Syntax error: no matching left parenthesis."},
    {"a = max(@1);", "Too few arguments for this function"},
    {"a = max((@1, 2), 3);", "Syntax error: comma outside function call."},
    {"a = max(@1,2,3);", "Too many arguments passed to function."},
    {"a =@ 1 + * 2;", "Syntax error: operator not expected."},
    {"a =@ != 2;", "Syntax error: operator not expected."},
    {"a =@ 1 ~ 2;", "Syntax error: unary operator (~) not expected."},
    {"a =@ 1 ! 2;", "Syntax error: unary operator (!) not expected."},
    {"if (@1 = 2);", "Syntax error: assignments not allowed."},
    {"a =@ 1 ? 2 : 3;", "Unsupported operator."},
    {"a =@ $;", "Invalid character in expression."},
    {"a =@ sin 1;", "Syntax error: missing parenthesis."},
    {"a =@ sin -1;", "Syntax error: missing parenthesis."},
    {"a =@ 1 2;", "Syntax error: missing operator."},
    {"a =@ sin cos(1);", "Syntax error: missing operator."},
    {"act()@ 1;", "Syntax error: missing operator."},
    {"b; a =@ b.xy;", "Syntax error: invalid vector coordinate."},
    {"a =@ 0xFF;", "Unknown identifier."},
    {"a =@ 1E2;", "Unknown identifier."},
    {"if (1) { b = 1; } a =@ b;", "Unknown identifier."},
    {"a =@ act();", "Function without return value used in expression."},
    {"sin(@act());", "Function without return value used in expression."},
    {" @act;", "Expected left parenthesis after function name"},
    {"act(@1);", "Too many arguments passed to function"},
    {"a = (@1;", "Syntax error: missing right parenthesis."},
    {"a =@ 1 + /* ; */ 2;", "Unexpected end of expression."},
    {"a =@ 0x123456789;", "Value too large."},
    {"a =@ " + Repeat("1", 256) + ";", "Number too long."},
    {"a =@ 1e+;", "Invalid number."},
    {"a =@ 1.2.3;", "Invalid number."},
    {"a =@ 1e2d3;", "Invalid number."},
    {"a = " + Repeat("(", 257) + "@" + Repeat("(", 100'000) + ";", "Nested too deeply."},
    {Repeat("if(1)", 257) + "@" + Repeat("if(1)", 100'000) + ";", "Nested too deeply."},
};
// clang-format on

TEST(ScriptCompiler, ReportsEveryErrorWithItsPosition)
{
    for (auto [script, expected] : kCompileErrors) {
        SCOPED_TRACE(script.substr(0, 40));
        const size_t marked = script.find('@');
        script.erase(marked, 1);
        CUlScriptParser parser;
        parser.RegisterFunction(
            "act", [](double*, char*) { return true; }, 0, false);
        char message[CUlScriptParser::kErrorTextSize] = "";
        uint32_t position = 9999;

        EXPECT_FALSE(parser.Compile(script.c_str(), &position, message));
        EXPECT_EQ(message, expected);
        EXPECT_EQ(position, marked);
        EXPECT_FALSE(parser.Execute(message));
        EXPECT_STREQ(message, "No script loaded.");
    }
}

TEST(ScriptCompiler, CutsALongMessageToTheBuffer)
{
    char message[CUlScriptParser::kErrorTextSize];
    EXPECT_FALSE(CUlScriptParser().Compile((Repeat("a", 300) + "=1/0;").c_str(), nullptr, message));
    EXPECT_EQ(std::string(message).size(), 255u);
}

} // namespace
