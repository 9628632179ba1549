// Raw Bayer mosaics: the half-size debayer and the lane merge, in every build, and the rebuilding
// of a mosaic from colour planes.
#include "engine/framebuffer/fast/kernels/BayerKernels.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"

#include <random>

using namespace Testing;
using enum CUlFastDataType;

namespace {

using BayerKernels = EveryBuild;

/// Two rows of 256 samples each, the last ones given and the rest random below `limit`.
template <class T>
std::array<std::vector<T>, 2> CellRows(const std::vector<T>& first, const std::vector<T>& second,
                                       uint32_t limit)
{
    std::mt19937 random(3);
    std::array<std::vector<T>, 2> rows;
    for (int r = 0; r < 2; ++r) {
        const std::vector<T>& given = r == 0 ? first : second;
        // The given samples take the lowest indices, so the hand-picked cells come first. The
        // modulus is limit + 1, which lets the limit itself occur.
        for (int i = 0; i < 256; ++i)
            rows[r].push_back(i < int(given.size()) ? given[i] : T(random() % (limit + 1)));
    }
    return rows;
}

// Compares a recipe's output with scalar arithmetic for 128 cells of two by two samples. The first
// and last sites of a cell go unchanged to planes 0 and 2; the two between them are averaged into
// plane 1.
template <class T>
void ExpectHalfDebayer(Type type, const std::vector<T>& first, const std::vector<T>& second,
                       uint32_t limit)
{
    const auto rows = CellRows(first, second, limit);
    std::array<std::vector<T>, 3> planes;
    // The marker makes samples that the recipe leaves unwritten stand out.
    planes.fill(std::vector<T>(128, T(0xABCD)));
    const void* sources[] = {rows[0].data(), rows[1].data()};
    void* destinations[] = {planes[0].data(), planes[1].data(), planes[2].data()};
    const auto recipe = BuildBayerSplit(type);
    ASSERT_TRUE(recipe);
    // The count is in vectors of one source row, not in samples or cells.
    recipe.Run(destinations, sources, uint32_t(256 * sizeof(T) / kFastVectorBytes));
    for (int j = 0; j < 128; ++j) {
        // The sum is formed in 32 bits, so it cannot overflow for these types. 21 and 30 give (21
        // + 30 + 1) >> 1 = 26, and 255 twice gives 255, where a sum kept in eight bits would lose
        // its top bit.
        const uint32_t b = rows[0][2 * j + 1], c = rows[1][2 * j];
        ASSERT_EQ(planes[0][j], rows[0][2 * j]) << j;
        ASSERT_EQ(planes[1][j], (b + c + 1) >> 1) << j;
        ASSERT_EQ(planes[2][j], rows[1][2 * j + 1]) << j;
    }
}

TEST_P(BayerKernels, HalfDebayerTakesTheColourSitesAndTheRoundedUpDiagonalMean)
{
    ExpectBuild(Kestrine::BayerKernels());
    ExpectHalfDebayer<uint8_t>(UInt8, {10, 20, 10, 21, 255, 255}, {30, 40, 30, 40, 255, 255}, 255);
    // 32767 + 32767 + 1 is 65535, the largest sum that 16 bits hold, so this is the edge of the
    // range.
    ExpectHalfDebayer<uint16_t>(UInt15, {32767, 32767, 0, 32767}, {32767, 32767, 32767, 1}, 32767);
    ExpectHalfDebayer<uint16_t>(UInt10, {1023, 5}, {6, 1023}, 1023);
    // These types have no recipe, so a caller has to test the result before running it.
    for (const Type type : {Float32, Float16, UInt16})
        EXPECT_FALSE(BuildBayerSplit(type)) << int(type);
}

TEST_P(BayerKernels, InterleaveTakesEvenLanesFromTheFirstRowAndOddOnesFromTheSecond)
{
    ExpectBuild(Kestrine::BayerKernels());
    for (const uint32_t laneBytes : {1u, 2u, 4u}) {
        const Type type = laneBytes == 1 ? UInt8 : laneBytes == 2 ? UInt12 : Float32;
        std::vector<uint8_t> a(256), b(256), out(256, 0xEE);
        for (int i = 0; i < 256; ++i) {
            // The two sources differ by 100 at each index, also after wrapping past 255, so a lane
            // from the wrong row cannot pass unnoticed.
            a[i] = uint8_t(1 + i);
            b[i] = uint8_t(101 + i);
        }
        const void* sources[] = {a.data(), b.data()};
        BuildInterleaveLanes(type).Run(out.data(), sources, 256 / kFastVectorBytes);
        // A lane keeps its position. With two-byte lanes, bytes 0 and 1 come from `a` and bytes 2
        // and 3 from the same offsets in `b`, not from its start.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[i], (i / laneBytes % 2 == 0 ? a : b)[i]) << laneBytes << " at " << i;
    }
}

IN_EVERY_BUILD(BayerKernels);

/// The colour plane of each site of a pattern's cell, first row then second.
constexpr int kSites[][4] = {{1, 2, 0, 1}, {2, 1, 1, 0}, {0, 1, 1, 2}, {1, 0, 2, 1}};

TEST(MosaicToBayer, EachSiteKeepsItsColoursPlaneInPlaceOrNot)
{
    for (const Type type : {UInt8, UInt12, Float32})
        for (int code = 1; code <= 4; ++code)
            for (const bool inPlace : {false, true}) {
                // Odd sizes leave cells that are cut off at the right and bottom edges.
                SFastShape shape{37, 23, true, type, Layout::RGB, Order::RGB};
                // The colours are kept apart as the reference, because the conversion changes the
                // mosaic's own planes.
                const Fast colours = Noise(shape, code);
                Fast mosaic = CopyOf(colours);
                const auto pattern = static_cast<BayerPattern>(code);
                ASSERT_TRUE(mosaic.MosaicToBayer(pattern, inPlace, false));
                EXPECT_EQ(mosaic.GetShape().channelLayout, Layout::Raw);
                EXPECT_EQ(mosaic.GetShape().pixelFormat, Order::R);
                EXPECT_EQ(mosaic.GetChannelMask(0), kKindRaw);
                EXPECT_EQ(mosaic.GetPlane(1), nullptr);
                EXPECT_EQ(mosaic.GetBayerPattern(), pattern);
                EXPECT_TRUE(Matches(mosaic,
                                    [&](int x, int y, int) {
                                        // The site is the column's parity plus twice the row's.
                                        // For code 1, the pixel at x = 3, y = 2 is site 1, whose
                                        // entry is plane 2.
                                        return Get(colours, x, y,
                                                   kSites[code - 1][x % 2 + 2 * (y % 2)]);
                                    }))
                    << int(type) << " pattern " << code << (inPlace ? " in place" : "");
            }
}

TEST(MosaicToBayer, ARawBufferOnlyTakesAPatternThatItDoesNotContradict)
{
    Fast raw = Noise({8, 4, true, UInt8, Layout::Raw, Order::R});
    // The first call gives the raw buffer its pattern. Repeating that pattern succeeds, while a
    // different one is refused and leaves the first in place.
    EXPECT_TRUE(raw.MosaicToBayer(BayerPattern::GRBG, false, false));
    EXPECT_TRUE(raw.MosaicToBayer(BayerPattern::GRBG, false, false));
    EXPECT_FALSE(raw.MosaicToBayer(BayerPattern::RGGB, false, false));
    EXPECT_EQ(raw.GetBayerPattern(), BayerPattern::GRBG);

    Fast upsideDown = Noise({8, 4, true, UInt8, Layout::RGB, Order::RGB, true});
    // Apart from its size, only the last flag sets this shape apart from those accepted in the
    // test above.
    EXPECT_FALSE(upsideDown.MosaicToBayer(BayerPattern::RGGB, false, false));
    Fast four = Noise({8, 4, true, UInt8, Layout::RGBA, Order::RGBA});
    EXPECT_FALSE(four.MosaicToBayer(BayerPattern::RGGB, false, false));
    // A fourth channel is accepted only with the last argument set.
    EXPECT_TRUE(four.MosaicToBayer(BayerPattern::RGGB, false, true));
    EXPECT_FALSE(Noise({8, 4, true, UInt8, Layout::RGB, Order::RGB})
                     .MosaicToBayer(BayerPattern::None, false, false));
}

TEST(PrepareDebayer, EachCellGivesItsRedTheRoundedUpMeanOfItsGreensAndItsBlue)
{
    for (int code = 1; code <= 4; ++code) {
        Fast mosaic = Noise({10, 6, true, UInt8, Layout::Raw, Order::R}, code);
        Fast half;
        ASSERT_TRUE(mosaic.PrepareDebayer(static_cast<BayerPattern>(code), half));
        ASSERT_EQ(half.GetShape().channelLayout, Layout::RGB);
        EXPECT_TRUE(Matches(half,
                            [&](int x, int y, int channel) {
                                double sum = 0, count = 0;
                                // Column is site % 2 and row is site / 2. Green has two sites: 20
                                // and 21 give floor((41 + 1) / 2) = 21. For codes 1 and 4 they are
                                // sites 0 and 3, the other diagonal than the one BuildBayerSplit's
                                // recipe averages, and the same mean is expected there.
                                for (int site = 0; site < 4; ++site)
                                    if (kSites[code - 1][site] == channel) {
                                        sum += Get(mosaic, 2 * x + site % 2, 2 * y + site / 2, 0);
                                        ++count;
                                    }
                                return count == 1 ? sum : std::floor((sum + 1) / 2);
                            }))
            << "pattern " << code;
    }
    Fast full = Noise({10, 6, true, UInt16, Layout::Raw, Order::R});
    Fast half;
    EXPECT_FALSE(full.PrepareDebayer(BayerPattern::RGGB, half)) << "16 bits do not pack signed";
}

} // namespace
