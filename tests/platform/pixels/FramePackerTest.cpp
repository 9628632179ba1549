// A decoded picture that the packer cannot convert for want of memory says so to its thread; one
// that it cannot convert for any other reason does not. Float RGB holds the decoder's own samples
// through the picture's matrix and range, its chroma interpolated as the scaler interpolates it.
#include "platform/pixels/FramePacker.h"
#include "platform/core/AllocationFailures.h"
#include "platform/pixels/Libav.h"
#include "tests/support/FailingAllocations.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using vodurav::utility::AllocationWatch;

/// An odd-sized 4:2:0 picture with a ramp in each plane.
Libav::FramePtr MakePicture(int width, int height)
{
    Libav::FramePtr frame = Libav::MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? (height + 1) / 2 : height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    uint8_t(16 + (x + 3 * y) % 200);
    }
    return frame;
}

TEST(FramePacker, AScalerThatFindsNoMemoryLeavesTheMarkOfIt)
{
    const Libav::FramePtr picture = MakePicture(203, 117);
    // 8-bit RGB goes through the scaler; float RGB of the same planes would not.
    std::vector<uint32_t> pixels(size_t(203) * 117);
    const Pixwell::Picture into{reinterpret_cast<uint8_t*>(pixels.data()),
                                ptrdiff_t(203 * sizeof(uint32_t)), kPWFormat_BGRA_8u, 203, 117};
    {
        Pixwell::FramePacker packer;
        av_max_alloc(64);
        const AllocationWatch memory;
        const bool packed = packer.Pack(*picture, into);
        av_max_alloc(INT_MAX);
        EXPECT_FALSE(packed);
        EXPECT_TRUE(memory.SawFailure());
    }
    {
        Pixwell::FramePacker packer;
        const AllocationWatch memory;
        EXPECT_TRUE(packer.Pack(*picture, into));
        EXPECT_FALSE(memory.SawFailure());
        // A picture too small for the frame fails without any allocation failing.
        const Pixwell::Picture nowhere{nullptr, 0, kPWFormat_BGRA_8u, 203, 117};
        EXPECT_FALSE(packer.Pack(*picture, nowhere));
        EXPECT_FALSE(memory.SawFailure());
    }
}

/// Packs `picture` into `format` again and again, the next allocation of any thread failing each
/// time, until none fails: the picture is either right or refused with the mark of the failure on
/// the thread that asked.
void ExpectRightOrMarked(const AVFrame& picture, PWPixelFormat format, size_t pixelBytes)
{
    const auto into = [&](std::vector<uint8_t>& pixels) {
        pixels.assign(size_t(picture.width) * size_t(picture.height) * pixelBytes, 0xA5);
        return Pixwell::Picture{pixels.data(), ptrdiff_t(picture.width * pixelBytes), format,
                                picture.width, picture.height};
    };
    std::vector<uint8_t> expected;
    Pixwell::FramePacker packer;
    ASSERT_TRUE(packer.Pack(picture, into(expected)));
    bool reachedTheEnd = false;
    for (int failing = 0; failing < 200 && !reachedTheEnd; ++failing) {
        std::vector<uint8_t> pixels;
        const Pixwell::Picture picked = into(pixels);
        const AllocationWatch memory;
        Testing::gAllocationsBeforeFailure = failing;
        const bool packed = packer.Pack(picture, picked);
        reachedTheEnd = Testing::gAllocationsBeforeFailure.exchange(-1) >= 0;
        if (packed)
            EXPECT_TRUE(pixels == expected) << "allocation " << failing;
        else
            EXPECT_TRUE(memory.SawFailure()) << "allocation " << failing;
    }
    EXPECT_TRUE(reachedTheEnd);
}

// Float RGB converts in bands on several threads: whichever allocation of any thread fails, the
// picture is either right or refused with the mark of the failure on the thread that asked.
TEST(FramePacker, FloatRgbThatFindsNoMemoryLeavesTheMarkOfIt)
{
    if (!Testing::kAllocationsCanFail)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    // Rows for several bands, and the last band shorter.
    const Libav::FramePtr picture = MakePicture(203, 157);
    ExpectRightOrMarked(*picture, kPWFormat_BGRA_32f, 4 * sizeof(float));
}

