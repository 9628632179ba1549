/*
 * Feeds LUTs and scripts as short texts to the parser and to CUlColorTransformation, and compares
 * single colours with values worked out by hand. Most texts go through Parse and are sampled from
 * the resulting table, and some are loaded into a transformation whose Apply runs on RGBA pixels
 * in place. Both routes are needed, because a table holds precomputed entries while Apply computes
 * from the pixel itself. Texts that cannot be computed must give a table of size 0. The last test
 * adds loading from a path and the messages of a failed load.
 */
#include "engine/foundation/files/NativePath.h"
#include "engine/look/lut/transformation/CUlColorTransformation.h"
#include "tests/engine/look/lut/LutFixtures.h"
#include "tests/support/Scratch.h"

#include <fmt/format.h>

#include <cmath>

using namespace LutFixtures;
using testing::ElementsAre;
using testing::FloatEq;

namespace {

/// What the LUT that is made of `text` gives for a 10-bit grey.
Rgb AtCode(std::string_view text, int code)
{
    const CUl3DLUT lut = Parse(text);
    // An EXPECT is used because ASSERT macros cannot stand in a function that returns a value.
    // With 1024 entries, code / 1023 falls on an entry, so interpolation does not blur the
    // expected value.
    EXPECT_EQ(lut.GetSize(), 1024u) << text;
    const float grey = code / 1023.f;
    return Sampled(lut, {grey, grey, grey});
}

auto IsGrey(float value, float tolerance = 1e-6f)
{
    return IsNear({value, value, value}, tolerance);
}

TEST(OlderLutFormats, FilmLogParameters)
{
    // Levels worked out by hand from the Cineon conversion with gammas 1.7 and 2.2.
    const std::pair<int, int> levels[] = {{0, 0}, {95, 0}, {470, 65}, {685, 255}, {900, 255}};
    // The defaults show here: codes up to 95 are black, codes from 685 upwards are white, and the
    // curve lies between.
    for (const auto& [code, level] : levels)
        EXPECT_THAT(AtCode("SoftClip 0", code), IsGrey(level / 255.f)) << code;

    // One text mixes the accepted spellings: lower case, an equals sign with and without spaces, a
    // tab, both line endings, and a last line that is no setting and does no harm.
    const char* soft =
        "gammadisplay=1.7\r\nReferenceWhite = 700\nReferenceBlack\t100\nSoftClip 50\nx";
    EXPECT_THAT(AtCode(soft, 400), IsGrey(23 / 255.f));
    EXPECT_THAT(AtCode(soft, 750), IsGrey(224 / 255.f));
    // The bypass gives the input back unchanged, even next to a gamma of 0.
    EXPECT_THAT(AtCode("GammaLog 0\nBypassLUT yes", 300), IsGrey(300 / 1023.f));
}

TEST(OlderLutFormats, Tables)
{
    // Three entries, at the inputs 0, 0.5 and 1.
    const char* twoChannels = "# remark\nLUT: 2 3\n0\n300 # a remark\n#\n1023\n10\n20\n30\n";
    // Values are listed channel after channel. The second list, 10 20 30, serves both green and
    // blue.
    EXPECT_THAT(AtCode(twoChannels, 0), IsNear({0, 10 / 1023.f, 10 / 1023.f}));
    // 0.5 falls between the entries 511 and 512 of the 1024, so the bend at 300 is slightly
    // rounded off, which the wider tolerance allows for.
    EXPECT_THAT(Sampled(Parse(twoChannels), {0.5f, 0.5f, 0.5f}),
                IsNear({300 / 1023.f, 20 / 1023.f, 20 / 1023.f}, 1e-3f));
    EXPECT_THAT(AtCode(twoChannels, 1023), IsNear({1, 30 / 1023.f, 30 / 1023.f}));
    // A table of one entry is a constant, whatever the input.
    EXPECT_THAT(AtCode("LUT: 1 1\n512", 700), IsGrey(512 / 1023.f));

    // An 8-bit log-to-linear table follows its curve over the whole range of inputs.
    const auto curve = [](double x) { return (std::pow(10.0, 2 * x) - 1) / 99; };
    std::string logToLinear = "LUT: 3 256 256\n";
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 256; ++k)
            logToLinear += fmt::format("{}\n", std::lround(255 * curve(k / 255.0)));
    const CUl3DLUT table = Parse(logToLinear);
    // The tolerance of 1.5 steps of 1/255 covers the rounding of the listed values and the
    // straight lines between them.
    for (const double x : {0.1, 0.25, 0.5, 0.7, 0.9, 1.0}) {
        const auto grey = static_cast<float>(x);
        EXPECT_THAT(Sampled(table, {grey, grey, grey}), IsGrey(float(curve(x)), 1.5f / 255)) << x;
    }

