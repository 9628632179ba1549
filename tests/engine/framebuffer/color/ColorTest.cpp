/*
 * Checks colour arithmetic on single colours and channel reordering on whole runs of pixels. The
 * colour tests compare with known values within a tolerance. The reordering tests demand exact
 * results and go through CheckReordering, which takes the function to test as a parameter, so that
 * byte and float versions meet the same conditions.
 */
#include "engine/framebuffer/color/ColorUtilities.h"
#include "engine/framebuffer/color/ReorderChannels.h"
#include "tests/engine/framebuffer/support/TestFrames.h"
#include "tests/support/EveryBuild.h"

#include <numeric>

using namespace Testing;

namespace {

TEST(Hsl, MatchesPublishedColoursBothWays)
{
    const struct
    {
        float rgb[3], hue, lightness, saturation;
    } colors[] = {
        {{1, 0, 0}, 0, 0.5f, 1},
        {{0, 0, 1}, 240, 0.5f, 1},
        {{0.5f, 0.5f, 0.5f}, 0, 0.5f, 0},
        {{0.116f, 0.675f, 0.255f}, 134.9f, 0.396f, 0.707f},
        {{0.931f, 0.463f, 0.316f}, 14.3f, 0.624f, 0.817f},
        {{0.704f, 0.187f, 0.897f}, 283.7f, 0.542f, 0.775f},
        {{0.750f, 0.250f, 0.500f}, 330, 0.5f, 0.5f},
    };
    for (const auto& color : colors) {
        float hue, lightness, saturation, rgb[3];
        RGBToHSL(color.rgb, hue, lightness, saturation);
        EXPECT_NEAR(hue, color.hue, 0.1);
        EXPECT_NEAR(lightness, color.lightness, 1e-3);
        EXPECT_NEAR(saturation, color.saturation, 1e-3);
        // Two full turns below the real hue, for example 134.9 - 720 = -585.1, so negative hues
        // have to wrap round.
        HSLToRGB(rgb, color.hue - 720, color.lightness, color.saturation);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], color.rgb[c], 2e-3);
    }
}

TEST(Ntsc, GreysAreLegalAndRedLosesChromaOnly)
{
    for (float grey : {0.0f, 0.5f, 1.0f}) {
        Rgba color{grey, grey, grey, 1};
        EXPECT_TRUE(LegalizeNTSCColor(color.data()));
        EXPECT_EQ(color, (Rgba{grey, grey, grey, 1}));
    }
    // Red has a luma of 0.2989 and a chroma of 117.1, of which 100 may stay.
    Rgba red{1, 0, 0, 2};
    EXPECT_FALSE(LegalizeNTSCColor(red.data()));
    EXPECT_NEAR(red[0], 0.2989 + 0.7011 / 1.171, 1e-3);
    EXPECT_NEAR(red[1], 0.2989 - 0.2989 / 1.171, 1e-3);
    EXPECT_NEAR(red[2], red[1], 1e-3);
    EXPECT_EQ(red[3], 1);
}

template <class T>
void CheckReordering(size_t channels, auto reorder)
{
    // Zero must write nothing, and odd counts such as 31 and 61 leave a remainder behind blocks of
    // an even size.
    for (uint32_t count : {0, 1, 5, 30, 31, 61, 64}) {
        std::vector<T> source(count * channels), result(source.size());
        // At most 64 * 4 = 256 samples, so even bytes, which wrap from 255 to 0, are all
        // different.
        std::iota(source.begin(), source.end(), T{1});
        std::vector<T> exchanged = source;
        for (size_t i = 0; i < source.size(); i += channels)
            std::swap(exchanged[i], exchanged[i + 2]);

        reorder(result.data(), ChannelOrder::BGR, source.data(), ChannelOrder::BGR, count);
        EXPECT_EQ(result, source);
        reorder(result.data(), ChannelOrder::RGB, source.data(), ChannelOrder::BGR, count);
        EXPECT_EQ(result, exchanged);
        // Source and destination are the same memory here, so each pixel must be read before it is
        // overwritten.
        reorder(result.data(), ChannelOrder::BGR, result.data(), ChannelOrder::RGB, count);
        EXPECT_EQ(result, source);
    }
}

using Reordering = EveryBuild;

TEST_P(Reordering, ExchangesRedAndBlueAlsoInPlace)
{
    CheckReordering<uint8_t>(3, ReorderChannels24);
    CheckReordering<uint8_t>(4, ReorderChannels32);
    for (uint32_t channels : {3, 4})
        CheckReordering<float>(
            channels, [=](auto... arguments) { ReorderChannelsFloat(arguments..., channels); });
}

IN_EVERY_BUILD(Reordering);

} // namespace
