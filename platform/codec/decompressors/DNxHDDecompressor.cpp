#include "platform/codec/decompressors/DNxHDDecompressor.h"

#include "platform/codec/DNxHD.h"
#include "platform/codec/mpeg/RecycledPictures.h"
#include "platform/container/atoms/ByteReader.h"

namespace Varnel {
namespace {

constexpr size_t kTrailerSize = 4;
/// Where a frame's header holds its compression ID.
constexpr size_t kCompressionIdAt = 0x28;

uint32_t BigEndianAt(Bytes bytes, size_t at, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

/// Whether the macroblock rows that each coding unit of `frame` codes, 16 lines each, reach the
/// picture's last line. The decoder takes the count of its header as it stands and leaves the lines
/// past it as the picture's memory happened to be, without a word: those of another frame.
bool CodesEveryLine(Bytes frame, int width, int height)
{
    constexpr size_t kFlagsAt = 5, kRowsAt = 0x16c;
    constexpr uint8_t kInterlaced = 2;
    constexpr int kMacroblockLines = 16;
    if (frame.size() < kRowsAt + 2)
        return false;
    const bool interlaced = frame[kFlagsAt] & kInterlaced;
    const int lines = interlaced ? (height + 1) / 2 : height;
    // The second field's header opens the second half of a frame of a fixed size; a raster of any
    // size has no second field where the decoder would look for it.
    const std::optional<CompressionInfo> info =
        GetCompressionInfoForCompressionID(BigEndianAt(frame, kCompressionIdAt, 4));
    const size_t fieldSize =
        info && info->width > 0
            ? GetCompressedFrameSizeFromCompressionID(info->id, width, height) / 2
            : 0;
    for (const size_t unit : {size_t{0}, interlaced && fieldSize > 0 ? fieldSize : 0}) {
        if (unit + kRowsAt + 2 > frame.size() ||
            int(BigEndianAt(frame, unit + kRowsAt, 2)) * kMacroblockLines < lines)
            return false;
    }
    return true;
}

constexpr std::pair<AVPixelFormat, AVPixelFormat> kWithAlpha[] = {
    {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVA422P},     {AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUVA422P10},
    {AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUVA422P12}, {AV_PIX_FMT_YUV444P10, AV_PIX_FMT_YUVA444P10},
    {AV_PIX_FMT_YUV444P12, AV_PIX_FMT_YUVA444P12}, {AV_PIX_FMT_GBRP10, AV_PIX_FMT_GBRAP10},
    {AV_PIX_FMT_GBRP12, AV_PIX_FMT_GBRAP12},
};

/// The bits of each sample that the frame's header states; 0 where it states none known.
int DepthInHeader(Bytes frame)
{
    if (frame.size() < kCompressionIdAt + 4)
        return 0;
    const std::optional<CompressionInfo> info =
        GetCompressionInfoForCompressionID(BigEndianAt(frame, kCompressionIdAt, 4));
    return info ? info->bitDepth : 0;
}

int DepthOf(const AVFrame& frame)
{
    return Libav::Describe(frame.format).comp[0].depth;
}

/// Fills a plane of `depth` bits with `sample(x, y)`, for which `zero` is clear and `one` opaque.
template <class Sample>
void FillAlpha(const AVFrame& alpha, int depth, int zero, int one, Sample sample)
{
    const int most = (1 << depth) - 1;
    const float scale = static_cast<float>(most) / static_cast<float>(one - zero);
    for (int y = 0; y < alpha.height; ++y) {
        uint8_t* row = Libav::Row(alpha, 0, y);
        for (int x = 0; x < alpha.width; ++x) {
            const int value = std::clamp(int((sample(x, y) - zero) * scale + 0.5f), 0, most);
            if (depth > 8)
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
            else
                row[x] = static_cast<uint8_t>(value);
        }
    }
}

void FillFromLuma(const AVFrame& alpha, int depth, const AVFrame& coded)
{
    const int shift = DepthOf(coded) - 8;
    FillAlpha(alpha, depth, 16 << shift, 235 << shift, [&](int x, int y) -> int {
        const uint8_t* row = Libav::Row(coded, 0, y);
        return shift ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
    });
}

void FillFromBits(const AVFrame& alpha, int depth, Bytes plane, int bitsEach)
{
    const int most = (1 << bitsEach) - 1;
    FillAlpha(alpha, depth, 0, most, [&](int x, int y) {
        const size_t bit = (size_t{1} * y * alpha.width + x) * bitsEach;
        const auto byte = [&](size_t at) { return at < plane.size() ? plane[at] : 0; };
        return (byte(bit / 8) << 8 | byte(bit / 8 + 1)) >> (16 - bitsEach - bit % 8) & most;
    });
}

} // namespace

void DNxHDDecompressor::Configure(AVCodecContext& context, const Setup& setup)
{
    mCompressionId = QT::ByteReader(setup.codecParams).U32();
    // As for ProRes: no zeroed picture pool of its own for each decoder.
    context.get_buffer2 = GetRecycledPicture;
}

bool DNxHDDecompressor::DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture)
{
    // libavcodec's decoder gives the first 8-bit picture after 10-bit ones up to 30 steps off its
    // own picture of that frame decoded alone, as a track of both depths read out of order
    // would show it: a frame of another depth than the last is decoded afresh.
    const int depth = DepthInHeader(sample);
    if (depth != 0 && mLastDepth != 0 && depth != mLastDepth)
        OpenDecoder();
    mLastDepth = depth;
    if (!DecodePacket(sample, picture) || !CodesEveryLine(sample, picture.width, picture.height))
        return false;
    const size_t frameSize =
        GetCompressedFrameSizeFromCompressionID(mCompressionId, picture.width, picture.height);
    if (!wantsAlpha || frameSize == 0 || sample.size() <= frameSize)
        return true;
    return AddAlpha(sample.subspan(frameSize), frameSize, picture);
}

bool DNxHDDecompressor::AddAlpha(Bytes plane, size_t frameSize, AVFrame& picture)
{
    const auto holds = [&](size_t size) {
        return plane.size() == size || plane.size() == size + kTrailerSize;
    };
    const int depth = DepthOf(picture);
    const int rawBits = depth > 8 ? 10 : 8;
    const bool isRaw = holds(size_t{1} * picture.width * picture.height * rawBits / 8);
    if (!isRaw && !holds(frameSize))
        return true;

    const auto* formats = std::ranges::find_if(
        kWithAlpha, [&](const auto& pair) { return pair.first == picture.format; });
    if (formats == std::end(kWithAlpha) ||
        !Libav::EnsurePixels(*mAlpha, AV_PIX_FMT_GRAY16, picture.width, picture.height))
        return false;

    if (isRaw) {
        FillFromBits(*mAlpha, depth, plane, rawBits);
    } else {
        if (!DecodePacket(plane, *mAlphaFrame) || mAlphaFrame->width != picture.width ||
            mAlphaFrame->height != picture.height ||
            !CodesEveryLine(plane, picture.width, picture.height))
            return false;
        FillFromLuma(*mAlpha, depth, *mAlphaFrame);
    }
    picture.format = formats->second;
    picture.data[3] = mAlpha->data[0];
    picture.linesize[3] = mAlpha->linesize[0];
    return true;
}

} // namespace Varnel
