/*
 * Parses small template texts and checks what they leave behind: parameters with their defaults,
 * textures, lookup tables, script variables, passes and the minimum pixel size. A Template owns
 * one parser and one set of these outputs, so cases do not affect each other. Parsing hands the
 * values to the parameters and the script, and Run then executes the script on them. Parsing again
 * into the same Template shows which stored values outlive a new text.
 */
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/templates/CUlSimpleTemplateParser.h"
#include "tests/engine/script/Encipher.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Texture = CUlSimpleTemplateParser::STexture;

struct Template : CUlSimpleTemplateParser::SCachedTemplate
{
    explicit Template(const CUlString& text = {})
    {
        // A text without a shader tag must leave this value alone.
        passes = "Own";
        Parse(text);
    }

    void Parse(const CUlString& text)
    {
        parser.Parse(text, &parameters, &textures, &lookupTables, &script, &passes, &minPixelSize);
    }

    /// "name=value" in the order of the names, with "/default" where that differs.
    std::string Parameters() const
    {
        // The set sorts the entries, so the expected texts do not depend on the storage's own
        // order.
        std::set<std::string> sorted;
        for (const auto& entry : parameters.GetValues()) {
            const CUlValue& value = *entry.item;
            CUlString text = value.GetName() + "=" + value.GetString();
            if (value.GetDefault() != value.GetString())
                text += "/" + value.GetDefault();
            sorted.emplace(text.View());
        }
        return fmt::format("{}", fmt::join(sorted, " "));
    }

    // Gives -1 if the script fails and -2 if it ran but has no such variable, so a test can tell
    // the two apart.
    double Run(const char* variable)
    {
        return script.Execute() ? script.GetVariable(variable, -2) : -1;
    }

    CUlSimpleTemplateParser parser;
    Kestrine::CUlShaderParamStorage parameters;
};

TEST(Templates, TheColourSpaceTemplateYieldsItsTexturesVariablesAndScript)
{
    Template parsed(R"(<texturelist name="MatrixLUT" unit=6 extern=1 default="">
<texturelist name="BaseLUT" unit=3 extern=1 default="">
<extern name="InputCurve" default=0>
<extern name="BlackLevel" default="0,0,0,0">
<extern name="Exposure" default="1,1,1,1">
<extern name="matrixR" default="1,0,0,0">
<extern name="matrixG" default="0,1,0,0">
<extern name="matrixB" default="0,0,1,0">
<ULVARAScript>
BlackLevel.x = BlackLevel.x * Exposure.x;
BlackLevel.y = BlackLevel.y * Exposure.y;
BlackLevel.z = BlackLevel.z * Exposure.z;
</ULVARAScript>
)");
    EXPECT_EQ(parsed.passes, "Own");
    ASSERT_EQ(parsed.textures.GetCount(), 2u);
    EXPECT_EQ(*parsed.textures.Find("MatrixLUT"), (Texture{"", 6}));
    EXPECT_EQ(*parsed.textures.Find("BaseLUT"), (Texture{"", 3}));
    // InputCurve is one parameter, the five externs with four numbers make 20 and the two textures
    // one each: 23.
    EXPECT_EQ(parsed.parameters.GetValueCount(), 23u);

    parsed.script.SetVariable("BlackLevel.y", 0.25);
    parsed.script.SetVariable("Exposure.y", 3);
    // 0.25 * 3 shows that the script works on the values set after the parse, not on the defaults.
    EXPECT_EQ(parsed.Run("BlackLevel.y"), 0.75);
    EXPECT_EQ(parsed.Run("matrixG.y"), 1);
    EXPECT_EQ(parsed.Run("matrixG.z"), 0);
    EXPECT_EQ(parsed.Run("InputCurve"), 0);
    EXPECT_EQ(parsed.Run("BaseLUT"), -2);
}