// So does the scaler's 8-bit RGB, whole and field by field, each band with a scaler of its own.
TEST(FramePacker, ScaledRgbInBandsThatFindsNoMemoryLeavesTheMarkOfIt)
{
    if (!Testing::kAllocationsCanFail)
        GTEST_SKIP() << "a sanitizer's allocator stands in for the one that fails on purpose";
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "by fields" : "whole");
        // Fields of several bands each, and the last band shorter.
        const Libav::FramePtr picture =
            MakePicture(203, 2 * Pixwell::FramePacker::kBandRows * 2 + 12);
        picture->interlaced_frame = interlaced;
        ExpectRightOrMarked(*picture, kPWFormat_BGRA_8u, 4);
    }
}

struct FloatCase
{
    AVPixelFormat planes;
    AVColorSpace matrix;
    AVColorRange range;
    PWPixelFormat into;
    double kr, kb;
    bool interlaced = false;
};

/// The sample of plane `plane` at (x, y) of the plane: a spread over the whole of n bits, beyond
/// the nominal range at both ends.
uint32_t SampleAt(int plane, int x, int y, int bits)
{
    const uint32_t most = (1u << bits) - 1;
    return uint32_t((uint64_t(x) * 7919 + uint64_t(y) * 104729 + uint64_t(plane) * 31337) *
                    2654435761u % (most + 1));
}

/// Writes `value(plane, x, y)` into every sample of each plane of `frame`.
template <typename Value>
void FillPlanes(AVFrame& frame, Value value)
{
    const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int bits = layout.comp[0].depth;
    for (int plane = 0; plane < layout.nb_components; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? AV_CEIL_RSHIFT(frame.height, layout.log2_chroma_h) : frame.height;
        const int columns =
            chroma ? AV_CEIL_RSHIFT(frame.width, layout.log2_chroma_w) : frame.width;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                uint8_t* row = frame.data[plane] + y * frame.linesize[plane];
                const uint32_t sample = value(plane, x, y);
                if (bits == 8)
                    row[x] = uint8_t(sample);
                else
                    std::memcpy(row + 2 * x, &sample, 2);
            }
    }
}

