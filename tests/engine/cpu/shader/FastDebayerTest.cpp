// Shader programs and the debayer on fast frame buffers: both roads of the debayer, every pattern
// and orientation, and the conversions around a run.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "engine/settings/values/CUlPropertyList.h"

#include <gtest/gtest.h>

namespace Testing {
namespace {

using Fast = CUlFastFrameBuffer;
using Type = CUlFastDataType;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;

/// The stored address of a sample of the shown picture.
uint8_t* SampleAt(const Fast& frame, uint32_t x, uint32_t y, uint32_t channel)
{
    // Callers count x and y from the top left of the shown picture, and this turns them into
    // stored positions. In a mirrored frame 40 wide, shown column 0 is stored column 39; in a
    // bottom-up frame 30 high, shown row 0 is stored row 29.
    const SFastShape& s = frame.GetShape();
    const uint32_t column = s.mirrored ? s.width - 1 - x : x;
    const uint32_t row = s.bottomUp ? s.height - 1 - y : y;
    const uint32_t lane = channel; // the orders used here are RGBA, RGB and R
    // A plane holds one channel, so the column is the index. Interleaved pixels are taken to have
    // four samples: column 3, channel 2 is sample 14. An interleaved frame with three samples to
    // the pixel would be misread.
    const size_t sample = s.planar ? column : 4 * column + lane;
    return frame.GetRow(s.planar ? channel : 0, row) + sample * GetBytesPerSample(s.dataType);
}

// Returns the stored number without scaling it: an 8-bit 200 comes back as 200, not as a fraction
// of white. 12-bit and 16-bit samples both take the default branch, since both lie in 16-bit
// words.
double Get(const Fast& frame, uint32_t x, uint32_t y, uint32_t channel)
{
    const uint8_t* at = SampleAt(frame, x, y, channel);
    switch (frame.GetShape().dataType) {
    case Type::UInt8:
        return *at;
    case Type::Float32:
        return *reinterpret_cast<const float*>(at);
    default:
        return *reinterpret_cast<const uint16_t*>(at);
    }
}

// The counterpart of Get, in the same unscaled numbers. The casts to integers drop the fraction,
// and a value must fit the sample type.
void Set(Fast& frame, uint32_t x, uint32_t y, uint32_t channel, double value)
{
    uint8_t* at = SampleAt(frame, x, y, channel);
    switch (frame.GetShape().dataType) {
    case Type::UInt8:
        *at = uint8_t(value);
        break;
    case Type::Float32:
        *reinterpret_cast<float*>(at) = float(value);
        break;
    default:
        *reinterpret_cast<uint16_t*>(at) = uint16_t(value);
    }
}

// The values index the four-element arrays of colours and gains in these tests, so their order
// must stay red, first green, second green, blue. In every cell below, the first green is the one
// in the upper row and the second the one in the lower row.
enum Site
{
    kRed,
    kGreen1,
    kGreen2,
    kBlue
};

/// By pattern, from GBRG on: the sites of the cell, first row then second.
constexpr Site kCells[4][4] = {{kGreen1, kBlue, kRed, kGreen2},
                               {kBlue, kGreen1, kGreen2, kRed},
                               {kRed, kGreen1, kGreen2, kBlue},
                               {kGreen1, kRed, kBlue, kGreen2}};

// How a frame stores its rows and columns. The shown picture stays the same; SampleAt undoes both
// flags.
struct Orientation
{
    bool bottomUp, mirrored;
};

// The four combinations of the two flags, so that a mistake in either one, or in how they combine,
// shows up.
constexpr Orientation kOrientations[] = {
    {false, false}, {true, false}, {false, true}, {true, true}};

/// A raw mosaic whose pattern names its stored columns, and the shown picture's rows from the top.
Fast MakeMosaic(uint32_t width, uint32_t height, Type type, int pattern, Orientation orientation,
                const std::array<double, 4>& bySite)
{
    Fast mosaic;
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(mosaic.Create({width, height, true, type, Layout::Raw, Order::R,
                               orientation.bottomUp, orientation.mirrored}) &&
                mosaic.AllocateBuffers());
    // The pattern is a number from 1 to 4, the enum's own value; the table of cells starts at 0,
    // hence the 1 taken off below.
    mosaic.SetBayerPattern(static_cast<BayerPattern>(pattern));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The column's parity comes from the stored column, the row's from the shown row. With
            // pattern 3 mirrored, shown column 0 of a 40 wide picture is stored column 39, which
            // is odd, so the top left sample is a green; at a width of 41 it is stored column 40,
            // so it is red.
            const uint32_t stored = orientation.mirrored ? width - 1 - x : x;
            // Set mirrors the column itself, so it gets the shown x. Passing the stored one would
            // mirror it twice.
            Set(mosaic, x, y, 0, bySite[kCells[pattern - 1][stored % 2 + 2 * (y % 2)]]);
        }
    return mosaic;
}

std::string Describe(int pattern, Orientation o)
{
    return fmt::format("pattern {}{}{}", pattern, o.bottomUp ? ", bottom up" : "",
                       o.mirrored ? ", mirrored" : "");
}

// An active request that states just the size at which the picture will be shown. Debayer chooses
// its work by comparing this with the mosaic's own size.
Fast::SResampleRequest ShownAt(double width, double height)
{
    Fast::SResampleRequest request{.active = true};
    request.definition.mWidth.value = width;
    request.definition.mHeight.value = height;
    return request;
}

constexpr uint32_t kWidth = 40, kHeight = 30;

TEST(FastDebayer, AFlatColourSurvivesEveryPatternQualityAndOrientation)
{
    // Both greens have the same value, since a difference between them would leave a pattern in
    // the green channel and the result would not be flat.
    const std::array<double, 4> colour = {0.7, 0.4, 0.4, 0.15};
    // Half and about a quarter of the 40 by 30 mosaic. With no request at all as the third case,
    // these bring in the different qualities; none of them changes the size of the result, as the
    // loops below read it at full size.
    const Fast::SResampleRequest standard = ShownAt(20, 15), low = ShownAt(10, 7);
    // An odd width keeps the parity of a mirrored column, an odd height that of a turned row.
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, {kWidth + 1, kHeight - 1}})
        for (const Fast::SResampleRequest* request :
             {(const Fast::SResampleRequest*)nullptr, &standard, &low})
            for (int pattern = 1; pattern <= 4; ++pattern)
                for (const Orientation o : kOrientations) {
                    // Debayer turns the frame itself into the result, so each case needs a new
                    // mosaic.
                    Fast mosaic = MakeMosaic(width, height, Type::Float32, pattern, o, colour);
                    ASSERT_TRUE(mosaic.Debayer(request, nullptr, false, false, false));
                    ASSERT_EQ(mosaic.GetShape().channelLayout, Layout::RGBA);
                    ASSERT_EQ(mosaic.GetShape().dataType, Type::Float32);
                    // Three pixels along each border are left out, so that the check does not
                    // depend on how the demosaic fills in neighbours beyond the edge. At a height
                    // of 30 the rows 3 to 26 are checked.
                    for (uint32_t y = 3; y + 3 < height; ++y)
                        for (uint32_t x = 3; x + 3 < width; ++x)
                            for (const auto& [channel, site] :
                                 {std::pair{0, kRed}, {1, kGreen1}, {2, kBlue}})
                                ASSERT_NEAR(Get(mosaic, x, y, channel), colour[site], 1e-6)
                                    << Describe(pattern, o) << " at " << x << "," << y << " of "
                                    << width << "x" << height;
                }
}

