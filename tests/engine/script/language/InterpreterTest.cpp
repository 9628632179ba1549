#include "engine/script/language/CUlScriptParser.h"

#include <gtest/gtest.h>

namespace {

class ScriptRun : public testing::Test
{
protected:
    /// Compiles and runs the script and returns its variable "out".
    double Output(const char* script)
    {
        EXPECT_TRUE(mParser.Compile(script, nullptr, mMessage)) << mMessage;
        return RunAgain();
    }

    double RunAgain()
    {
        EXPECT_TRUE(mParser.Execute(mMessage)) << mMessage;
        return mParser.GetVariable("out", -99);
    }

    CUlScriptParser mParser;
    char mMessage[CUlScriptParser::kErrorTextSize] = "";
};

TEST_F(ScriptRun, FollowsBranchesAndLoops)
{
    const std::pair<const char*, double> cases[] = {
        {" // nothing\n", -99},
        {"out; IF (0.5) out = 1; ELSE out = 2;", 1},
        {"out; if (1e-12) out = 1; else if (0) out = 2; else { out = 3; out = out * 2; }", 6},
        {"out; if (1) if (0) out = 1; else out = 2;", 2},
        {"out = 1; if (0) out = 5; out = out + 1;", 2},
        {"out; if (0); elseout = 4;", 4},
        {"{ out = 3; } sin(1 / 0);", 3},
        {"if (1) { out = 3; }", -99},
        {"v.g = 2; v.A = 5; out = v.y * v.w + v;", 10},
        {"pi = 3; out = pi;", 3},
        {"out = 0; i = 0; while (i < 3) { n = 1; n = n + 1; out = out + n; i = i + 1; }", 6},
        {"out = 0; i = 0; While (1) { i = i + 1; if (i > 7) break; else if (i % 2) continue;"
         "while (1) break; out = out + i; }",
         2 + 4 + 6},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(Output(script), expected) << script;
}

TEST_F(ScriptRun, ResetsOnlyScriptVariablesThatHaveAnInitialValue)
{
    EXPECT_EQ(Output("out = 1; out = out + 1;"), 2);
    EXPECT_EQ(RunAgain(), 2);

    EXPECT_EQ(Output("out; out = out + 1;"), 1);
    EXPECT_EQ(RunAgain(), 2);
    mParser.SetVariable("out", 10);
    mParser.SetVariable("out", 20);
    EXPECT_EQ(RunAgain(), 11);

    mParser.Unload();
    mParser.DefineVariable("OUT", nullptr, 5);
    EXPECT_EQ(Output("out = out + 1;"), 6);
    EXPECT_EQ(RunAgain(), 7);
    mParser.ResetHostVariables();
    EXPECT_EQ(RunAgain(), 6);
}

TEST_F(ScriptRun, FoldsConstantsButNothingThatDependsOnAnInput)
{
    mParser.DefineVariable("in", nullptr, 1);
    ASSERT_TRUE(mParser.Compile("k = 2 * 3; t = in; out = t + k;"));
    EXPECT_EQ(mParser.GetVariable("k"), 6);
    mParser.SetVariable("in", 4);
    EXPECT_EQ(RunAgain(), 10);
    EXPECT_TRUE(mParser.IsVariableUsed("in.x"));
    EXPECT_FALSE(mParser.IsVariableUsed("out"));
}

TEST_F(ScriptRun, RecompilingKeepsHostVariablesOnly)
{
    EXPECT_EQ(Output("old = 1; out = 2;"), 2);
    mParser.DefineVariable("late.z", nullptr, 7);
    mParser.DefineVariable("late.z");
    EXPECT_EQ(Output("out = late.b;"), 7);
    EXPECT_EQ(mParser.GetVariable("old", -1), -1);
    EXPECT_EQ(mParser.GetVariable("late.q", -1), 0);
}

TEST_F(ScriptRun, ACopyHasItsOwnVariables)
{
    mParser.DefineVariable("in", nullptr, 1);
    EXPECT_EQ(Output("out; if (in) { t = in * 2; out = t; }"), 2);
    CUlScriptParser copy(mParser);
    copy.SetVariable("in", 5);
    ASSERT_TRUE(copy.Execute());
    EXPECT_EQ(copy.GetVariable("out"), 10);
    EXPECT_EQ(RunAgain(), 2);
}

TEST_F(ScriptRun, AFailureStopsTheRunAndKeepsEarlierAssignments)
{
    mParser.RegisterFunction(
        "mute", [](double*, char*) { return false; }, 0, true);
    mParser.DefineVariable("zero");
    const std::pair<std::string, std::string> cases[] = {
        {"out = 1 / zero;", "Division by zero."},
        {"out = 1 % zero;", "Division by zero."},
        {"out = log(zero);", "Non-positive value passed to function log()."},
        {"out = log10(1e-12);", "Non-positive value passed to function log10()."},
        {"out = mute();", "Unspecified error."},
        {"while (1) continue;", "The script runs too long."},
    };
    for (const auto& [failing, expected] : cases) {
        ASSERT_TRUE(mParser.Compile(("out; out = 7;" + failing + "out = 8;").c_str()));
        EXPECT_FALSE(mParser.Execute(mMessage));
        EXPECT_EQ(mMessage, "An error occured while executing script: " + expected);
        EXPECT_EQ(mParser.GetVariable("out"), 7);
        EXPECT_EQ(mParser.HitStepLimit(), failing.starts_with("while"));
    }
}

TEST_F(ScriptRun, CallsHostFunctions)
{
    static std::vector<double> notes;
    notes.clear();
    const auto note = [](double* arguments, char*) {
        notes.push_back(arguments[0] - arguments[1]);
        return true;
    };
    const auto answer = [](double* result, char*) {
        *result = 42;
        return true;
    };
    ASSERT_TRUE(mParser.RegisterFunction("log.note", note, 2, false));
    ASSERT_TRUE(mParser.RegisterFunction("sin", answer, 0, true));

    EXPECT_EQ(Output("if (0) log.note(1, 1); else Log.Note(sin(), 2); sin(); out = 1 + sin();"),
              43);
    EXPECT_EQ(notes, std::vector<double>{40});

    double untouched = 5;
    EXPECT_TRUE(mParser.EvaluateExpression("sin()", &untouched));
    EXPECT_EQ(untouched, 5);
}

TEST_F(ScriptRun, EvaluatesAnExpressionOverItsVariables)
{
    EXPECT_EQ(Output("out = 3;"), 3);
    double value = 0;
    uint32_t position = 0;
    EXPECT_TRUE(mParser.EvaluateExpression("out * 2", &value, &position));
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(mParser.EvaluateExpression("1 + (out + nothing)", &value, &position));
    EXPECT_EQ(position, 5u);
    EXPECT_FALSE(mParser.EvaluateExpression("out / 0", &value));
}

TEST_F(ScriptRun, RefusesBadNames)
{
    EXPECT_FALSE(mParser.DefineVariable("pow", mMessage));
    EXPECT_STREQ(mMessage, "Variable name collides with an existing function.");
    EXPECT_FALSE(mParser.DefineVariable("a b", mMessage));
    EXPECT_STREQ(mMessage, "Invalid character in variable name.");

    mParser.DefineVariable("taken");
    const std::pair<const char*, const char*> cases[] = {
        {"", "Function name starts with an invalid character."},
        {"a.b.c", "Too many dots in function name."},
        {"a-b", "Invalid character in function name."},
        {"Taken", "Function name collides with an existing variable."},
        {"PI", "Function name collides with an existing constant."},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_FALSE(mParser.RegisterFunction(name, nullptr, 0, true, mMessage));
        EXPECT_STREQ(mMessage, expected);
    }
}

} // namespace
