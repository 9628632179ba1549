/*
 * Pins down the transfer curves and the Alexa camera parameters by their numbers. The curves,
 * reached by index through Curve, are checked for order, for known values and for inversion on the
 * processor; then RunProgram draws with each curve's fragment program and the pixel is compared
 * with the processor's result. The last tests check the LogC parameters and the choice of a colour
 * matrix by temperature.
 */
#include "engine/foundation/opengl/OpenGL.h"
#include "engine/look/colour/CUlAlexaParameters.h"
#include "engine/look/colour/CUlColorCurveManager.h"
#include "tests/support_gl/OpenGLContext.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using Curves = CUlColorCurveManager;
using Rgb = std::array<float, 3>;
using testing::FloatNear;
using testing::Pointwise;

const Curves::IColorCurve& Curve(uint32_t index)
{
    return Curves::GetInstance().GetCurve(index);
}

TEST(TransferCurves, KeepTheIndexesThatGradingsStore)
{
    // Joining the names checks count and order at once: inserting or moving a curve would change
    // what a stored index means.
    std::string names;
    for (uint32_t index = 0; index < Curves::GetInstance().GetCount(); ++index)
        names += std::string(Curve(index).GetName().View()) + "|";
    EXPECT_EQ(names,
              "Linear|Arriscan Log|Alexa LogC V2|Alexa LogC V3|S-Log A|"
              "Cineon Log / REDlogfilm|REDlog|SMPTE-274 SMPTE-292 Panalog|JPEG Gamma (2.2)|");
    // Only 0 to 8 exist; an index past the end yields the JPEG gamma, the very same object.
    EXPECT_EQ(&Curve(20), &Curve(Curves::kJPEGGamma));
}

TEST(TransferCurves, MeetPublishedValues)
{
    // Fractions of 1023 are 10-bit codes. Each row has its own tolerance, since the expected
    // figures differ in size and precision. For the JPEG gamma, 0.5 to the power 2.2 is 0.2176.
    const struct
    {
        uint32_t curve;
        float code, linear, tolerance;
    } cases[] = {
        {Curves::kCineon, 95 / 1023.f, 0.0f, 1e-6f},
        {Curves::kCineon, 0.4573196f, 0.18f, 1e-6f},
        {Curves::kCineon, 685 / 1023.f, 1.0f, 1e-6f},
        {Curves::kCineon, 1.0f, 13.5217f, 1e-3f},
        {Curves::kLogCV3, 0.092809f, 0.0f, 1e-4f},
        {Curves::kLogCV3, 0.391007f, 0.18f, 1e-4f},
        {Curves::kLogCV3, 1.0f, 55.0796f, 1e-2f},
        {Curves::kLogCV2, 0.131313f, 0.0f, 1e-4f},
        {Curves::kLogCV2, 400 / 1023.f, 0.18f, 1e-4f},
        {Curves::kArriscan, 385 / 1023.f, 0.1f, 1e-6f},
        {Curves::kSLogA, 0.38497f, 0.18f, 3e-3f},
        {Curves::kREDlog, 1.0f, (1 - 0.012185f) * 2.201f, 1e-5f},
        {Curves::kPanalog, 64 / 1023.f, 0.0f, 1e-6f},
        {Curves::kJPEGGamma, 0.5f, 0.2176376f, 1e-6f},
    };
    for (const auto& c : cases) {
        Rgb rgb{c.code, c.code, c.code};
        Curve(c.curve).ToLinear(rgb.data());
        EXPECT_THAT(rgb, testing::Each(FloatNear(c.linear, c.tolerance))) << "curve " << c.curve;
    }
}

TEST(TransferCurves, InvertExceptForLogC)
{
    const Rgb linear{0.02f, 0.18f, 3.5f};
    for (uint32_t index = 0; index < Curves::GetInstance().GetCount(); ++index) {
        Rgb rgb = linear;
        Curve(index).FromLinear(rgb.data());
        // FromLinear leaves the colour as it is for the two LogC curves, so for them the
        // comparison proves that nothing changed. The 3.5 shows that values above 1 are not
        // clamped.
        if (index != Curves::kLogCV2 && index != Curves::kLogCV3)
            Curve(index).ToLinear(rgb.data());
        EXPECT_THAT(rgb, Pointwise(FloatNear(2e-5f), linear)) << "curve " << index;
    }
}

