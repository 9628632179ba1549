#include "engine/framebuffer/fast/kernels/ValueKernels.h"
#include "engine/framebuffer/fast/recipes/CRowPipeline.h"
#include "tests/engine/framebuffer/fast/FastFrames.h"

using namespace Testing;
using enum CUlFastDataType;
using Row = Fast::CRowPipeline::Row;

namespace {

using FastValues = EveryBuild;

constexpr Type kTypes[] = {UInt8, UInt16, UInt10, Float16, Float32};

double Encoded(Type type, double value)
{
    return White(type) == 1 ? value : std::floor(std::clamp(value, 0., 1.) * White(type));
}

} // namespace

TEST_P(FastValues, FillAndInvertTouchTheChannelsOfTheirMask)
{
    ExpectBuild(Kestrine::ValueKernels());
    const std::array<float, 4> values{0.25, 1.5, -1, 0.625};
    for (const Type type : kTypes)
        for (const bool planar : {false, true})
            for (const uint32_t mask : {1, 6, 10, 15}) {
                const Fast source = Noise(Shape(19, 2, type, planar, Order::GARB));
                Fast filled = CopyOf(source), inverted = CopyOf(source);
                ASSERT_TRUE(filled.Fill(mask, values) && inverted.Invert(mask));
                EXPECT_TRUE(Matches(filled, [&](int x, int y, int c) {
                    return mask >> c & 1 ? Encoded(type, values[c]) : Get(source, x, y, c);
                }));
                const auto opposite = [&](int x, int y, int c) {
                    return mask >> c & 1 ? White(type) - Get(source, x, y, c)
                                         : Get(source, x, y, c);
                };
                EXPECT_TRUE(Matches(inverted, opposite, type == Float16 ? 0x1p-12 : 1e-7));
                ASSERT_TRUE(filled.Clear());
                EXPECT_TRUE(
                    Matches(filled, [&](int, int, int c) { return (c == 3) * White(type); }));
            }
}

TEST_P(FastValues, ClampGivesEachChannelItsRange)
{
    const std::array<Fast::SRange, 4> ranges{{{0.25, 0.75}, {-1, 0.5}, {0.625, 2}, {0.125, 0.875}}};
    for (const Type type : kTypes) {
        Fast source = Noise(Shape(19, 2, type, false, Order::BRAG));
        if (White(type) == 1)
            Set(source, 1, 1, 0, NAN);
        const auto frame = source.ClampCopy(ranges);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(Matches(*frame, [&](int x, int y, int c) {
            return std::fmin(std::fmax(Get(source, x, y, c), Encoded(type, ranges[c].minimum)),
                             Encoded(type, ranges[c].maximum));
        }));
        EXPECT_FALSE(SamePicture(source, *frame));
        EXPECT_EQ(source.ClampCopy({})->GetPlane(0) == source.GetPlane(0), White(type) > 1);
    }
    EXPECT_FALSE(Noise(Shape(4, 4, UInt8, true)).Clamp(ranges));
}

TEST_P(FastValues, PowersKeepTheSign)
{
    const std::array<float, 4> exponents{2.2f, 0.45f, 0, -1};
    Fast source = Noise(Shape(33, 3, Float32, false, Order::ARGB));
    for (int i = 0; i < 33 * 4; ++i)
        for (int y = 0; y < 3; ++y)
            Set(source, i / 4, y, i % 4, (Get(source, i / 4, y, i % 4) + 0.2) * (y - 1.25));
    Set(source, 0, 0, 0, 0);
    Fast frame = CopyOf(source);
    ASSERT_TRUE(frame.ApplyChannelVector(exponents));
    const auto power = [&](int x, int y, int c) {
        return std::copysign(std::pow(std::abs(Get(source, x, y, c)), exponents[c]),
                             Get(source, x, y, c));
    };
    EXPECT_TRUE(Matches(frame, power, 1e-4));
    EXPECT_FALSE(Noise(Shape(4, 4, UInt8)).ApplyChannelVector(exponents));
}

