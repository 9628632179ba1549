#include "platform/pixels/ExactFloats.h"

#include "platform/core/AllocationFailures.h"
#include "platform/core/Bands.h"
#include "platform/pixels/Layouts.h"
#include "platform/pixels/Libav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace Pixwell {
namespace {

/// R, G, B, A, or Y', Cb, Cr, A, each from 0 to 1 (Cb and Cr from -0.5 to 0.5).
using Quad = std::array<float, 4>;

constexpr PWPixelFormat kFloatRgbFormats[] = {kPWFormat_BGRA_32f, kPWFormat_BGRX_32f,
                                              kPWFormat_RGBA_32f};

template <int kBits>
constexpr float kMost = float((1u << kBits) - 1);

/// A sample of full range.
template <int kBits>
float Full(uint32_t sample)
{
    return float(sample) / kMost<kBits>;
}

/// Luma and chroma of video range.
template <int kBits>
float Luma(uint32_t sample)
{
    constexpr float step = float(1u << (kBits - 8));
    return (float(sample) - 16 * step) / (219 * step);
}

template <int kBits>
float Chroma(uint32_t sample)
{
    constexpr float step = float(1u << (kBits - 8));
    return (float(sample) - 128 * step) / (224 * step);
}

/// R' = Y' + 2 (1 - Kr) Cr, B' = Y' + 2 (1 - Kb) Cb, and G' from Y' = Kr R' + Kg G' + Kb B'.
struct Matrix
{
    explicit constexpr Matrix(double kr, double kb)
        : crToRed(float(2 * (1 - kr))), cbToBlue(float(2 * (1 - kb))),
          cbToGreen(float(2 * kb * (1 - kb) / (1 - kr - kb))),
          crToGreen(float(2 * kr * (1 - kr) / (1 - kr - kb)))
    {}

    Quad ToRgb(const Quad& yuv) const
    {
        const auto [y, cb, cr, alpha] = yuv;
        return {y + crToRed * cr, y - cbToGreen * cb - crToGreen * cr, y + cbToBlue * cb, alpha};
    }

    float crToRed, cbToBlue, cbToGreen, crToGreen;
};

constexpr Matrix kBt601(0.299, 0.114);
constexpr Matrix kBt709(0.2126, 0.0722);

/// R, G, B, A of a row of float RGB.
Quad ReadFloats(const uint8_t* row, size_t x, PWPixelFormat format)
{
    const bool redFirst = format == kPWFormat_RGBA_32f;
    const float alpha = format & kPWOpaque ? 1.0f : Load<float>(row, 4 * x + 3);
    return {Load<float>(row, 4 * x + (redFirst ? 0 : 2)), Load<float>(row, 4 * x + 1),
            Load<float>(row, 4 * x + (redFirst ? 2 : 0)), alpha};
}

/// Reads the rows of one picture; keeps the planes of a row that unpacks through them.
class RowReader
{
public:
    explicit RowReader(const Picture& picture) : mPicture(picture)
    {
        const auto width = size_t(picture.width);
        if (Base() == kPWFormat_V210_10u) {
            // The unpacker stores eight samples at a time.
            for (auto& plane : mPlanes)
                plane.resize(width + 16);
        }
        if (Base() == kPWFormat_YUV420_Frame_8u || Base() == kPWFormat_YUV420_Fields_8u)
            PW_GetPlanarBuffers(picture.firstRow, picture.format, picture.width, picture.height,
                                mPlanar, mPlanarStrides);
    }