/// A picture of BT.709 with its buffers, their samples not yet written.
Libav::FramePtr MakeTagged(AVPixelFormat planes, AVColorRange range, int width, int height,
                           bool interlaced = false)
{
    Libav::FramePtr frame = Libav::MakeFrame();
    frame->format = planes;
    frame->width = width;
    frame->height = height;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = range;
    frame->interlaced_frame = interlaced;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

TEST(FramePacker, FloatRgbIsTheMatrixOfTheDecodersOwnSamples)
{
    const FloatCase cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f, 0.2126, 0.0722},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, kPWFormat_RGBA_32f, 0.299,
         0.114},
        {AV_PIX_FMT_YUV422P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, kPWFormat_BGRX_32f, 0.299, 0.114},
        {AV_PIX_FMT_YUV444P, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, kPWFormat_BGRA_32f, 0.2627,
         0.0593},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f, 0.2126,
         0.0722},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_JPEG, kPWFormat_RGBA_32f, 0.2627,
         0.0593},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, kPWFormat_BGRX_32f, 0.2627,
         0.0593},
        {AV_PIX_FMT_YUV444P10LE, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, kPWFormat_RGBA_32f, 0.299,
         0.114},
        {AV_PIX_FMT_YUV420P12LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f, 0.2627,
         0.0593},
        {AV_PIX_FMT_YUV422P12LE, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kPWFormat_BGRA_32f, 0.2126,
         0.0722},
        {AV_PIX_FMT_YUV444P12LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kPWFormat_BGRX_32f, 0.2126,
         0.0722},
        {AV_PIX_FMT_YUVA444P10LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f,
         0.2627, 0.0593},
        {AV_PIX_FMT_YUVA420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kPWFormat_RGBA_32f, 0.2126,
         0.0722},
        // The other named matrices, the depths at both ends and 4:1:1.
        {AV_PIX_FMT_YUV420P16LE, AVCOL_SPC_SMPTE240M, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f, 0.212,
         0.087},
        {AV_PIX_FMT_YUV411P, AVCOL_SPC_FCC, AVCOL_RANGE_JPEG, kPWFormat_RGBA_32f, 0.30, 0.11},
        {AV_PIX_FMT_YUVA420P9LE, AVCOL_SPC_BT2020_CL, AVCOL_RANGE_JPEG, kPWFormat_BGRA_32f, 0.2627,
         0.0593},
        {AV_PIX_FMT_YUV444P14LE, AVCOL_SPC_FCC, AVCOL_RANGE_MPEG, kPWFormat_BGRX_32f, 0.30, 0.11},
        // An interlaced 4:2:0 picture, whose fields' chroma is interpolated apart.
        {AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kPWFormat_BGRA_32f, 0.2126,
         0.0722, true},
    };
    // Odd in width and neither a multiple of a vector nor of two rows of fields.
    constexpr int kWidth = 37;
    constexpr int kHeight = 12;
    for (const FloatCase& test : cases) {
        const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(test.planes);
        const int bits = layout.comp[0].depth;
        const bool alpha = layout.nb_components == 4;
        SCOPED_TRACE(std::string(layout.name) + " matrix " + std::to_string(test.matrix) +
                     " range " + std::to_string(test.range) + " into " + std::to_string(test.into));
        Libav::FramePtr frame = Libav::MakeFrame();
        frame->format = test.planes;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->colorspace = test.matrix;
        frame->color_range = test.range;
        frame->interlaced_frame = test.interlaced;
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        const auto sample = [&](int plane, int x, int y) -> double {
            const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            if (bits == 8)
                return row[x];
            uint16_t value;
            std::memcpy(&value, row + 2 * x, 2);
            return value;
        };
        // Chroma flat, which its interpolation keeps.
        FillPlanes(*frame, [&](int plane, int x, int y) {
            return plane == 1 || plane == 2 ? SampleAt(plane, 0, 0, bits)
                                            : SampleAt(plane, x, y, bits);
        });

        std::vector<float> pixels(size_t(kWidth) * kHeight * 4, -7.0f);
        const Pixwell::Picture into{reinterpret_cast<uint8_t*>(pixels.data()),
                                    ptrdiff_t(kWidth * 4 * sizeof(float)), test.into, kWidth,
                                    kHeight};
        Pixwell::FramePacker packer;
        ASSERT_TRUE(packer.Pack(*frame, into));

        const double most = double((1u << bits) - 1);
        const double step = double(1u << (bits - 8));
        const bool full = test.range == AVCOL_RANGE_JPEG;
        double worst = 0;
        for (int y = 0; y < kHeight; ++y) {
            const int chromaRow = test.interlaced ? y / 4 * 2 + y % 2 : y >> layout.log2_chroma_h;
            for (int x = 0; x < kWidth; ++x) {
                const int chromaColumn = x >> layout.log2_chroma_w;
                const double luma = sample(0, x, y);
                const double cbSample = sample(1, chromaColumn, chromaRow);
                const double crSample = sample(2, chromaColumn, chromaRow);
                const double yp = full ? luma / most : (luma - 16 * step) / (219 * step);
                const double half = full ? std::ldexp(1.0, bits - 1) : 128 * step;
                const double cb = (cbSample - half) / (full ? most : 224 * step);
                const double cr = (crSample - half) / (full ? most : 224 * step);
                const double red = yp + 2 * (1 - test.kr) * cr;
                const double blue = yp + 2 * (1 - test.kb) * cb;
                const double green = std::clamp(
                    (yp - test.kr * red - test.kb * blue) / (1 - test.kr - test.kb), 0.0, 1.0);
                const bool opaque = test.into & kPWOpaque;
                const double a = alpha && !opaque ? sample(3, x, y) / most : 1.0;
                const bool redFirst = test.into == kPWFormat_RGBA_32f;
                const float* pixel = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
                // RGB is held within 0 and 1, as the scaler's is.
                const double r = std::clamp(red, 0.0, 1.0);
                const double b = std::clamp(blue, 0.0, 1.0);
                const double expected[] = {redFirst ? r : b, green, redFirst ? b : r, a};
                for (int channel = 0; channel < 4; ++channel) {
                    const double error = std::abs(pixel[channel] - expected[channel]);
                    worst = std::max(worst, error);
                    ASSERT_LE(error, 1e-6)
                        << "pixel " << x << "," << y << " channel " << channel << ": "
                        << pixel[channel] << " for " << expected[channel];
                }
            }
        }
        EXPECT_LE(worst, 1e-6);
    }
}