    // Rows without a header are RGB triples spread evenly over the input. Code 341 is a third of
    // 1023 and so hits the second row, 85 170 7, which is read in units of 1/255. The next table
    // reaches 65535 and is read in units of 1/65535.
    EXPECT_THAT(AtCode("0 255 7\n85 170 7\n170 85 7\n255 0 7", 341),
                IsNear({1 / 3.f, 2 / 3.f, 7 / 255.f}));
    EXPECT_THAT(AtCode("0 0 0\n1024 0 65535", 1023), IsNear({1024 / 65535.f, 0, 1}));
}

TEST(OlderLutFormats, LookupCurves)
{
    CUlColorTransformation transformation;
    ASSERT_TRUE(transformation.Load("x = Lookup (in, Hermite(0, (0, 0, 50)@0, (1,0,0) @ 1),\n"
                                    " LinearV(x, 2, 0@0, 1@0.4), Step(0, 0.2@0, 0.7@0.6),\n"
                                    " jsplineV(x, 0, 0@0, 1@0.25, 1@1));",
                                    nullptr, false, true));
    // The four curves serve red, green, blue and alpha, all at 0.5. Red lies above the 0.5 of a
    // straight line because of the first key's tangent. Green repeats after 0.4, so 0.5 counts as
    // 0.1 and gives 0.1 / 0.4 = 0.25. Blue holds 0.2 until the key at 0.6, and alpha lies between
    // two keys of value 1 without overshooting.
    float pixel[] = {0.5f, 0.5f, 0.5f, 0.5f};
    transformation.Apply(pixel, 1);
    EXPECT_THAT(pixel, ElementsAre(FloatEq(0.625f), FloatEq(0.25f), FloatEq(0.2f), FloatEq(1)));

    // The other spline names: through two keys each is the straight line between them.
    ASSERT_TRUE(transformation.Load("x = Lookup (in, CSpline(0, 0@0, 1@1), NSpline(0, 0.2@0, "
                                    "0.6@1), cSplineV(x, 0, 1@0, 0@1), Step(0, 0.3@0));",
                                    nullptr, false, true));
    float spline[] = {0.5f, 0.5f, 0.5f, 0.5f};
    transformation.Apply(spline, 1);
    EXPECT_THAT(spline, ElementsAre(FloatEq(0.5f), FloatEq(0.4f), FloatEq(0.5f), FloatEq(0.3f)));
}

TEST(OlderLutFormats, Scripts)
{
    const char* script = "<any>\nred = in * in; if (in < 0.5) green = 1 - in;</ulvarascript>\n";
    // For an input of 1/3 red is its square and green is 1 - 1/3. Blue is not assigned and keeps
    // the input, as green does at 2/3, where the condition is false.
    EXPECT_THAT(AtCode(script, 341), IsNear({1 / 9.f, 2 / 3.f, 1 / 3.f}));
    EXPECT_THAT(AtCode(script, 682), IsNear({4 / 9.f, 2 / 3.f, 2 / 3.f}));

    const char* failsAtZero = ">red = 0.5; green = 1 / in;";
    // The division fails at 0, yet the red that was set before it stays in the table.
    EXPECT_THAT(AtCode(failsAtZero, 0), IsNear({0.5f, 0, 0}));
    CUlColorTransformation transformation;
    ASSERT_TRUE(transformation.Load(failsAtZero, nullptr, false, true));
    float pixels[] = {1, 2, 3, 4, 0, 2, 3, 4};
    transformation.Apply(pixels, 2);
    // Green becomes 1 / 2, so "in" is there the green input and not the red one. The second pixel
    // fails and is left wholly as it was, unlike the table entry above.
    EXPECT_THAT(pixels, ElementsAre(0.5f, 0.5f, 3, 4, 0, 2, 3, 4));
}