    void Read(int32_t y, std::span<Quad> out)
    {
        const uint8_t* row = mPlanar[0] ? nullptr : mPicture.Row(y);
        switch (Base()) {
        case kPWFormat_BGRA_8u:
        case kPWFormat_BGRX_8u:
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = {Full<8>(row[4 * x + 2]), Full<8>(row[4 * x + 1]), Full<8>(row[4 * x]),
                          Alpha(Full<8>(row[4 * x + 3]))};
            break;
        case kPWFormat_ARGB_8u:
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = {Full<8>(row[4 * x + 1]), Full<8>(row[4 * x + 2]), Full<8>(row[4 * x + 3]),
                          Full<8>(row[4 * x])};
            break;
        case kPWFormat_RGB_10u:
            for (size_t x = 0; x < out.size(); ++x) {
                const auto word = Load<uint32_t>(row, x);
                out[x] = {Full<10>(word >> 22), Full<10>(word >> 12 & kTenBits),
                          Full<10>(word >> 2 & kTenBits), 1};
            }
            break;
        case kPWFormat_BGRA_32f:
        case kPWFormat_BGRX_32f:
        case kPWFormat_RGBA_32f:
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = ReadFloats(row, x, Base());
            break;
        case kPWFormat_VUYA_8u:
        case kPWFormat_VUYX_8u:
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = {Luma<8>(row[4 * x + 2]), Chroma<8>(row[4 * x + 1]), Chroma<8>(row[4 * x]),
                          Alpha(Full<8>(row[4 * x + 3]))};
            break;
        case kPWFormat_VUYA_32f:
            for (size_t x = 0; x < out.size(); ++x)
                out[x] = {Load<float>(row, 4 * x + 2), Load<float>(row, 4 * x + 1),
                          Load<float>(row, 4 * x), Load<float>(row, 4 * x + 3)};
            break;
        case kPWFormat_YUYV_8u:
            ReadPairs<0>(row, out);
            break;
        case kPWFormat_UYVY_8u:
            ReadPairs<1>(row, out);
            break;
        case kPWFormat_V210_10u:
            ReadV210(row, out);
            break;
        default:
            ReadPlanes(y, out);
            break;
        }
    }

private:
    PWPixelFormat Base() const { return mPicture.format & ~kPW709; }

    /// The alpha of a format that has it, else 1.
    float Alpha(float alpha) const { return (mPicture.format & kPWOpaque) ? 1.0f : alpha; }

    /// Luma at byte `kLuma` of each pixel's two, chroma at the other; U before V.
    template <size_t kLuma>
    static void ReadPairs(const uint8_t* row, std::span<Quad> out)
    {
        constexpr size_t kChroma = 1 - kLuma;
        for (size_t x = 0; x < out.size(); ++x) {
            const size_t pair = 4 * (x / 2);
            out[x] = {Luma<8>(row[2 * x + kLuma]), Chroma<8>(row[pair + kChroma]),
                      Chroma<8>(row[pair + kChroma + 2]), 1};
        }
    }

    void ReadV210(const uint8_t* row, std::span<Quad> out)
    {
        V210Row::Unpack(row,
                        {reinterpret_cast<uint8_t*>(mPlanes[0].data()),
                         reinterpret_cast<uint8_t*>(mPlanes[1].data()),
                         reinterpret_cast<uint8_t*>(mPlanes[2].data()), nullptr},
                        out.size());
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = {Luma<10>(mPlanes[0][x]), Chroma<10>(mPlanes[1][x / 2]),
                      Chroma<10>(mPlanes[2][x / 2]), 1};
    }

    void ReadPlanes(int32_t y, std::span<Quad> out)
    {
        // Each field has chroma rows of its own, which alternate as its luma rows do.
        const bool fields = Base() == kPWFormat_YUV420_Fields_8u;
        // The last row of the bottom field of 4 n + 2 rows has none of its own: it takes the
        // field's last.
        const int32_t chromaRows = AV_CEIL_RSHIFT(mPicture.height, 1);
        int32_t chromaRow = fields ? y / 4 * 2 + y % 2 : y / 2;
        if (chromaRow >= chromaRows)
            chromaRow = std::max(chromaRow - 2, 0);
        const uint8_t* luma = mPlanar[0] + y * mPlanarStrides[0];
        const uint8_t* u = mPlanar[1] + chromaRow * mPlanarStrides[1];
        const uint8_t* v = mPlanar[2] + chromaRow * mPlanarStrides[2];
        for (size_t x = 0; x < out.size(); ++x)
            out[x] = {Luma<8>(luma[x]), Chroma<8>(u[x / 2]), Chroma<8>(v[x / 2]), 1};
    }