TEST_P(FastValues, TheRangeLeavesOutPaddingAndNaN)
{
    for (const Type type : {Float16, Float32})
        for (const uint32_t width : {1, 8, 13}) {
            Fast frame = Noise(Shape(width, 3, type, false, Order::GBAR));
            for (int y = 0; y < 3; ++y) // huge numbers in place of the NaNs
                std::memset(frame.GetRow(0, y) + frame.GetShape().GetRowBytes(), y ? 0x7B : 0xFB,
                            frame.GetShape().GetRowStride() - frame.GetShape().GetRowBytes());
            for (int c = 0; c < 3; ++c) {
                Set(frame, width - 1, 0, c, 2 + c);
                Set(frame, width / 2, 1, c, -1 - c);
                Set(frame, width - 1, 2, c, NAN);
            }
            std::array<Fast::SRange, 3> ranges;
            ASSERT_TRUE(frame.GetChannelRange(ranges));
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(ranges[c].minimum, -1 - c);
                EXPECT_EQ(ranges[c].maximum, 2 + c);
            }
        }
}

TEST_P(FastValues, ARecordedListDoesWhatTheOperationsDo)
{
    std::array<Fast::SRange, 3> direct, replayed;
    const auto operate = [&](Fast& frame) {
        return frame.Invert(5) && frame.ApplyChannelWeights({0.2, 0.7, 0.4}) &&
               frame.Fill(2, {0, 0.5}) &&
               frame.ConvertFormat(Float16, Layout::RGBA, Order::ABGR, false) &&
               frame.GetChannelRange(direct) && frame.ChangeDataType(UInt10);
    };
    const Fast source = Noise(Shape(21, 4, UInt8));
    Fast recorder = source, expected = CopyOf(source), statistics;
    recorder.SetRecipeState(true, {});
    ASSERT_TRUE(operate(recorder));
    EXPECT_FALSE(recorder.SetPlanar(true));
    EXPECT_TRUE(SamePicture(source, expected));

    ASSERT_TRUE(operate(expected));
    Fast frame = Poisoned(recorder.GetShape());
    EXPECT_FALSE(frame.ApplyRecipeList(source, recorder.GetRecipes()));
    ASSERT_TRUE(frame.ApplyRecipeList(source, recorder.GetRecipes(), &statistics));
    EXPECT_TRUE(SamePicture(frame, expected));
    ASSERT_TRUE(statistics.GetChannelRange(replayed, true));
    EXPECT_EQ(std::memcmp(&direct, &replayed, sizeof direct), 0);
}

TEST_P(FastValues, RowsAreExtractedDuplicatedAndGivenAConstantFourth)
{
    for (const Type type : kTypeOfEachSize) {
        const Fast pixels = Noise(Shape(48, 1, type));
        Fast planes = Poisoned(Shape(48, 1, type, true)), twins = Poisoned(Shape(48, 2, type));
        const uint32_t count = pixels.GetShape().GetRowVectors();
        for (int c = 0; c < 4; ++c)
            BuildExtractChannel(type, c).Run(planes.GetRow(c, 0), pixels.GetRow(0, 0), count);
        EXPECT_TRUE(SamePicture(planes, pixels));

        Fast joined = Poisoned(pixels.GetShape());
        BuildInterleavePlanes(type, true)
            .Run(joined.GetRow(0, 0), planes.GetPlaneData().data(), count / 4);
        BuildRowDuplicate().Run(std::array{twins.GetRow(0, 0), twins.GetRow(0, 1)}.data(),
                                joined.GetRow(0, 0), count);
        EXPECT_TRUE(Matches(twins, [&](int x, int, int c) {
            return Get(pixels, c == 3 ? x % (16 / GetBytesPerSample(type)) : x, 0, c);
        }));
    }
}

IN_EVERY_BUILD(FastValues);