TEST(FastDebayer, TheNativeRoadMakesOnePixelOfEachCellInEveryOrientation)
{
    // The greens differ on purpose: 90 and 101 have a mean of 95.5, so the expected 96 shows both
    // that the two are averaged and that halves go up.
    const std::array<double, 4> colour = {200, 90, 101, 30};
    const Fast::SResampleRequest inactive;
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, {kWidth + 1, kHeight - 1}})
        for (int pattern = 1; pattern <= 4; ++pattern)
            for (const Orientation o : kOrientations) {
                Fast mosaic = MakeMosaic(width, height, Type::UInt8, pattern, o, colour);
                // An integer mosaic with a request that is present but not active takes the native
                // road. With both flags set the result stays at one pixel for each cell: 40 by 30
                // becomes 20 by 15.
                ASSERT_TRUE(mosaic.Debayer(&inactive, nullptr, true, true, false));
                const SFastShape& shape = mosaic.GetShape();
                // The division drops an odd last column or row, which has no complete cell: 41 by
                // 29 gives 20 by 14.
                ASSERT_EQ(shape.width, width / 2);
                ASSERT_EQ(shape.height, height / 2);
                ASSERT_EQ(shape.channelLayout, Layout::RGB);
                // Get depends on this, as it steps by four samples in an interleaved frame and
                // would misread three-channel pixels.
                ASSERT_TRUE(shape.planar);
                // The result keeps the row order of the mosaic. Get follows the new shape, so the
                // checks below read the shown picture either way.
                EXPECT_EQ(shape.bottomUp, o.bottomUp);
                for (uint32_t y = 0; y < height / 2; ++y)
                    for (uint32_t x = 0; x < width / 2; ++x) {
                        const double got[] = {Get(mosaic, x, y, 0), Get(mosaic, x, y, 1),
                                              Get(mosaic, x, y, 2)};
                        // The greens' mean, rounded up.
                        ASSERT_EQ(got[0], colour[kRed]) << Describe(pattern, o);
                        ASSERT_EQ(got[1], 96) << Describe(pattern, o);
                        ASSERT_EQ(got[2], colour[kBlue]) << Describe(pattern, o);
                    }
            }

    // With both flags off the result has to be as large as the mosaic. 41 columns hold 20 cells,
    // and doubling those gives 40.
    Fast odd = MakeMosaic(kWidth + 1, kHeight, Type::UInt8, 3, {}, colour);
    EXPECT_FALSE(odd.Debayer(&inactive, nullptr, false, false, false))
        << "box doubling cannot reach an odd size";
    Fast full = MakeMosaic(kWidth, kHeight, Type::UInt16, 3, {}, {50000, 30000, 30000, 10000});
    ASSERT_TRUE(full.Debayer(&inactive, nullptr, false, false, false));
    EXPECT_EQ(full.GetShape().dataType, Type::UInt8) << "full 16 bits go down to 8 first";
    EXPECT_EQ(full.GetWidth(), kWidth);
    // 65535 / 255 is 257, so 50000 becomes about 194.6 in 8 bits. The tolerance of 1 accepts
    // either neighbouring integer.
    EXPECT_NEAR(Get(full, 11, 7, 0), 50000 / 257.0, 1);
}