// In the extern, slider and colour tags a number that is missing or unreadable becomes 1, so "0.5,
// 0.25 ,x" gives Z=1. A checkbox without a default starts at 0, and printerlights ignores its
// default. With noop the default gets an N in front, as in 5/N5, even if an earlier tag made the
// parameter.
TEST(Templates, EveryTagDefinesItsParameters)
{
    // An extern with a plain name is split into .X, .Y, .Z and .W by its numbers, while a dotted
    // name is one component: for G.x, "2,3" is a single unreadable number and becomes 1. In
    // hwvector each name takes the number at its own place, so A, B.y and C get 4, 5 and 6.
    const std::pair<const char*, const char*> cases[] = {
        {"<extern name=G default=\"0.5, 0.25 ,x\">", "G.X=0.5 G.Y=0.25 G.Z=1"},
        {"<EXTERN Name=G default=\"2,3,4, 5\" noop=yes>", "G.W=5/N5 G.X=2/N2 G.Y=3/N3 G.Z=4/N4"},
        {"<extern name=G.x default=2,3><extern name=H>", "G.X=1 H=1"},
        {"<checkbox name=A default=On><checkbox name=B default=2.5><checkbox name=C>",
         "A=1 B=2.5 C=0"},
        {"<button name=A><gang name=B><dropdown name=__AlphaMask><dropdown name=__vectormask>", ""},
        {"<dropdown name=A default=3><slider name=B default=-.1><hwvalue name=C default=q>",
         "A=3 B=-0.1 C=1"},
        {"<hwslider name=A default=0 noop=1><editbox name=B default=1e3>", "A=0/N0 B=1000"},
        {"<slider name=A default=2><slider name=a default=3 noop=1>", "A=2/N2"},
        {"<extern name=G default=2,3,4><colorwheel name=G>", "G.X=2 G.Y=3 G.Z=4"},
        {"<colorwheel name=L.X default=\" 0.5 , 2\">", "L.X=0.5 L.Y=2 L.Z=1"},
        {"<colorpicker name=L default=0.1;2;3>", "L.X=0.100000001490116 L.Y=1 L.Z=1"},
        {"<hwcolor name=A><colorselector name=B default=4,5,6>",
         "A.X=1 A.Y=1 A.Z=1 B.X=4 B.Y=5 B.Z=6"},
        {"<printerlights name=P default=1,2,3>", "P.X=0 P.Y=0 P.Z=0"},
        {"<hwvector name=\"A, B.y,C\" default=4,5,6>", "A.X=4 B.Y=5 C.X=6"},
        {"<curveeditor name=C.x noop=1><curveeditor name=D min=-1 max=2>",
         "CMax=1 CMin=0 DMax=2 DMin=-1"},
        {"<rangewheel name=C range=R.x tolerance=T defaultrange=5 defaulttolerance=1,2,3>",
         "C.X=0 C.Y=0 C.Z=0 R.X=5 R.Y=0 R.Z=0 T.X=1 T.Y=2 T.Z=3"},
        {"<rangecontrol name=C enable=E range=R tolerance=T invert=I defaultinvert=true>",
         "C.X=180 C.Y=0.5 C.Z=0.5 E.X=1 E.Y=1 E.Z=1 I=1 R.X=0 R.Y=0 R.Z=0 T.X=0 T.Y=0 T.Z=0"},
        {"<tabbar tabs=a,,b,c default=B>", "Tab1=0/ Tab2=1/ Tab3=0/"},
        {"<tabbar tabs=a,b variables=V default=z><tabbar>", "Tab2=0/ V=1/"},
        {"<texture name=T unit=1 default=film.cube>", "T=film.cube/"},
        {"<if a><slider name=A><else><slider name=B></if><if a><slider name=C>", "B=1"},
        {"<colorwheel name=a.b.c><printerlights name=a.bc><curveeditor name=a.bc><hwvector "
         "name=A,B>"
         "<rangewheel name=C range=R><rangewheel name=C range=R.xy tolerance=T>"
         "<rangecontrol name=C range=R tolerance=T><rangecontrol name=C enable=E tolerance=T>"
         "<texture name=T><texture name=T unit=16><texturelist name=T unit=-1><other name=O>",
         ""}};
    // The tab named in default is set to 1, or the first if none matches; the empty item in
    // "a,,b,c" does not count, so B is Tab2. The undefined condition a selects the else branch,
    // and an if that is never closed drops what follows. The last case joins unknown tags with
    // tags that lack a usable name, unit or companion attribute, none of which may define
    // anything.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Template(text).Parameters(), expected) << text;
}