TEST(FastChain, RunsSixteenStepsBetweenBuffersThatFit)
{
    const Fast source = Noise(Shape(5, 8, UInt8)), line = Noise(Shape(5, 1, UInt8), 2);
    const FastRecipe invert = BuildInvert(UInt8, RepeatSamples(UInt8, {255, 255, 255, 255}));
    Fast target = Poisoned(source.GetShape());
    for (const size_t steps : {17, 16}) {
        Fast::CRowPipeline chain(target, source);
        EXPECT_EQ(chain.AddSteps(std::vector(steps, invert)), steps == 16);
        EXPECT_EQ(chain.Run(true), steps == 16);
        EXPECT_TRUE(Matches(target, [&](int x, int y, int c) {
            return steps == 16 ? Get(source, x, 7 - y, c) : 255;
        }));
    }

    Fast::CRowPipeline fromLine(target, source);
    fromLine.SetFourthBuffer(line);
    fromLine.AddStep(Row::TempA, Row::Fourth, {});
    fromLine.AddStep(Row::TempB, Row::TempA, invert);
    fromLine.AddStep(Row::Destination, Row::TempB, {});
    ASSERT_TRUE(fromLine.Run());
    EXPECT_TRUE(Matches(target, [&](int x, int, int c) { return 255 - Get(line, x, 0, c); }));

    EXPECT_FALSE(Fast::CRowPipeline(target, line).IsValid());
    EXPECT_FALSE(Fast::CRowPipeline(target, Noise(Shape(5, 8, UInt8, true))).IsValid());
    EXPECT_FALSE(Fast::CRowPipeline(target, source, &line).IsValid());
}

TEST(FastBuffer, IsLaidOutWithinItsLimits)
{
    const std::pair<SFastShape, uint32_t> strides[] = {
        {Shape(16, 1, UInt8), 64},
        {Shape(65, 1, UInt8, true), 128},
        {Shape(1, 1, Float32), 128},
        {Shape(1048574, 2048, Float32), 1 << 24},
        {Shape(1048574, 2049, Float32), 0},
        {Shape(1048575, 1, UInt8), 0},
        {Shape(1, 0, UInt8), 0},
        {Shape(1, 1, Type(12)), 0},
        {Shape(1, 1, UInt8, true, Order::RGB), 0},
        {{1, 1, false, UInt8, Layout::RGB, Order::RGB}, 0}};
    for (const auto& [shape, stride] : strides) {
        Fast frame;
        EXPECT_EQ(frame.Create(shape), stride != 0);
        EXPECT_EQ(frame.GetShape().GetRowStride(), stride);
    }
}

TEST(FastBuffer, KeepsItsContentAndAttributesWhenMemoryRunsOut)
{
    Fast frame = Noise({9, 4, true, UInt8, Layout::Raw, Order::R});
    const Fast before = CopyOf(frame), sharer = frame;
    ASSERT_TRUE(frame.SetBayerPattern(BayerPattern::GRBG));
    {
        const OutOfMemory noMemory;
        EXPECT_FALSE(frame.MakeUnique() || frame.ChangeDataType(Float32) ||
                     frame.SetPlanar(false) || frame.Recreate(Shape(2, 2, UInt8), true) ||
                     frame.ResizeCanvas(20, 20) || frame.Clone(Fast::CloneMode::CopyPlanes));
    }
    EXPECT_EQ(frame.GetShape(), before.GetShape());
    const auto old = frame.Recreate(frame.GetShape().WithSize(3, 3), true);
    ASSERT_TRUE(old);
    EXPECT_TRUE(SamePicture(*old, before));
    EXPECT_EQ(frame.GetBayerPattern(), BayerPattern::GRBG);
    ASSERT_TRUE(frame.Create(Shape(2, 2, UInt8)));
    EXPECT_EQ(frame.GetBayerPattern(), BayerPattern::None);
    EXPECT_FALSE(frame.SetBayerPattern(BayerPattern::GRBG));
}