TEST(FastDebayer, GainsHitTheirOwnSitesInIntegerAndFloatMosaics)
{
    // Indexed by site. The four gains differ, so a gain that lands on another site's samples gives
    // a wrong product, also when the two greens are swapped.
    const std::array<double, 4> gains = {2.0, 1.5, 1.25, 3.0};
    CUlPropertyList properties;
    properties.SetValue(CUlValue("Internal.UseClipBayerWB", true));
    properties.SetValue(CUlValue("Internal.Clip.BayerWB.Red", gains[kRed]));
    properties.SetValue(CUlValue("Internal.Clip.BayerWB.Green1", gains[kGreen1]));
    properties.SetValue(CUlValue("Internal.Clip.BayerWB.Green2", gains[kGreen2]));
    properties.SetValue(CUlValue("Internal.Clip.BayerWB.Blue", gains[kBlue]));
    // A decoy: while the clip's own gains are switched on, the format's gain must be ignored. If
    // it were used, red would be multiplied by 7 and not by 2.
    properties.SetValue(CUlValue("Internal.Format.BayerWB.Red", 7.0));

    for (const Type type : {Type::UInt16, Type::UInt12, Type::Float32})
        for (int pattern = 1; pattern <= 4; ++pattern)
            for (const Orientation o : kOrientations) {
                const double white = type == Type::UInt16 ? 65535 : type == Type::UInt12 ? 4095 : 1;
                const double value = std::floor(0.25 * white);
                Fast mosaic =
                    MakeMosaic(kWidth, kHeight, type, pattern, o, {value, value, value, value});
                // The last argument skips the artifact remover, which would otherwise mix
                // neighbouring pixels into the values compared here.
                ASSERT_TRUE(mosaic.Debayer(nullptr, &properties, false, false, true));
                // The HQ demosaic passes each photosite's own value through.
                for (uint32_t y = 4; y < 6; ++y)
                    for (uint32_t x = 4; x < 6; ++x) {
                        // The same rule for the parity as in MakeMosaic. The block of two by two
                        // pixels covers each of the four sites once: mirrored, columns 4 and 5 are
                        // stored as 35 and 34.
                        const uint32_t stored = o.mirrored ? kWidth - 1 - x : x;
                        const Site site = kCells[pattern - 1][stored % 2 + 2 * (y % 2)];
                        // Both greens end up in channel 1 but are still compared with their own
                        // gains.
                        const uint32_t channel = site == kRed ? 0 : site == kBlue ? 2 : 1;
                        EXPECT_NEAR(Get(mosaic, x, y, channel), value / white * gains[site], 1e-6)
                            << Describe(pattern, o) << " type " << int(type) << " at " << x << ","
                            << y;
                    }
            }
}