    const Picture& mPicture;
    std::array<std::vector<uint16_t>, 3> mPlanes;
    uint8_t* mPlanar[3] = {};
    ptrdiff_t mPlanarStrides[3] = {};
};

void WriteRow(std::span<const Quad> rgba, const Picture& to, int32_t y)
{
    uint8_t* row = to.Row(y);
    const bool redFirst = to.format == kPWFormat_RGBA_32f;
    const bool opaque = to.format & kPWOpaque;
    for (size_t x = 0; x < rgba.size(); ++x) {
        const auto [red, green, blue, alpha] = rgba[x];
        Store(row, 4 * x, redFirst ? red : blue);
        Store(row, 4 * x + 1, green);
        Store(row, 4 * x + 2, redFirst ? blue : red);
        Store(row, 4 * x + 3, opaque ? 1.0f : alpha);
    }
}

uint8_t NearestByte(float value)
{
    // In this order a NaN becomes 0.
    return uint8_t(std::min(255.0f, std::max(0.0f, value * 255)) + 0.5f);
}

} // namespace

bool HasExactFloats(const AVFrame& planes, PWPixelFormat to)
{
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(planes.format));
    if (!layout || (layout->nb_components != 3 && layout->nb_components != 4) ||
        (layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                          AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER)) ||
        !(layout->flags & AV_PIX_FMT_FLAG_PLANAR))
        return false;
    const int depth = layout->comp[0].depth;
    if (depth < 8 || depth > 16)
        return false;
    for (int channel = 0; channel < layout->nb_components; ++channel) {
        const AVComponentDescriptor& component = layout->comp[channel];
        if (component.plane != channel || component.depth != depth ||
            component.step != (depth > 8 ? 2 : 1) || component.shift != 0 || component.offset != 0)
            return false;
    }
    return std::ranges::find(kFloatRgbFormats, to) != std::end(kFloatRgbFormats);
}

namespace {

/// Kr and Kb of each matrix that a picture may name.
Matrix MatrixFor(YuvMatrix matrix)
{
    switch (matrix) {
    case YuvMatrix::BT709:
        return kBt709;
    case YuvMatrix::FCC:
        return Matrix(0.30, 0.11);
    case YuvMatrix::SMPTE240M:
        return Matrix(0.212, 0.087);
    case YuvMatrix::BT2020:
        return Matrix(0.2627, 0.0593);
    case YuvMatrix::BT601:
        break;
    }
    return kBt601;
}

/// Y' = (v - offset) * scale, Cb and Cr = (v - centre) * scale: video range as above, full range
/// as v / (2^n - 1) and (v - 2^(n-1)) / (2^n - 1).
struct Levels
{
    Levels(int bits, bool fullRange)
    {
        const double most = double((1u << bits) - 1);
        const double step = double(1u << (bits - 8));
        lumaOffset = fullRange ? 0 : float(16 * step);
        lumaScale = float(fullRange ? 1 / most : 1 / (219 * step));
        chromaCentre = float(1u << (bits - 1));
        chromaScale = float(fullRange ? 1 / most : 1 / (224 * step));
        alphaScale = float(1 / most);
    }

    float lumaOffset, lumaScale, chromaCentre, chromaScale, alphaScale;
};

/// Rows of a decoded picture converted at once on one thread.
constexpr int32_t kPlaneBandRows = 64;

/// The scaler's bicubic kernel (B = 0, C = 0.6) at a distance of `d` samples.
double Bicubic(double d)
{
    return d < 1 ? (1.4 * d - 2.4) * d * d + 1 : d < 2 ? ((-0.6 * d + 3) * d - 4.8) * d + 2.4 : 0;
}

/// How each of `to` samples is taken from four of `from`, as the scaler interpolates chroma up to
/// the size of luma: its bicubic filter, each chroma sample centred on the luma samples that it
/// covers, or the first at `site` samples of luma where that is given (and each next one as many
/// further on as it covers). Where the sizes are the same, each sample is its own.
struct Taps
{
    static constexpr size_t kCount = 4;