TEST(OlderLutFormats, RefuseWhatTheyCannotCompute)
{
    const std::string lookup = "Lookup(0, Step(0,0@0), Step(0,0@0), Step(0,0@0), Step(0,0@0))";
    // The undamaged text has to parse, or the refusals of its altered copies below would prove
    // nothing.
    ASSERT_NE(Parse(lookup).GetSize(), 0u);
    // Some of these sit just past a limit: a white equal to the default black of 95, a fourth
    // channel, a single row, a value of 65536. The loop runs forever for inputs above 0.9 alone,
    // so trying dark inputs would not reveal it. The 100,000 parentheses would exhaust the stack
    // of a parser that recursed for each without a limit.
    const std::string texts[] = {
        "Gamma 2.2",
        "SoftClip 1024",
        "ReferenceWhite 95",
        "GammaDisplay 0",
        "LUT: 4 1\n1\n1\n1\n1",
        "LUT: 1 3\n1\n2",
        "1 2 3",
        "1 2 3\n4 5",
        "1 2 3\n4 5 6 7",
        "1 2 3\n4 5 65536",
        lookup.substr(0, lookup.size() - 2),
        Replaced(lookup, "Step", "XSpline"),
        Replaced(lookup, "(0,0@0", "(5,0@0"),
        Replaced(lookup, "0@0", "(0,0,0)@0"),
        "<a></ULVARAcript>",
        ">red = unknown;",
        ">if (in > 0.9) while (1);",
        ">red = " + std::string(100'000, '(') + ";",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(Parse(text).GetSize(), 0u) << text.substr(0, 60);

    CUl3DLUT lut;
    // The text that Parse accepted above is refused when both flags are false.
    EXPECT_FALSE(ParseLutFile(lut, lookup.data(), lookup.size(), false, ELutKind::Any, false));
}

TEST(ColorTransformation, LoadsLutFilesAndNamesWhatItCannotLoad)
{
    const Testing::ScratchFolder folder;
    const CUlString path = FromNativePath((folder / "a.lut").string());
    CUlColorTransformation transformation;
    std::unique_ptr<CUlError> error;
    // The file does not exist yet, so this failure differs from the next one, where the file is
    // there but its format is not accepted.
    EXPECT_FALSE(transformation.Load(path, &error, true, false));
    EXPECT_EQ(error->GetMessage(),
              "Lookup table \"" + path + "\" could not be loaded: file not found.");

    Testing::WriteFile(folder / "a.lut", KeywordCube());
    // The third argument decides here: with false this cube file counts as an unknown format, with
    // true the same file loads below.
    EXPECT_FALSE(transformation.Load(path, &error, false, false));
    EXPECT_EQ(error->GetMessage(),
              "Lookup table \"" + path + "\" could not be loaded: unknown format.");

    Rgb black{};
    ASSERT_TRUE(transformation.Load(path, &error, true, false));
    EXPECT_TRUE(transformation.HasLut());
    EXPECT_TRUE(transformation.Sample(black.data(), 1));
    EXPECT_EQ(black, (Rgb{0, 1, 0}));

    // The fourth argument says that the first is the text itself and not a path.
    ASSERT_TRUE(
        transformation.Load("LUT_1D_SIZE 2\nDOMAIN_MAX 2 2 4\n0 1 0\n1 0 1", nullptr, true, true));
    EXPECT_FALSE(transformation.HasLut());
    float pixel[] = {3, 0.5f, 1, 0.3f};
    transformation.Apply(pixel, 1);
    // Inputs are divided by the domain: 3 / 2 = 1.5 runs on past the last entry without clamping,
    // 0.5 / 2 = 0.25 gives 0.75 on the falling green, and 1 / 4 gives 0.25. Alpha passes through.
    EXPECT_THAT(pixel, ElementsAre(FloatEq(1.5f), FloatEq(0.75f), FloatEq(0.25f), FloatEq(0.3f)));
}

} // namespace