/// Every sample, in the shown picture's order.
std::vector<double> Samples(const Fast& frame)
{
    // Needs a frame with four channels, such as a demosaiced one; a raw mosaic has no planes for
    // channels 1 to 3.
    std::vector<double> all;
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        for (uint32_t x = 0; x < frame.GetWidth(); ++x)
            for (uint32_t c = 0; c < 4; ++c)
                all.push_back(Get(frame, x, y, c));
    return all;
}

std::vector<double> Samples(const Kestrine::CUlComplexFrameBuffer& frame)
{
    // The rows are packed without padding, pixel by pixel and channel by channel, so that index i
    // names the same sample here as in the overload for fast frames.
    std::vector<float> all(size_t{frame.GetWidth()} * frame.GetHeight() * 4);
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        frame.ReadPixels(y, 0, frame.GetWidth(), &all[size_t{y} * frame.GetWidth() * 4]);
    // Iterators do not convert to double, so the braces choose the vector's range constructor,
    // which widens each float.
    return {all.begin(), all.end()};
}

TEST(FastDebayer, ArtifactsAreRemovedOnlyForAPictureShownAtNearlyItsSize)
{
    // Noise, so that there are lone coloured pixels to soften.
    std::array<double, 4> noSite{};
    // The zeros are placeholders: the loops below overwrite every sample with noise from 0 to 1 in
    // steps of 1/22.
    Fast mosaic = MakeMosaic(kWidth, kHeight, Type::Float32, 3, {}, noSite);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            Set(mosaic, x, y, 0, double((x * 37 + y * 91) % 23) / 22);
    // The expected pictures are made separately, through the complex frame buffer. Working on a
    // copy keeps the mosaic raw for the cases below.
    const auto complex = mosaic.Clone(Fast::CloneMode::CopyPlanes)->ToComplexFrameBuffer(false);
    ASSERT_TRUE(complex && complex->GetSourceDescription().mIsRawBayer);
    const auto demosaiced = complex->DebayerOnCPU(nullptr, nullptr);
    ASSERT_TRUE(demosaiced);
    // The cleaned picture gets a buffer of its own, as the demosaiced one is still needed as the
    // expected result without the remover.
    auto cleaned =
        Kestrine::CUlComplexFrameBuffer::Create(kWidth, kHeight, demosaiced->GetFormat());
    CUlCPUShaderVM vm;
    const CUlString passes[] = {"ArtifactRemoverPass1", "ArtifactRemoverPass2"};
    ASSERT_TRUE(RunCPUShaderProgram(vm, cleaned.get(), demosaiced.get(), passes, {}));
    // Without a difference between the two expected pictures, the cases below could not tell
    // whether the remover ran.
    ASSERT_NE(Samples(*cleaned), Samples(*demosaiced)) << "the noise has artifacts to remove";

    // 37 by 28 is more than nine tenths of 40 by 30 in both directions and still gets the remover;
    // 30 by 22 is about three quarters and does not.
    const Fast::SResampleRequest nearly = ShownAt(37, 28), smaller = ShownAt(30, 22);
    // No request counts as shown at full size, so the remover runs, unless the skip flag is set,
    // which wins over that.
    const struct
    {
        const Fast::SResampleRequest* request;
        bool skip;
        const Kestrine::CUlComplexFrameBuffer& expected;
    } kCases[] = {{nullptr, false, *cleaned},
                  {&nearly, false, *cleaned},
                  {nullptr, true, *demosaiced},
                  {&smaller, false, *demosaiced}};
    for (const auto& c : kCases) {
        Fast frame = *mosaic.Clone(Fast::CloneMode::CopyPlanes);
        ASSERT_TRUE(frame.Debayer(c.request, nullptr, false, false, c.skip));
        const std::vector<double> got = Samples(frame), want = Samples(c.expected);
        // The sizes must agree before the loop, which indexes both vectors with one counter.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-6) << "sample " << i << (c.skip ? ", skipped" : "");
    }
}