    Taps(int32_t from, int32_t to, std::optional<double> site = std::nullopt)
        : samples(size_t(to) * kCount), weights(size_t(to) * kCount)
    {
        const double step = double(from) / double(to);
        for (int32_t i = 0; i < to; ++i) {
            // The scaler moves the whole grid by the site's distance from the middle, in samples
            // of chroma of two rows each, whatever the ratio of the sizes (a field of an odd
            // number of rows has a little more than half as many rows of chroma).
            const double at = (i + 0.5) * step - 0.5 - (site ? (*site - 0.5) / 2 : 0.0);
            const auto first = int32_t(std::floor(at)) - 1;
            double kept[kCount];
            double sum = 0;
            for (size_t k = 0; k < kCount; ++k) {
                const int32_t sample = first + int32_t(k);
                const double distance = std::abs(at - sample);
                samples[size_t(i) * kCount + k] = std::clamp(sample, 0, from - 1);
                // A tap before the first sample is taken as that sample, as one after the last
                // is as the last, except that the scaler leaves out one that lies more than one
                // and a half samples away, and the others make up its weight.
                kept[k] = sample < 0 && distance > 1.5 ? 0 : Bicubic(distance);
                sum += kept[k];
            }
            for (size_t k = 0; k < kCount; ++k) {
                const int32_t sample = first + int32_t(k);
                weights[size_t(i) * kCount + k] =
                    from == to ? float(sample == i) : float(kept[k] / sum);
            }
        }
    }

    /// Each of `to` samples takes the one of `from` that covers it, of `shift` fewer bits.
    static Taps Nearest(int32_t to, int shift)
    {
        Taps taps(1, to);
        for (int32_t i = 0; i < to; ++i) {
            std::fill_n(&taps.samples[size_t(i) * kCount], kCount, i >> shift);
            std::fill_n(&taps.weights[size_t(i) * kCount], kCount, 0.0f);
            taps.weights[size_t(i) * kCount] = 1;
        }
        return taps;
    }

    std::vector<int32_t> samples;
    std::vector<float> weights;
};

/// Rows of one chroma plane taken up to the width of luma by `columns`, as the scaler's first
/// pass does: its sums are held below 2^15 steps of the range of a sample of up to 14 bits
/// (2^19 of one of 16), and above that bound the filter's overshoot at an edge is lost. Holds the
/// last rows that it made, as many as one picture's rows of luma take at once, of either field.
template <typename Sample>
class WideChroma
{
public:
    WideChroma(const AVFrame& planes, int plane, const Taps& columns, int bits, bool bounded)
        : mPlanes(planes), mPlane(plane), mColumns(columns),
          mWidth(columns.samples.size() / Taps::kCount), mRows(kHeld * mWidth),
          mBound(bounded ? std::ldexp(float(bits > 14 ? (1 << 19) - 1 : (1 << 15) - 1),
                                      bits - (bits > 14 ? 19 : 15))
                         : std::numeric_limits<float>::infinity())
    {
        std::fill_n(mHeld, kHeld, -1);
    }

    const float* Row(int32_t row)
    {
        const size_t slot = size_t(row) % kHeld;
        float* out = &mRows[slot * mWidth];
        if (mHeld[slot] == row)
            return out;
        mHeld[slot] = row;
        const auto* from = reinterpret_cast<const Sample*>(Libav::Row(mPlanes, mPlane, row));
        const int32_t* taken = mColumns.samples.data();
        const float* weight = mColumns.weights.data();
        for (size_t x = 0; x < mWidth; ++x, taken += Taps::kCount, weight += Taps::kCount) {
            const float sum = weight[0] * float(from[taken[0]]) +
                              weight[1] * float(from[taken[1]]) +
                              weight[2] * float(from[taken[2]]) + weight[3] * float(from[taken[3]]);
            out[x] = std::min(sum, mBound);
        }
        return out;
    }

private:
    static constexpr size_t kHeld = 2 * Taps::kCount;