// A decoder keeps the pixel format that it chose at the first picture: a stream whose later
// parameter sets say video range goes on in yuvj420p, its pictures telling video range. The scaler
// takes the yuvj formats as full range whatever it is told, so such pictures came out 20 steps
// off ffmpeg's; and the float road read a yuvj picture that tells no range as video range. Each
// is now its video-range twin's picture of the range that it tells, or of full range by its name.
TEST(FramePacker, APictureIsConvertedByTheRangeThatItTellsWhateverItsFormatsName)
{
    const struct
    {
        AVPixelFormat named;
        AVColorRange told;
        AVColorRange twin;
    } cases[] = {
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_MPEG, AVCOL_RANGE_MPEG},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, AVCOL_RANGE_JPEG},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_JPEG},
        {AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_MPEG, AVCOL_RANGE_MPEG},
        {AV_PIX_FMT_YUVJ444P, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_JPEG},
    };
    constexpr int kWidth = 37;
    constexpr int kHeight = 13;
    const auto pack = [&](AVPixelFormat format, AVColorRange range, PWPixelFormat into) {
        const Libav::FramePtr frame = MakeTagged(format, range, kWidth, kHeight);
        FillPlanes(*frame, [](int plane, int x, int y) { return SampleAt(plane, x, y, 8); });
        const size_t pixelSize = into == kPWFormat_BGRA_32f ? 4 * sizeof(float) : 4;
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * pixelSize);
        Pixwell::FramePacker packer;
        EXPECT_TRUE(packer.Pack(
            *frame, {pixels.data(), ptrdiff_t(kWidth * pixelSize), into, kWidth, kHeight}));
        return pixels;
    };
    for (const auto& test : cases) {
        for (const PWPixelFormat into : {kPWFormat_BGRA_8u, kPWFormat_BGRA_32f}) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(test.named)) + " range " +
                         std::to_string(test.told) + " into " + std::to_string(into));
            const auto twin = AVPixelFormat(Libav::WithoutRangeName(test.named));
            ASSERT_NE(twin, test.named);
            EXPECT_TRUE(pack(test.named, test.told, into) == pack(twin, test.twin, into));
            // The fixture shows the range: the twin of the other range differs.
            const AVColorRange other =
                test.twin == AVCOL_RANGE_JPEG ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
            EXPECT_FALSE(pack(test.named, test.told, into) == pack(twin, other, into));
        }
    }
}

