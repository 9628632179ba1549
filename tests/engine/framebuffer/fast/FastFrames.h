// Makes and reads fast frame buffers sample by sample, without any of their own operations.
#pragma once

#include "engine/framebuffer/fast/recipes/Recipes.h"
#include "tests/support/EveryBuild.h"

namespace Testing {

using Fast = CUlFastFrameBuffer;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;
using Type = CUlFastDataType;

inline constexpr Type kTypeOfEachSize[] = {Type::UInt8, Type::UInt16, Type::Float32};

/// The lane that holds a channel, for the 24 orders of four.
int LaneOf(Order order, int channel);
/// 255 for 8 bits, and so on; 1 for floats and halves.
double White(Type type);

/// RGBA. Planar shapes made from it have four planes.
SFastShape Shape(uint32_t width, uint32_t height, Type type, bool planar = false,
                 Order order = Order::RGBA, bool bottomUp = false, bool mirrored = false);

/// At a place in the picture, counted from its top left. Integer samples are their codes.
double Get(const Fast& frame, int x, int y, int channel);
void Set(Fast& frame, int x, int y, int channel, double value);

/// Every byte, the padding too, is 0xFF: the largest integer, or a NaN.
Fast Poisoned(const SFastShape& shape);
/// A poisoned frame whose samples are random, from black to white.
Fast Noise(const SFastShape& shape, unsigned seed = 1);
Fast CopyOf(const Fast& frame);

using Formula = std::function<double(int x, int y, int channel)>;
/// Names the first sample that differs.
testing::AssertionResult Matches(const Fast& frame, const Formula& formula, double tolerance = 0);
testing::AssertionResult SamePicture(const Fast& frame, const Fast& expected, double tolerance = 0);

/// Refuses all pixel memory for as long as it lives.
struct OutOfMemory
{
    OutOfMemory();
    ~OutOfMemory();
};

} // namespace Testing
