// What ffmpeg makes of a picture, in the byte layout of one of our pixel formats.
#pragma once

#include "platform/pixels/Pixwell.h"
#include "tests/support_movies/Ffmpeg.h"

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace Testing {

template <class Value>
Value ValueAt(std::string_view bytes, size_t index)
{
    Value value;
    std::memcpy(&value, bytes.substr(index * sizeof value, sizeof value).data(), sizeof value);
    return value;
}

template <class Value>
void AppendValue(std::string& bytes, Value value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// Interleaves frames of four planes of `pixels` samples; `make(plane, sample)` gives each value.
template <class Sample, class Make>
std::string Interleave(const std::string& planes, size_t pixels, std::array<int, 4> order,
                       Make make)
{
    std::string bytes;
    for (size_t i = 0; i < planes.size() / sizeof(Sample) / 4; ++i) {
        for (const int plane : order) {
            const size_t index = (i / pixels * 4 + plane) * pixels + i % pixels;
            AppendValue(bytes, make(plane, ValueAt<Sample>(planes, index)));
        }
    }
    return bytes;
}

/// All frames, top row first. `filters` run first and end with a comma; `pixels` counts those of
/// one resulting frame. YUV and RGB are related by the matrix that ffmpeg's scaler names `matrix`
/// ("bt601", "bt709", "bt2020" ...).
inline std::string ReferenceFramesByMatrix(const std::filesystem::path& path, PWPixelFormat format,
                                           size_t pixels, std::string_view matrix,
                                           const std::string& filters = "")
{
    const auto decode = [&](const char* layout, const char* codec = "rawvideo") {
        return DecodeVideo(
            path, fmt::format("-vf {0}scale=in_color_matrix={1}:out_color_matrix={1}:flags=bicubic+"
                              "accurate_rnd+full_chroma_int+full_chroma_inp,format={2} -c:v {3}",
                              filters, matrix, layout, codec));
    };
    const bool hasAlpha = (format & kPWAlphaMask) == kPWAlpha;
    const auto byte = [&](int plane, uint8_t v) -> uint8_t {
        return plane < 3 || hasAlpha ? v : 255;
    };
    switch (format & ~kPW709) {
    case kPWFormat_BGRA_8u:
    case kPWFormat_BGRX_8u:
        return decode(hasAlpha ? "bgra" : "bgr24,format=bgra");
    case kPWFormat_ARGB_8u:
        return decode("argb");
    case kPWFormat_UYVY_8u:
        return decode("yuv422p,format=uyvy422");
    case kPWFormat_YUYV_8u:
        return decode("yuv422p,format=yuyv422");
    case kPWFormat_V210_10u:
        return decode("yuv422p10le", "v210");
    case kPWFormat_RGB_10u: {
        std::string words = decode("gbrp10le", "r10k");
        for (size_t at = 0; at < words.size(); at += 4)
            std::reverse(words.begin() + at, words.begin() + at + 4);
        return words;
    }
    case kPWFormat_VUYA_8u:
    case kPWFormat_VUYX_8u:
        return Interleave<uint8_t>(decode("yuva444p"), pixels, {2, 1, 0, 3}, byte);
    case kPWFormat_VUYA_32f:
        return Interleave<uint16_t>(decode("yuva444p16le"), pixels, {2, 1, 0, 3},
                                    [](int plane, float v) {
                                        return plane == 3 ? v / 65535
                                               : plane    ? (v / 256 - 128) / 224
                                                          : (v / 256 - 16) / 219;
                                    });
    case kPWFormat_BGRA_32f:
    case kPWFormat_BGRX_32f:
        return Interleave<uint16_t>(decode("gbrap16le"), pixels, {1, 0, 2, 3},
                                    [](int, float v) { return v / 65535; });
    default:
        return decode("yuv420p");
    }
}

/// As ReferenceFramesByMatrix, by BT.709 when `is709`, else by BT.601.
inline std::string ReferenceFrames(const std::filesystem::path& path, PWPixelFormat format,
                                   size_t pixels, bool is709, const std::string& filters = "")
{
    return ReferenceFramesByMatrix(path, format, pixels, is709 ? "bt709" : "bt601", filters);
}

/// The largest difference between two samples, in steps of 8 bits.
inline double LargestDifference(std::string_view a, std::string_view b, PWPixelFormat format)
{
    EXPECT_EQ(a.size(), b.size());
    EXPECT_FALSE(a.empty());
    double largest = 0;
    const auto compare = [&](double x, double y) {
        largest = std::abs(x - y) <= largest ? largest : std::abs(x - y);
    };
    const size_t size = std::min(a.size(), b.size());
    const PWPixelFormat depth = format & kPWFloat;
    for (size_t i = 0; i < (depth ? size / 4 : size); ++i) {
        if (depth == kPWFloat) {
            compare(255 * ValueAt<float>(a, i), 255 * ValueAt<float>(b, i));
        } else if (depth == kPW10Bit) {
            for (int shift = format & kPWYUV ? 0 : 2; shift < 30; shift += 10) {
                compare((ValueAt<uint32_t>(a, i) >> shift & 1023) / 4.0,
                        (ValueAt<uint32_t>(b, i) >> shift & 1023) / 4.0);
            }
        } else {
            compare(uint8_t(a[i]), uint8_t(b[i]));
        }
    }
    return largest;
}

/// The mean difference of two pictures' bytes, as large as can be where their sizes differ or
/// they hold nothing: small for the same picture decoded by two decoders, large for another.
inline double MeanDifference(std::string_view a, std::string_view b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t at = 0; at < a.size(); ++at)
        sum += std::abs(int(uint8_t(a[at])) - int(uint8_t(b[at])));
    return sum / double(a.size());
}

} // namespace Testing
