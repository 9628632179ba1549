// Conversions and per-pixel access of 1080p frames, on one thread.
#include "bench/support/Compare.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

#include <libyuv.h>

using Frame = Kestrine::CUlComplexFrameBuffer;
using Format = Kestrine::SFrameBufferFormat;
using enum SamplePrecision;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr Format kFloats{PixelType::RGBA, Float32};
constexpr Format kBgra8{PixelType::RGBA, Int8, ChannelOrder::BGR};

// Every line gets the same row of floats, which `WritePixels` stores in whatever format was asked
// for. The values run from 0 to 1 in steps of 0.001: index 28 gives 1036 % 1001 = 35, so 0.035.
std::unique_ptr<Frame> MakeFrame(const Format& format)
{
    std::vector<float> row(kWidth * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<float>(i * 37 % 1001) / 1000;
    auto frame = Frame::Create(kWidth, kHeight, format);
    for (uint32_t y = 0; y < kHeight; ++y)
        frame->WritePixels(y, 0, kWidth, row.data());
    return frame;
}

// The two frames differ only in channel order, so the stride of the first serves for both. The
// peer's type is taken from one libyuv function; another fits if its signature is the same.
Bench::Times ExchangeRedAndBlue(PixelType type, decltype(&libyuv::ARGBToABGR) peer)
{
    const auto from = MakeFrame({type, Int8, ChannelOrder::RGB});
    const auto to = MakeFrame({type, Int8, ChannelOrder::BGR});
    const int stride = static_cast<int>(from->GetLineStride());
    return Bench::Race(
        [&] { from->ConvertInto(*to); },
        [&] { peer(from->GetConstData(), stride, to->GetData(), stride, kWidth, kHeight); });
}

// A yardstick for work without a direct peer: copying a float RGBA frame, 1920 * 1080 * 16 =
// 33177600 bytes, whatever formats `ours` handles.
Bench::Times AgainstFloatCopy(const std::function<void()>& ours)
{
    const auto from = MakeFrame(kFloats), to = MakeFrame(kFloats);
    return Bench::Race(
        ours, [&] { std::memcpy(to->GetData(), from->GetConstData(), from->GetImageSize()); });
}

Bench::Times Convert(const Format& fromFormat, const Format& toFormat)
{
    const auto from = MakeFrame(fromFormat), to = MakeFrame(toFormat);
    // The lambda holds references to local frames, which is sound because the race is over before
    // this function returns.
    return AgainstFloatCopy([&] { from->ConvertInto(*to); });
}

// Each line is read to floats and written back in place, so one frame is enough and every run
// starts from what the last one left.
Bench::Times ReadAndWriteRows(const Format& format)
{
    const auto frame = MakeFrame(format);
    // Room for four floats a pixel, whatever the format's own channel count.
    std::vector<float> row(kWidth * 4);
    return AgainstFloatCopy([&] {
        for (uint32_t y = 0; y < kHeight; ++y) {
            frame->ReadPixels(y, 0, kWidth, row.data());
            frame->WritePixels(y, 0, kWidth, row.data());
        }
    });
}

} // namespace

COMPARISON("Exchange red and blue, 1080p RGBA", "libyuv", 0.8)
{
    // libyuv names its 32-bit formats from the high byte of a little-endian word, but exchanging
    // the first and third bytes is the same work in either direction.
    return ExchangeRedAndBlue(PixelType::RGBA, libyuv::ARGBToABGR);
}

COMPARISON("Exchange red and blue, 1080p RGB", "libyuv", 0.8)
{
    // In libyuv, RAW is red first in memory and RGB24 blue first, which matches the two frames.
    return ExchangeRedAndBlue(PixelType::RGB, libyuv::RAWToRGB24);
}

COMPARISON("Float to 8 bits, 1080p", "memcpy of the float frame", 0.5)
{
    return Convert(kFloats, kBgra8);
}

COMPARISON("8 bits to float, 1080p", "memcpy of the float frame", 0.5)
{
    return Convert(kBgra8, kFloats);
}

COMPARISON("Read and write rows, 1080p 8-bit RGB", "memcpy of the float frame", 0)
{
    return ReadAndWriteRows({PixelType::RGB, Int8});
}

COMPARISON("Read and write rows, 1080p 16-bit RGBA", "memcpy of the float frame", 0)
{
    return ReadAndWriteRows({PixelType::RGBA, Int16});
}

COMPARISON("Read and write rows, 1080p half RGBA", "memcpy of the float frame", 0)
{
    return ReadAndWriteRows({PixelType::RGBA, Float16});
}

COMPARISON("Read and write rows, 1080p 10-bit RGB", "memcpy of the float frame", 0)
{
    return ReadAndWriteRows({PixelType::RGB, Int10});
}