/// The scaler's own RGB of `frame` through its 16-bit planes, as ffmpeg's scale filter converts a
/// picture with the filters that the packer takes: each field alone where the frame is interlaced
/// 4:2:0, and of 8-bit planes the top field's chroma sited a quarter of its row above the middle of
/// the rows that it covers and the bottom field's a quarter below, as the filter sites them
/// (interl=1). Of 4 n + 2 rows the scaler takes the bottom field to have a row of chroma more than
/// it has, and is given its last row once more.
std::vector<float> ScalersRgb(const AVFrame& frame)
{
    const int fields = frame.interlaced_frame ? 2 : 1;
    const size_t pixels = size_t(frame.width) * size_t(frame.height);
    // Rows aligned as the scaler's vector code writes them.
    const size_t stride = (size_t(frame.width) + 31) & ~size_t(31);
    const size_t planeSize = stride * size_t(frame.height);
    std::unique_ptr<uint16_t, void (*)(void*)> planes(
        static_cast<uint16_t*>(av_malloc(3 * planeSize * sizeof(uint16_t))), av_free);
    for (int field = 0; field < fields; ++field) {
        const std::unique_ptr<SwsContext, void (*)(SwsContext*)> scaler(sws_alloc_context(),
                                                                        sws_freeContext);
        const std::pair<const char*, int> options[] = {
            {"src_format", frame.format},
            {"dst_format", AV_PIX_FMT_GBRP16},
            {"srcw", frame.width},
            {"dstw", frame.width},
            {"srch", frame.height / fields},
            {"dsth", frame.height / fields},
            {"src_range", frame.color_range == AVCOL_RANGE_JPEG},
            {"sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP},
            {"src_v_chr_pos", fields == 1 || frame.format != AV_PIX_FMT_YUV420P ? -513
                              : field == 0                                      ? 64
                                                                                : 192},
        };
        for (const auto& [name, value] : options)
            av_opt_set_int(scaler.get(), name, value, 0);
        EXPECT_GE(sws_init_context(scaler.get(), nullptr, nullptr), 0);
        const int* table = sws_getCoefficients(frame.colorspace);
        sws_setColorspaceDetails(scaler.get(), table, frame.color_range == AVCOL_RANGE_JPEG, table,
                                 1, 0, 1 << 16, 1 << 16);
        const uint8_t* from[4] = {};
        int fromStrides[4] = {};
        for (int plane = 0; plane < 4 && frame.data[plane]; ++plane) {
            from[plane] = frame.data[plane] + field * frame.linesize[plane];
            fromStrides[plane] = frame.linesize[plane] * fields;
        }
        std::vector<uint8_t> lastRows[2];
        if (field == 1 && frame.height % 4 == 2) {
            const int rows = frame.height / 4;
            for (int plane = 1; plane < 3; ++plane) {
                std::vector<uint8_t>& copy = lastRows[plane - 1];
                const auto rowBytes = size_t(frame.linesize[plane]);
                copy.resize((size_t(rows) + 1) * rowBytes);
                for (int row = 0; row <= rows; ++row)
                    std::memcpy(&copy[size_t(row) * rowBytes],
                                frame.data[plane] + (2 * std::min(row, rows - 1) + 1) * rowBytes,
                                rowBytes);
                from[plane] = copy.data();
                fromStrides[plane] = int(rowBytes);
            }
        }
        uint8_t* into[4] = {};
        int intoStrides[4] = {};
        for (size_t plane = 0; plane < 3; ++plane) {
            into[plane] = reinterpret_cast<uint8_t*>(planes.get() + plane * planeSize +
                                                     size_t(field) * stride);
            intoStrides[plane] = int(2 * stride) * fields;
        }
        EXPECT_EQ(
            sws_scale(scaler.get(), from, fromStrides, 0, frame.height / fields, into, intoStrides),
            frame.height / fields);
    }
    // Blue, green, red of each pixel, from planes of green, blue, red.
    std::vector<float> rgb(3 * pixels);
    for (size_t at = 0; at < pixels; ++at) {
        const size_t in = at / size_t(frame.width) * stride + at % size_t(frame.width);
        rgb[3 * at] = float(planes.get()[planeSize + in]) / 65535;
        rgb[3 * at + 1] = float(planes.get()[in]) / 65535;
        rgb[3 * at + 2] = float(planes.get()[2 * planeSize + in]) / 65535;
    }
    return rgb;
}

// Subsampled chroma reaches each pixel as the scaler interpolates it into RGB, at the edges of the
// picture and of each field too, and so every picture differs from ffmpeg's by no more than the
// scaler's own darkening of its levels (0.4%), where chroma taken from the samples that cover each
// pixel, or from the other field's rows, is off by tens of steps on these planes, of a colour edge
// at every sample.
TEST(FramePacker, FloatRgbInterpolatesChromaAsTheScalerDoes)
{
    struct Case
    {
        AVPixelFormat planes;
        AVColorRange range;
        int width, height;
        bool interlaced = false;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 37, 13},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 64, 36},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_MPEG, 62, 9},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_JPEG, 33, 7},
        {AV_PIX_FMT_YUV411P, AVCOL_RANGE_MPEG, 44, 6},
        {AV_PIX_FMT_YUV440P, AVCOL_RANGE_MPEG, 20, 31},
        {AV_PIX_FMT_YUV420P12LE, AVCOL_RANGE_MPEG, 50, 22},
        {AV_PIX_FMT_YUV420P16LE, AVCOL_RANGE_MPEG, 30, 20},
        {AV_PIX_FMT_YUVA420P, AVCOL_RANGE_MPEG, 41, 17},
        // Fields of an odd number of rows of chroma, and of an even one; of 4 n + 2 rows, whose
        // bottom field has a row of chroma fewer.
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 36, 28, true},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 36, 48, true},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, 40, 40, true},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 37, 30, true},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, 36, 34, true},
    };
    for (const Case& test : cases) {
        const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(test.planes);
        const int bits = layout.comp[0].depth;
        SCOPED_TRACE(std::string(layout.name) + " range " + std::to_string(test.range) + " " +
                     std::to_string(test.width) + "x" + std::to_string(test.height) +
                     (test.interlaced ? " interlaced" : ""));
        const Libav::FramePtr frame =
            MakeTagged(test.planes, test.range, test.width, test.height, test.interlaced);
        ASSERT_TRUE(frame->buf[0]);
        // Luma of the middle, that RGB is seldom held at 0 or 1.
        FillPlanes(*frame, [&](int plane, int x, int y) {
            return plane == 1 || plane == 2 ? SampleAt(plane, x, y, bits)
                                            : (1u << (bits - 2)) + SampleAt(plane, x, y, bits - 1);
        });
        std::vector<float> pixels(size_t(test.width) * size_t(test.height) * 4);
        const Pixwell::Picture into{reinterpret_cast<uint8_t*>(pixels.data()),
                                    ptrdiff_t(test.width * 4 * sizeof(float)), kPWFormat_BGRX_32f,
                                    test.width, test.height};
        Pixwell::FramePacker packer;
        ASSERT_TRUE(packer.Pack(*frame, into));

        const std::vector<float> expected = ScalersRgb(*frame);
        double worst = 0;
        for (size_t at = 0; at < expected.size(); ++at) {
            const double error = std::abs(pixels[at / 3 * 4 + at % 3] - expected[at]);
            if (error > worst)
                worst = error;
        }
        EXPECT_LE(worst, 0.0045);
    }
}

