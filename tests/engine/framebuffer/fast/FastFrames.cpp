/*
 * Gives the tests a plain way to reach one sample of a fast frame buffer, whatever its type,
 * storage, lane order and orientation. Get and Set go through WithSample, which picks the C++
 * type, and Address, which turns a place in the picture into a byte in memory. Noise and Matches
 * walk a frame with ForEachSample on top of these, so two frames stored differently can still be
 * compared as pictures.
 */
#include "tests/engine/framebuffer/fast/FastFrames.h"

#include <random>

namespace Testing {

namespace {

// In a packed BGRA frame 13 wide and mirrored, red at x = 0 lies in column 12, lane 2, which is
// sample 50 of the row, or byte 100 for 16 bits. Planar frames take the plane from the channel and
// ignore the pixel format.
uint8_t* Address(const Fast& frame, int x, int y, int channel)
{
    const SFastShape& s = frame.GetShape();
    const size_t column = s.mirrored ? s.width - 1 - x : x;
    const size_t sample = s.planar ? column : 4 * column + LaneOf(s.pixelFormat, channel);
    return frame.GetRow(s.planar ? channel : 0, s.bottomUp ? s.height - 1 - y : y) +
           sample * GetBytesPerSample(s.dataType);
}

/// Calls use(sample) with a reference of the frame's type.
template <class Use>
void WithSample(const Fast& frame, int x, int y, int channel, Use use)
{
    uint8_t* const at = Address(frame, x, y, channel);
    switch (frame.GetShape().dataType) {
    case Type::UInt8:
        return use(*at);
    case Type::Float32:
        return use(*reinterpret_cast<float*>(at));
    case Type::Float16:
        return use(*reinterpret_cast<_Float16*>(at));
    // The integers of 10 to 16 bits all lie in 16-bit words.
    default:
        return use(*reinterpret_cast<uint16_t*>(at));
    }
}

template <class Visit>
void ForEachSample(const Fast& frame, Visit visit)
{
    for (uint32_t y = 0; y < frame.GetHeight(); ++y)
        for (uint32_t x = 0; x < frame.GetWidth(); ++x)
            for (uint32_t c = 0; c < frame.GetShape().GetChannelCount(); ++c)
                visit(x, y, c);
}

} // namespace

// A string lists the channel held by each lane, and the search inverts it: "2013" has channel 0 in
// lane 1. The order must have a value from 1 to 24, or the index leaves the table.
int LaneOf(Order order, int channel)
{
    constexpr std::string_view kChannels[] = {"0123", "1023", "0213", "2013", "1203", "2103",
                                              "0132", "1032", "0312", "3012", "1302", "3102",
                                              "0231", "2031", "0321", "3021", "2301", "3201",
                                              "1230", "2130", "1320", "3120", "2310", "3210"};
    return static_cast<int>(kChannels[static_cast<int>(order) - 1].find(char('0' + channel)));
}

double White(Type type)
{
    // The shift turns the enum value into a bit count: 4 gives 16 bits and 65535, 10 gives 10 bits
    // and 1023.
    return type == Type::UInt8 ? 255 : type < Type::UInt16 ? 1 : (1 << (20 - int(type))) - 1;
}

SFastShape Shape(uint32_t width, uint32_t height, Type type, bool planar, Order order,
                 bool bottomUp, bool mirrored)
{
    return {width, height, planar, type, Layout::RGBA, order, bottomUp, mirrored};
}

double Get(const Fast& frame, int x, int y, int channel)
{
    double value = 0;
    WithSample(frame, x, y, channel, [&](auto& sample) { value = sample; });
    return value;
}

void Set(Fast& frame, int x, int y, int channel, double value)
{
    // The cast cuts off fractions for integers, so 254.9 is stored as 254. The value must fit the
    // type, since converting one out of range is undefined.
    WithSample(frame, x, y, channel, [&]<class T>(T& sample) { sample = static_cast<T>(value); });
}

Fast Poisoned(const SFastShape& shape)
{
    Fast frame;
    if (!frame.Create(shape) || !frame.AllocateBuffers())
        throw std::logic_error("no such frame");
    for (uint32_t plane = 0; plane < shape.GetPlaneCount(); ++plane)
        std::memset(frame.GetRow(plane, 0), 0xFF, shape.GetPlaneBytes());
    return frame;
}

Fast Noise(const SFastShape& shape, unsigned seed)
{
    Fast frame = Poisoned(shape);
    std::mt19937 random(seed);
    const double white = White(shape.dataType);
    ForEachSample(frame, [&](int x, int y, int c) {
        // Drawing slightly beyond both ends and clamping makes about 3 in 100 samples exactly
        // black and as many exactly white, so the extremes are tested too.
        const double share =
            std::clamp(std::uniform_real_distribution(-0.03, 1.03)(random), 0., 1.);
        Set(frame, x, y, c, share * white);
    });
    return frame;
}

Fast CopyOf(const Fast& frame)
{
    // Plain copies of a frame can share their planes; this one has its own.
    return *frame.Clone(Fast::CloneMode::CopyPlanes);
}

testing::AssertionResult Matches(const Fast& frame, const Formula& formula, double tolerance)
{
    // A frame without memory fails here, and the visits below then return before they touch a
    // plane.
    auto result = testing::AssertionResult(frame.IsAllocated());
    ForEachSample(frame, [&](int x, int y, int c) {
        if (!result)
            return;
        const double is = Get(frame, x, y, c), should = formula(x, y, c);
        // The first test lets equal infinities pass, whose difference is NaN. Negating <= makes a
        // NaN on one side fail, while a NaN on both sides counts as a match.
        if (is != should && !(std::abs(is - should) <= tolerance) &&
            !(std::isnan(is) && std::isnan(should)))
            result = testing::AssertionFailure()
                     << "channel " << c << " at " << x << ", " << y << " of " << frame.GetWidth()
                     << " x " << frame.GetHeight() << ", type " << int(frame.GetShape().dataType)
                     << (frame.GetShape().planar ? ", planar" : "") << ": " << is << ", not "
                     << should;
    });
    return result;
}

testing::AssertionResult SamePicture(const Fast& frame, const Fast& expected, double tolerance)
{
    if (frame.GetWidth() != expected.GetWidth() || frame.GetHeight() != expected.GetHeight())
        return testing::AssertionFailure() << frame.GetWidth() << " x " << frame.GetHeight();
    return Matches(
        frame, [&](int x, int y, int c) { return Get(expected, x, y, c); }, tolerance);
}

OutOfMemory::OutOfMemory()
{
    SetAllocationHooks([](size_t) -> void* { return nullptr; }, std::free);
}

OutOfMemory::~OutOfMemory()
{
    // This clears the hooks whoever set them, so the end of one object also ends the effect of
    // another still alive.
    SetAllocationHooks(nullptr, nullptr);
}

} // namespace Testing