TEST(Templates, StoredValuesSurviveAndOnlyOneTabStaysActive)
{
    Template parsed("<slider name=A default=2>");
    parsed.parameters.SetText("A", "7");
    parsed.parameters.SetText("T", "mine.cube");
    parsed.parameters.SetText("Tab2", "1");
    parsed.parameters.SetText("Tab3", "1");
    parsed.Parse("<slider name=A default=3><tabbar tabs=a,b,c><texture name=T unit=2 default=x>");
    // A keeps its stored 7 and only its default moves to 3. Tab2 and Tab3 were both stored as 1,
    // so the first of them stays active and Tab3 goes back to 0.
    EXPECT_EQ(parsed.Parameters(), "A=7/3 T=mine.cube/ Tab1=0/ Tab2=1/ Tab3=0/");
    EXPECT_EQ(parsed.textures.Find("T")->value, "mine.cube");
    EXPECT_EQ(parsed.script.GetVariable("A"), 7);
}

TEST(Templates, TheShaderTagSetsThePasses)
{
    // A filled passes attribute wins over secondpass; if it is empty, the name and secondpass are
    // joined with a semicolon. A size that is no number counts as 0. A shader tag that is closed
    // again sets no size and leaves the passes empty.
    const std::tuple<const char*, const char*, double> cases[] = {
        {"<shader name=Main passes=\"A, B\" secondpass=C minpixelsize=0.5>", "A, B", 0.5},
        {"<shader name=Main passes=\"\" secondpass=Blur>", "Main;Blur", 0},
        {"<shader name=Main MinPixelSize=big>", "Main", 0},
        {"<shader name=Main MinPixelSize=2></shader>", "", 0}};
    for (const auto& [text, passes, minPixelSize] : cases) {
        const Template parsed(text);
        EXPECT_EQ(parsed.passes, passes);
        EXPECT_EQ(parsed.minPixelSize, minPixelSize);
    }
}

TEST(Templates, TexturesTakeTheirTargetsAndSampling)
{
    // wrap covers all three axes and wrapy or wrapz its own, so repeat with CLAMP gives false,
    // true, false. In the last case t and T are one texture: its unit comes from the second tag,
    // but its value stays the "a" that the first tag stored.
    const std::pair<const char*, Texture> cases[] = {
        {"<texture name=T unit=15>", {"", 15, 0x806F}},
        {"<texture name=T unit=2 type=2D wrap=repeat wrapy=CLAMP interpolate=no>",
         {"", 2, 0x0DE1, false, true, false, false}},
        {"<texture name=T unit=2 type=rect wrapz=wrap interpolate=1>",
         {"", 2, 0x84F5, true, true, false, false}},
        {"<texture name=T unit=2 type=cube interpolate=perhaps></texture>", {"", 2, 0x0DE0}},
        {"<texture name=T unit=2 default=a><texturelist name=t unit=4 default=b wrap=no>",
         {"a", 4}}};
    for (const auto& [text, expected] : cases) {
        const Template parsed(text);
        ASSERT_EQ(parsed.textures.GetCount(), 1u);
        EXPECT_EQ(*parsed.textures.Find("T"), expected) << text;
    }
}