// A picture that needs the scaler is converted in bands of rows on several threads. Each band's
// rows must be those of the picture converted whole: the vertical filters of chroma reach across
// a band's edges, the fields of an interlaced 4:2:0 picture interleave their rows, a draft's rows
// of output take rows of the picture in another ratio, and 4:2:0 output subsamples its own rows.
// Every size is odd somewhere, and bands of a row or two put an edge at nearly every row.
TEST(FramePacker, PicturesConvertedInBandsAreThoseConvertedWhole)
{
    const struct
    {
        AVPixelFormat planes;
        AVColorRange range;
        bool interlaced;
        int width, height;
        PWPixelFormat into;
        int intoWidth, intoHeight;
    } cases[] = {
        // Full range as phones write it, given as BGRA.
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, false, 1921, 1081, kPWFormat_BGRA_8u, 1921,
         1081},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, true, 98, 68, kPWFormat_BGRA_8u, 98, 68},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, true, 98, 67, kPWFormat_BGRA_8u, 98, 67},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, true, 98, 68, kPWFormat_BGRA_8u, 98, 68},
        // Interlaced 4:2:0 of video range, field by field into BGRA and into 4:2:2, of 4 n and
        // 4 n + 2 rows.
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 99, 68, kPWFormat_BGRA_8u, 99, 68},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 98, 68, kPWFormat_UYVY_8u, 98, 68},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 99, 70, kPWFormat_BGRA_8u, 99, 70},
        // Of two rows, whose bottom field has no chroma of its own: converted whole.
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 9, 2, kPWFormat_BGRA_8u, 9, 2},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, true, 98, 70, kPWFormat_UYVY_8u, 98, 70},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, true, 99, 132, kPWFormat_V210_10u, 99, 132},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_MPEG, false, 97, 67, kPWFormat_BGRA_8u, 97, 67},
        // Drafts: shrunk whole, by fields, and into 4:2:0 of an odd height, which the scaler
        // cannot end in half a row of chroma.
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, false, 1921, 1081, kPWFormat_BGRA_8u, 961, 541},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 387, 276, kPWFormat_YUV420_Fields_8u, 193,
         136},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, true, 387, 278, kPWFormat_YUV420_Fields_8u, 193,
         138},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, false, 387, 275, kPWFormat_YUV420_Frame_8u, 193,
         137},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, false, 387, 276, kPWFormat_UYVY_8u, 193, 136},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, false, 387, 276, kPWFormat_YUV420_Frame_8u, 387,
         276},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, false, 387, 276, kPWFormat_VUYA_8u, 193, 136},
        {AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_MPEG, false, 387, 276, kPWFormat_V210_10u, 193, 136},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, false, 387, 276, kPWFormat_BGRA_8u, 193, 136},
        // Layouts of other decoders: chroma of 4:2:0 interleaved, whole and by fields; 4:4:4 with
        // alpha; 4:1:1; a palette, which every band reads whole; RGB into YUV.
        {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, false, 97, 67, kPWFormat_BGRA_8u, 97, 67},
        {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, true, 98, 68, kPWFormat_UYVY_8u, 98, 68},
        {AV_PIX_FMT_YUVA444P12LE, AVCOL_RANGE_MPEG, false, 323, 243, kPWFormat_BGRA_8u, 323, 243},
        {AV_PIX_FMT_YUV411P, AVCOL_RANGE_MPEG, false, 97, 67, kPWFormat_BGRA_8u, 97, 67},
        {AV_PIX_FMT_PAL8, AVCOL_RANGE_UNSPECIFIED, false, 97, 67, kPWFormat_BGRA_8u, 97, 67},
        {AV_PIX_FMT_RGB48LE, AVCOL_RANGE_UNSPECIFIED, false, 97, 67, kPWFormat_VUYA_8u, 97, 67},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(test.planes)) + " " +
                     std::to_string(test.width) + "x" + std::to_string(test.height) +
                     (test.interlaced ? " interlaced" : "") + " into " +
                     std::to_string(test.intoWidth) + "x" + std::to_string(test.intoHeight) +
                     " of " + std::to_string(test.into));
        const Libav::FramePtr frame =
            MakeTagged(test.planes, test.range, test.width, test.height, test.interlaced);
        ASSERT_TRUE(frame->buf[0]);
        // Every byte of every plane, the palette too, and samples beyond the nominal range.
        for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
            for (size_t at = 0; at < frame->buf[plane]->size; ++at)
                frame->buf[plane]->data[at] = uint8_t(SampleAt(plane, int(at), 0, 8));

        const bool planar = (test.into & kPWChromaMask) == kPW420;
        const size_t rowBytes = PW_GetUsedRowBytes(test.into, test.intoWidth);
        const size_t chroma = size_t(test.intoWidth + 1) / 2 * size_t(test.intoHeight + 1) / 2;
        const size_t size =
            planar ? rowBytes * test.intoHeight + 2 * chroma : rowBytes * size_t(test.intoHeight);
        const auto pack = [&](int32_t bandRows) {
            std::vector<uint8_t> pixels(size, 0xA5);
            Pixwell::FramePacker packer(bandRows);
            EXPECT_TRUE(packer.Pack(*frame, {pixels.data(), ptrdiff_t(rowBytes), test.into,
                                             test.intoWidth, test.intoHeight}));
            return pixels;
        };
        const std::vector<uint8_t> whole = pack(INT32_MAX);
        ASSERT_NE(std::count(whole.begin(), whole.end(), uint8_t(0xA5)), ptrdiff_t(whole.size()));
        for (const int32_t bandRows : {1, 2, 6, 16, Pixwell::FramePacker::kBandRows}) {
            SCOPED_TRACE("bands of " + std::to_string(bandRows) + " rows");
            const std::vector<uint8_t> banded = pack(bandRows);
            EXPECT_TRUE(banded == whole);
        }
    }
}

} // namespace