/// What the driver makes of the text for one colour. The surface has 8 bits, so it is scaled to
/// fit.
Rgb RunProgram(const Testing::OpenGLContext& context, const CUlString& text, Rgb in, Rgb scale)
{
    // The curve's text finds the colour in r0, may use r1 to r3 and must leave its result in r0.
    const std::string program =
        fmt::format("!!ARBfp1.0\nTEMP r0, r1, r2, r3;\nMOV r0, {{{}, {}, {}, 1}};\n{}"
                    "MUL result.color, r0, {{{}, {}, {}, 1}};\nEND",
                    in[0], in[1], in[2], text.View(), scale[0], scale[1], scale[2]);
    LoadOpenGLExtensionFunctions().glProgramStringARB(
        GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, program.size(), program.data());
    // A program that does not parse raises a GL error, and its text is then printed.
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << program;
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    // The rectangle covers the whole surface with one colour, so the first pixel stands for all.
    glRectf(-1, -1, 1, 1);
    const auto pixel = context.ReadPixels().front();
    return {pixel[0], pixel[1], pixel[2]};
}

TEST(TransferCurves, ProgramsComputeWhatTheProcessorDoes)
{
    const Testing::OpenGLContext context(2, 2);
    const Rgb input{0.11f, 0.4f, 0.9f};
    const auto expectSame = [&](const CUlString& program, Rgb expected) {
        constexpr float kLevel = 0.9f;
        // Each channel is scaled to come out at 0.9: an expected 0.2 is multiplied by 4.5. Dark
        // channels thus use the 8 bits as well as bright ones, and a result slightly too large is
        // not hidden by clamping at 1.
        const Rgb scale{kLevel / expected[0], kLevel / expected[1], kLevel / expected[2]};
        EXPECT_THAT(RunProgram(context, program, input, scale),
                    testing::Each(FloatNear(kLevel, 1 / 255.f)))
            << program;
    };
    for (uint32_t index = 0; index < Curves::GetInstance().GetCount(); ++index) {
        Rgb linear = input;
        Curve(index).ToLinear(linear.data());
        expectSame(Curve(index).GetToLinearProgram(), linear);
        // Only the JPEG gamma has a program for the way back; the others return an empty text.
        EXPECT_EQ(Curve(index).GetFromLinearProgram().IsEmpty(), index != Curves::kJPEGGamma);
    }
    Rgb encoded = input;
    Curve(Curves::kJPEGGamma).FromLinear(encoded.data());
    expectSame(Curve(Curves::kJPEGGamma).GetFromLinearProgram(), encoded);
}

TEST(AlexaParameters, GiveThePublishedLogCEncoding)
{
    CUlAlexaParameters p;
    p.ComputeLogCParameters(800);
    EXPECT_NEAR(p.blackOffset, 0.0522722750, 1e-9);
    EXPECT_NEAR(p.linSlope, 3.90865034, 1e-8);
    EXPECT_NEAR(p.linOffset, -1.38853699, 1e-8);
    EXPECT_NEAR(p.encodingGain, 0.247189638, 1e-9);
    EXPECT_NEAR(p.encodingOffset, 0.385536999, 1e-9);
    EXPECT_NEAR(p.maxValue, 0.953935663, 1e-9);
    EXPECT_NEAR(p.dSqr, 1.688032, 1e-5);
    // The reciprocal of 0.005.
    EXPECT_DOUBLE_EQ(p.graySignalRcp, 200);
    EXPECT_EQ(p.maxValueGT1, 0);

    // The same object is computed anew, so nothing may linger from 800; maxValueGT1 has to turn
    // from 0 to 1.
    p.ComputeLogCParameters(1600);
    EXPECT_NEAR(p.blackOffset, 0.038625, 1e-6);
    EXPECT_NEAR(p.encodingGain, 0.237781, 1e-6);
    EXPECT_EQ(p.maxValueGT1, 1);
}

TEST(AlexaParameters, ChooseAWhitePreservingMatrixByTemperature)
{
    // A bin includes its upper edge: 2050 is still in bin 0 and 2051 in bin 1. Temperatures beyond
    // either end fall into the first or last bin.
    const std::pair<uint32_t, uint32_t> bins[] = {
        {0, 0}, {2050, 0}, {2051, 1}, {5600, 12}, {10000, 15}, {10001, 16}, {UINT32_MAX, 16}};
    for (const auto& [kelvin, bin] : bins)
        EXPECT_EQ(CUlAlexaParameters::ColorTemperatureBin(kelvin), bin) << kelvin;

    CUlAlexaParameters p;
    for (uint32_t kelvin = 2000; kelvin < 10'200; kelvin += 100) {
        const double* matrix = p.SetColorTemperature(kelvin);
        // Rows that sum to 1 keep a grey grey. The steps of 100 start in the first bin and end in
        // the last.
        for (const double* row = matrix; row < matrix + 9; row += 3)
            EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-12) << kelvin;
    }
    // Compared exactly, as a table's entry should come through unrounded; [1] is the second column
    // of the first row.
    EXPECT_EQ(p.SetColorTemperature(6500)[1], -0.111826738995142);
    double first = 0, second = 0;
    CUlAlexaParameters::GetColorTemperaturePair(3200, first, second);
    EXPECT_EQ(std::pair(first, second), std::pair(1.13, 2.07));
}

} // namespace