TEST(FastDebayer, TheUserSettingSwitchesDemosaicingOff)
{
    // The settings belong to the whole process, so a change made here would reach the tests that
    // run after this one.
    CUlStorageValidated& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    settings.SetUInt("Application.OpenGLBlitter.DeBayerAlgorithm", 0);
    Fast mosaic = MakeMosaic(kWidth, kHeight, Type::Float32, 3, {}, {0.8, 0.3, 0.3, 0.1});
    // The result is kept and asserted after the setting is back at 3. An ASSERT here would leave
    // the function on failure with demosaicing still switched off.
    const bool done = mosaic.Debayer(nullptr, nullptr, false, false, true);
    settings.SetUInt("Application.OpenGLBlitter.DeBayerAlgorithm", 3);
    ASSERT_TRUE(done);
    // Without demosaicing each raw sample is copied to all four channels, alpha included: 0.8 from
    // the red site at column 0, and 0.3 from the green site next to it.
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(Get(mosaic, 0, 0, c), 0.8, 1e-6);
        EXPECT_NEAR(Get(mosaic, 1, 0, c), 0.3, 1e-6);
    }
}

TEST(FastDebayer, AMosaicWithoutPatternBecomesFloatColoursAndOtherLayoutsAreRefused)
{
    Fast plain = MakeMosaic(9, 5, Type::UInt8, 1, {}, {51, 51, 51, 51});
    // The pattern is removed afterwards because MakeMosaic uses it to index its table and needs
    // one from 1 to 4. All samples are equal, so the pattern it was made with leaves no trace.
    plain.SetBayerPattern(BayerPattern::None);
    ASSERT_TRUE(plain.Debayer(nullptr, nullptr, false, false, false));
    EXPECT_EQ(plain.GetShape().channelLayout, Layout::RGBA);
    EXPECT_EQ(plain.GetShape().dataType, Type::Float32);
    EXPECT_EQ(plain.GetWidth(), 9u);
    // The first call has made the frame RGBA, so it is no longer a raw mosaic and a second call is
    // refused.
    EXPECT_FALSE(plain.Debayer(nullptr, nullptr, false, false, false));
}