TEST(Templates, LookupTagsAddTheFunctionsThatTheyName)
{
    CUlString variables;
    CUlString sliders;
    for (uint32_t i = 0; i < 17; ++i) {
        const CUlString name = "v" + CUlString::FromUInt(i);
        variables += name + ",";
        sliders += fmt::format("<slider name={} default={}>", name.View(), 0.3 + 0.02 * i);
    }
    // Counts through the EFunction values, so the names below must stay in that order.
    uint32_t kind = 0;
    for (const char* function :
         {"HLSRange", "lowmidhigh", "HueSatCurve", "PrimaryRGBCurves", "ToneCurves", "Wheels",
          "Exposure", "Exposure2", "SplitToning", "Fade", "Contrast", "SoftKnee"}) {
        Template parsed(sliders + "<lut name=L unit=2><lookup lut=l swizzle=0a,0b,0g,0r function=" +
                        function + " variables=" + variables + "></lookup></lut>");
        CUlShaderLookupTable& table = *parsed.lookupTables.Find("L");
        CUlShaderLookupTable expected(2);
        expected.AddFunction(CUlShaderLookupTable::EFunction{kind++}, "0a,0b,0g,0r", variables);
        for (CUlShaderLookupTable* each : {&table, &expected})
            each->Update(&parsed.script, &parsed.parameters, "L");
        // The comparison reads a whole row of 4096 floats, so the row must exist first.
        ASSERT_EQ(table.GetAllocatedRows(), 1u);
        EXPECT_TRUE(std::equal(table.GetData(), table.GetData() + 4096, expected.GetData()))
            << function;
    }

    // The second tag for L replaces the first along with its Fade function, which leaves unit 5
    // and no rows. The later lookups name an unknown function and a table that does not exist, and
    // M and N have no valid unit.
    const Template faulty(
        "<lut name=L unit=2><lookup lut=L function=Fade swizzle=7r><lut name=L unit=5>"
        "<lookup lut=L function=Other><lookup lut=M function=Fade>"
        "<lut name=M><lut name=N unit=16>");
    ASSERT_EQ(faulty.lookupTables.GetCount(), 1u);
    EXPECT_EQ(faulty.lookupTables.Find("L")->GetTextureUnit(), 5u);
    EXPECT_EQ(faulty.lookupTables.Find("L")->GetRowCount(), 0u);
}

TEST(Templates, TheFirstScriptBlockRunsPlainOrEnciphered)
{
    const auto block = [](const CUlString& text) {
        return "<ulvarascript>" + text + "</ULVARASCRIPT>";
    };
    const auto encoded = [](const std::string& bytes, bool hex) {
        CUlString text;
        text.EncodeBinaryText(bytes.data(), bytes.size(), hex);
        return text;
    };
    const std::string secret = Encipher("Twice = A * 2; Again = Twice * 2; X = Again;");
    // With A = 2 the first block gives 8, not the 1 of the second, and the enciphered chain gives
    // 4, 8, 8. One extra byte or a syntax error makes the script fail, hence -1. The slider may
    // follow the block, as the script runs after the whole text is parsed.
    const std::pair<CUlString, double> cases[] = {
        {block("X = A * 4;") + block("X = 1;"), 8}, {"<ulvaracript> X = 5;</ulvaracript>", 5},
        {block(encoded(secret, true)), 8},          {block(encoded(secret, false)), 8},
        {block(encoded(secret + "x", true)), -1},   {block(" X = = 1;"), -1}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Template(text + "<slider name=A default=2>").Run("X"), expected) << text;

    Template bare;
    bare.parser.Parse(cases[0].first + "<slider name=A>", &bare.parameters, &bare.textures,
                      &bare.lookupTables, nullptr, &bare.passes, &bare.minPixelSize);
    EXPECT_EQ(bare.Parameters(), "A=1");
}

TEST(Templates, ConditionalPassesFollowTheScript)
{
    Template parsed("<slider name=Amount default=0.7>");
    // A colon belongs to the nearest open question mark: "1 ? 0 ? A : B : C" leads to the inner
    // choice 0 ? A : B and so to B. Any condition but zero is true, even -1 and 1e-10. A bad
    // condition, an empty branch or a missing colon gives an empty text, so "0 ? : B" does not
    // yield B.
    const std::pair<const char*, const char*> cases[] = {{"Amount > 0.5 ? A;B : C", "A;B"},
                                                         {"Amount < 0.5 ? A : C, D ", "C, D"},
                                                         {"1 ? 0 ? A : B : C", "B"},
                                                         {"0 ? 1 ? A : B : -1 ? C : D", "C"},
                                                         {"1e-10 ? A : B", "B"},
                                                         {"Amount + ? A : B", ""},
                                                         {" ? A : B", ""},
                                                         {"0 ? : B", ""},
                                                         {"1 ? A", ""},
                                                         {"1 ? 1 ? A : B", ""}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EvaluateConditionalText(text, &parsed.script), expected) << text;
}

TEST(TemplateThreads, ParseAtOnce)
{
    // The threads are joined when the vector goes out of scope. Each has its own Template, so
    // anything they share lies within the parser and what it uses.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            Template parsed("\"$$$/A/B=Title\"<slider name=A default=2><ulvarascript> B = A + "
                            "1;</ulvarascript>");
            EXPECT_EQ(parsed.Run("B"), 3);
        });
    }
}

} // namespace
