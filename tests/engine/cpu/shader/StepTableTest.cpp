// The machine's table of steps: every name that programs use finds its kernel, in every build.
#include "engine/cpu/machine/NativeKernel.h"
#include "engine/foundation/text/CUlString.h"
#include "tests/support/EveryBuild.h"

namespace Testing {
namespace {

// One row of the table below. The lookup goes by the hash; the name is there to check the hash
// function, and that check is skipped where it is null.
struct SKnownStep
{
    const char* name; ///< null where only the hash is known
    uint32_t hash;    ///< of the upper-cased name, without the final inversion of the CRC
};

// clang-format off
constexpr SKnownStep kKnownSteps[] = {
    {"ASC-Combined", 0x2c80fbcc},
    {"BleachBypass", 0x4b9e5e36},
    {"ColorSpace", 0xfde068a5},
    {"ColorToAlpha", 0xdccb1720},
    {"Contrast", 0x9a8159bb},
    {"Contrast(LMH)", 0x9868aab8},
    {"Contrast(Range)", 0x4eade21e},
    {"Gain", 0x19ff3f4b},
    {"Gain(LMH)", 0x80d0dce8},
    {"Gain(Range)", 0x4d7073fb},
    {"Gamma", 0xcce8ed3e},
    {"HDRLayer", 0x440a15ef},
    {nullptr, 0x0e8d0b34}, // the red-channel remap step
    {"Grading", 0x2a957cee},
    {"Grading2", 0x8f4f0b83},
    {"Grading3", 0xf8483b15},
    {"HLS", 0xd099fad2},
    {"HLS(LMH)", 0x4b375c28},
    {"HLS(Range)", 0x6b32ec72},
    {"Convolve", 0x5d2dc27d},
    {"ConvolveH", 0x56eee9e1},
    {"ConvolveV", 0xace1d482},
    {"GaussianBlur(Range)", 0xdd35dec0},
    {"AlexaLogC.RGB", 0xa88c7ea5},
    {"AlexaLogC.RGBA", 0xa7cfaa1f},
    {"ColorMatch", 0xaec96c9a},
    {"ColorMatch2", 0xd8a3e2b6},
    {"ULVARA.AutoColorMatch", 0x87b3ad63},
    {"FloatingWindow", 0x50926b3f},
    {"HueSatCurve", 0xfbee15ee},
    {"ULVARA.BadTexture", 0xb9e4e09e},
    {"ArtifactRemoverPass1", 0xbf3cd2ac},
    {"ArtifactRemoverPass2", 0x26358316},
    {"DeBayerNONE", 0x5c63981f},
    {"HQDeBayerBR", 0xea6d9ae0},
    {"HQDeBayerCG", 0x9eab4f4a},
    {"HQDeBayerGC", 0xfdaa4e57},
    {"HQDeBayerRB", 0xbd1898d5},
    {"ULVARA.ColorSpace", 0x864f3f6a},
    {"ULVARA.GainOffset", 0xe883b0cc},
    {"ULVARA.LUT.1D3D", 0xbba11253},
    {"ULVARA.LUT.1D", 0x5f1cae5d},
    {"ULVARA.LUT.3D", 0x6d2accdf},
    {"ULVARA.Primary", 0x43c3c8ec},
    {"ULVARA.SimplePrimary", 0x881eee97},
    {"ULVARA.StereoColorMatch", 0x2211b549},
    {"RAWGain", 0x5faa0da5},
    {"LQDeBayerBGGR", 0xaead81cc},
    {"LQDeBayerGBRG", 0xc5d0b1ea},
    {"LQDeBayerGRBG", 0x933400cb},
    {"LQDeBayerRGGB", 0xe303c637},
    {"SQDeBayerBGGR", 0x3ddaf223},
    {"SQDeBayerGBRG", 0x56a7c205},
    {"SQDeBayerGRBG", 0x00437324},
    {"SQDeBayerRGGB", 0x7074b5d8},
    {"Offset", 0x560df2a9},
    {"Offset(LMH)", 0x97428af8},
    {"Offset(Range)", 0x85ba82f9},
    {"SaturationGain", 0x89dffddb},
    {"SaturationGain(LMH)", 0xc49e118f},
    {"SaturationGain(Range)", 0x821974d8},
    {"Linearize", 0x611d5721},
    {"PrimaryRGBCurves", 0x855732f9},
    {"Rec709toPQ", 0xce726a02},
    {"RGBtoLalphabeta", 0x830b5d7c},
    {"RiVodez.BasicCorrection", 0x17f98324},
    {"RiVodez.BasicCorrection2", 0xf4c34cd2},
    {"RiVodez.LookAdjustments", 0xff624456},
    {"RiVodez.ToneCurves", 0x5ed2b557},
    {"RiVodez.Wheels", 0x11c28077},
    {"RiVodez.SecondaryKey", 0x053b7ec6},
    {"RiVodez.SecondaryLayer", 0x1f34e917},
    {"SecondaryPass1", 0x1b39aaf2},
    {"SecondaryPass2", 0x8230fb48},
    {"SecondaryPass3", 0xf537cbde},
    {"SecondaryPass4", 0x6b535e7d},
    {"SolidFill", 0x4689409f},
    {"SimpleGrading", 0x5c14ddf6},
    {"Wheels", 0x430092f8},
    {nullptr, 0x8a75367f}, // the copy step
};
// clang-format on

using StepTable = EveryBuild;

// The build is the parameter of the test, so a kernel that is missing from one build fails under
// that build's own instance.
TEST_P(StepTable, EveryKnownStepResolvesByItsNameInAnyCase)
{
    for (const SKnownStep& step : kKnownSteps) {
        // The lookup takes the stored hash, not one computed from the name. A missing kernel and a
        // changed hash function therefore show up as separate failures.
        const Kestrine::SNativeKernel* kernel = Kestrine::FindNativeKernel(step.hash, GetParam());
        // An expectation does not end the test, so a single run reports all the missing steps. The
        // skip that follows keeps a null kernel from being read. The hash is printed in
        // hexadecimal, to be searched for in the table.
        EXPECT_NE(kernel, nullptr) << (step.name ? step.name : "") << std::hex << " " << step.hash;
        if (!kernel)
            continue;
        // Finding some kernel is not enough: one that belongs to another build would pass the
        // check above.
        EXPECT_EQ(kernel->build, GetParam());
        if (step.name) {
            // The name as spelled and its lower-case form must both give the stored hash, as Gain
            // and gain both give 0x19ff3f4b. This is what lets a program write a step in any case.
            EXPECT_EQ(CUlString(step.name).GetHash(true), step.hash) << step.name;
            // MakeLower changes the string in place, so it gets its own copy.
            CUlString lower(step.name);
            lower.MakeLower();
            EXPECT_EQ(lower.GetHash(true), step.hash) << step.name;
        }
    }
}

IN_EVERY_BUILD(StepTable);

} // namespace
} // namespace Testing