/// "Gain" of (0.5, 2, 1, 0.25) over an 8-bit picture stored blue first.
class FastProgram : public testing::Test
{
protected:
    static constexpr double kGain[] = {0.5, 2, 1, 0.25};

    void SetUp() override
    {
        ASSERT_TRUE(picture.Create({21, 9, false, Type::UInt8, Layout::RGBA, Order::BGRA, true}) &&
                    picture.AllocateBuffers());
        // The values depend on column, row and lane, so a swap of any of these shows. The largest
        // is 80 + 40 + 120 = 240, which fits 8 bits without wrapping.
        for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 0; x < 21; ++x)
                for (uint32_t lane = 0; lane < 4; ++lane)
                    picture.GetRow(0, y)[4 * x + lane] = uint8_t(4 * x + 5 * y + 40 * lane);
        // The components are separate variables, named gain.x to gain.w.
        for (int i = 0; i < 4; ++i)
            variables.DefineVariable(std::string("gain.") + "xyzw"[i], nullptr, kGain[i]);
    }

    /// Every channel of `frame` is the picture's, read upside down, times its gain.
    static void ExpectGained(const Fast& frame)
    {
        // The picture is stored bottom up, so row 0 of the shown result comes from stored row 8.
        // Get allows for the row order of the result itself.
        for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 0; x < 21; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    ASSERT_NEAR(Get(frame, x, y, c), Before(x, 8 - y, c) * kGain[c], 1e-6)
                        << x << "," << y << " channel " << c;
    }

    /// Channel c of stored pixel (x, row) before the run.
    static double Before(uint32_t x, uint32_t row, uint32_t c)
    {
        // In BGRA order red lies in lane 2 and blue in lane 0. Red of the first stored pixel is
        // therefore 80 / 255 before the gain.
        constexpr uint32_t kLaneOf[] = {2, 1, 0, 3};
        return (4 * x + 5 * row + 40 * kLaneOf[c]) / 255.0;
    }

    Fast picture;
    CUlScriptParser variables;
    CUlCPUShaderVM vm;
};

TEST_F(FastProgram, RunsIntoAFloatDestinationAndLeavesTheSourceAsItIs)
{
    // Left without a shape or buffers; the run has to provide both.
    Fast destination;
    ASSERT_TRUE(RunCPUShaderProgramOnFastFrameBuffers(vm, &destination, &picture, CUlString("Gain"),
                                                      {&variables}));
    EXPECT_EQ(picture.GetShape().dataType, Type::UInt8);
    EXPECT_EQ(picture.GetShape().pixelFormat, Order::BGRA);
    const SFastShape& out = destination.GetShape();
    ASSERT_EQ(out.dataType, Type::Float32);
    ASSERT_EQ(out.pixelFormat, Order::RGBA);
    ExpectGained(destination);
}

TEST_F(FastProgram, RunsInPlaceOnTheBufferConvertedToFloat)
{
    // One object is both source and destination, so here the 8-bit BGRA picture itself has to
    // change to float RGBA, unlike in the test above.
    ASSERT_TRUE(RunCPUShaderProgramOnFastFrameBuffers(vm, &picture, &picture, CUlString("Gain"),
                                                      {&variables}));
    ASSERT_EQ(picture.GetShape().dataType, Type::Float32);
    ASSERT_EQ(picture.GetShape().pixelFormat, Order::RGBA);
    ExpectGained(picture);
    // A missing destination is refused, even though the source would be usable.
    EXPECT_FALSE(RunCPUShaderProgramOnFastFrameBuffers(vm, nullptr, &picture, CUlString("Gain"),
                                                       {&variables}));
}

} // namespace
} // namespace Testing