    const AVFrame& mPlanes;
    const int mPlane;
    const Taps& mColumns;
    const size_t mWidth;
    std::vector<float> mRows;
    int32_t mHeld[kHeld];
    const float mBound;
};

template <typename Sample>
void ConvertPlaneRows(const AVFrame& planes, const AVPixFmtDescriptor& layout, const Matrix& matrix,
                      const Levels& levels, bool likeScaler, const Picture& to)
{
    const bool hasAlpha = layout.nb_components == 4 && !(to.format & kPWOpaque);
    const bool redFirst = to.format == kPWFormat_RGBA_32f;
    // A decoded picture's chroma is interpolated as the scaler does, and its RGB held within 0
    // and 1 as the scaler's is; a still's takes the chroma samples that cover each pixel.
    // The rows of chroma of an interlaced 4:2:0 picture belong to its two fields in turn, and
    // each field's are interpolated among themselves, as ffmpeg's scale filter converts each field
    // alone. Of 8-bit planes (yuv420p) it sites the top field's chroma a quarter of a row of its
    // luma above the middle of the two rows that it covers, and the bottom field's a quarter
    // below, as they lie in the picture; of any other 4:2:0, in their middle.
    // The scaler takes each field to have half as many rows of chroma as of luma, rounded up; of a
    // picture of 4 n + 2 rows the bottom field has one fewer, and its last is taken again.
    const bool fields = likeScaler && planes.interlaced_frame && layout.log2_chroma_h == 1 &&
                        planes.height % 2 == 0 && planes.height >= 4;
    const bool sited = fields && planes.format == AV_PIX_FMT_YUV420P;
    const int32_t chromaWidth = AV_CEIL_RSHIFT(to.width, layout.log2_chroma_w);
    const int32_t chromaHeight = AV_CEIL_RSHIFT(to.height, layout.log2_chroma_h);
    const int32_t fieldChroma = AV_CEIL_RSHIFT(to.height / 2, 1);
    const Taps columns =
        likeScaler ? Taps(chromaWidth, to.width) : Taps::Nearest(to.width, layout.log2_chroma_w);
    const Taps rows = !likeScaler ? Taps::Nearest(to.height, layout.log2_chroma_h)
                      : sited     ? Taps(fieldChroma, to.height / 2, 0.25)
                      : fields    ? Taps(fieldChroma, to.height / 2)
                                  : Taps(chromaHeight, to.height);
    const Taps bottomRows = sited    ? Taps(fieldChroma, to.height / 2, 0.75)
                            : fields ? Taps(fieldChroma, to.height / 2)
                                     : Taps(0, 0);
    const int bits = layout.comp[0].depth;
    const float least = likeScaler ? 0.0f : -std::numeric_limits<float>::infinity();
    const float most = likeScaler ? 1.0f : std::numeric_limits<float>::infinity();
    const size_t width = size_t(to.width);
    // Bands of rows at once, each with chroma rows of its own.
    vodurav::threads::ForEachBand(to.height, kPlaneBandRows, [&](int32_t firstRow, int32_t endRow) {
        WideChroma<Sample> chroma[2] = {{planes, 1, columns, bits, likeScaler},
                                        {planes, 2, columns, bits, likeScaler}};
        for (int32_t y = firstRow; y < endRow; ++y) {
            const int32_t field = fields ? y % 2 : 0;
            const Taps& taps = field == 1 ? bottomRows : rows;
            const size_t row = size_t(fields ? y / 2 : y) * Taps::kCount;
            const float* weight = &taps.weights[row];
            const float* u[Taps::kCount];
            const float* v[Taps::kCount];
            for (size_t k = 0; k < Taps::kCount; ++k) {
                int32_t chromaRow =
                    fields ? 2 * taps.samples[row + k] + field : taps.samples[row + k];
                if (chromaRow >= chromaHeight)
                    chromaRow -= 2;
                u[k] = chroma[0].Row(chromaRow);
                v[k] = chroma[1].Row(chromaRow);
            }
            const auto* luma = reinterpret_cast<const Sample*>(Libav::Row(planes, 0, y));
            const auto* a =
                hasAlpha ? reinterpret_cast<const Sample*>(Libav::Row(planes, 3, y)) : nullptr;
            auto* out = reinterpret_cast<float*>(to.Row(y));
            for (size_t x = 0; x < width; ++x) {
                const float uValue = weight[0] * u[0][x] + weight[1] * u[1][x] +
                                     weight[2] * u[2][x] + weight[3] * u[3][x];
                const float vValue = weight[0] * v[0][x] + weight[1] * v[1][x] +
                                     weight[2] * v[2][x] + weight[3] * v[3][x];
                const float lumaValue = (float(luma[x]) - levels.lumaOffset) * levels.lumaScale;
                const float cb = (uValue - levels.chromaCentre) * levels.chromaScale;
                const float cr = (vValue - levels.chromaCentre) * levels.chromaScale;
                const float red = std::clamp(lumaValue + matrix.crToRed * cr, least, most);
                const float green = std::clamp(
                    lumaValue - matrix.cbToGreen * cb - matrix.crToGreen * cr, least, most);
                const float blue = std::clamp(lumaValue + matrix.cbToBlue * cb, least, most);
                out[4 * x] = redFirst ? red : blue;
                out[4 * x + 1] = green;
                out[4 * x + 2] = redFirst ? blue : red;
                out[4 * x + 3] = a ? float(a[x]) * levels.alphaScale : 1.0f;
            }
        }
    });
}

bool ConvertPlanes(const AVFrame& planes, YuvMatrix matrix, bool fullRange, bool likeScaler,
                   const Picture& to)
{
    const AVPixFmtDescriptor& layout = Libav::Describe(planes.format);
    const int bits = layout.comp[0].depth;
    const Levels levels(bits, fullRange);
    try {
        if (bits > 8)
            ConvertPlaneRows<uint16_t>(planes, layout, MatrixFor(matrix), levels, likeScaler, to);
        else
            ConvertPlaneRows<uint8_t>(planes, layout, MatrixFor(matrix), levels, likeScaler, to);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

bool ConvertPlanesToExactFloats(const AVFrame& planes, YuvMatrix matrix, bool fullRange,
                                const Picture& to)
{
    return ConvertPlanes(planes, matrix, fullRange, true, to);
}

bool ConvertPlanesToExactFloats(const AVFrame& planes, bool is709, const Picture& to)
{
    return ConvertPlanes(planes, is709 ? YuvMatrix::BT709 : YuvMatrix::BT601, false, false, to);
}

bool HasNearestBytes(PWPixelFormat from, PWPixelFormat to)
{
    return std::ranges::find(kFloatRgbFormats, from) != std::end(kFloatRgbFormats) &&
           (to == kPWFormat_BGRA_8u || to == kPWFormat_BGRX_8u || to == kPWFormat_ARGB_8u);
}

void ConvertToNearestBytes(const Picture& from, const Picture& to)
{
    const bool alphaFirst = to.format == kPWFormat_ARGB_8u;
    const bool opaque = to.format & kPWOpaque;
    for (int32_t y = 0; y < to.height; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (size_t x = 0; x < size_t(to.width); ++x, out += 4) {
            const auto [red, green, blue, alpha] = ReadFloats(in, x, from.format);
            const uint8_t bytes[] = {NearestByte(blue), NearestByte(green), NearestByte(red),
                                     opaque ? uint8_t(255) : NearestByte(alpha)};
            for (size_t i = 0; i < 4; ++i)
                out[alphaFirst ? 3 - i : i] = bytes[i];
        }
    }
}

bool HasExactFloats(PWPixelFormat from, PWPixelFormat to)
{
    return std::ranges::find(kFloatRgbFormats, to) != std::end(kFloatRgbFormats) &&
           FindLayout(from) != nullptr;
}

bool ConvertToExactFloats(const Picture& from, const Picture& to)
{
    const Matrix* matrix =
        from.format & kPWYUV ? (from.format & kPW709 ? &kBt709 : &kBt601) : nullptr;
    // Each row is read by itself, 4:2:0's from the chroma rows that it covers: bands of rows
    // convert at once, each with a reader of its own.
    try {
        vodurav::threads::ForEachBand(to.height, kPlaneBandRows, [&](int32_t first, int32_t end) {
            RowReader reader(from);
            std::vector<Quad> row(size_t(to.width));
            for (int32_t y = first; y < end; ++y) {
                reader.Read(y, row);
                if (matrix)
                    for (Quad& pixel : row)
                        pixel = matrix->ToRgb(pixel);
                WriteRow(row, to, y);
            }
        });
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    return true;
}

} // namespace Pixwell
