#include "platform/client/server/PictureTurn.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace LobrinServer {
namespace {

/// The display matrix's entries are 16.16 fixed point, but for its last column's 2.30.
constexpr int32_t kUnit = 1 << 16;
constexpr int32_t kProjectiveUnit = 1 << 30;

/// -1, 0 or 1 for an entry that is exactly one of them; else 2.
int8_t UnitOf(int32_t entry)
{
    return entry == kUnit ? 1 : entry == -kUnit ? -1 : entry == 0 ? 0 : 2;
}

/// Whether each plane of the layout turns pixel by pixel: its chroma is subsampled alike across
/// and down, no pixel shares its bytes with another, and each pixel holds all of its colour. A
/// raw sensor's mosaic does not: turned site by site, its red sites would stand where its pattern
/// has green ones.
bool TurnsPixelByPixel(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    constexpr uint64_t kSharedPixels =
        AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER;
    return descriptor && descriptor->log2_chroma_w == descriptor->log2_chroma_h &&
           (descriptor->flags & kSharedPixels) == 0;
}

/// RGB of the depth of a raw sensor's mosaic, into which the scaler interpolates its colours.
AVPixelFormat DemosaicedLayoutOf(const AVPixFmtDescriptor& mosaic)
{
    return mosaic.comp[0].depth > 8 ? AV_PIX_FMT_RGB48LE : AV_PIX_FMT_BGRA;
}

/// Planar 4:4:4 YUV that holds samples of `depth` bits, with alpha or without.
AVPixelFormat PlanarYuvOf(int depth, bool hasAlpha)
{
    if (depth <= 8) {
        return hasAlpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P;
    }
    if (depth <= 10) {
        return hasAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
    }
    if (depth <= 12) {
        return hasAlpha ? AV_PIX_FMT_YUVA444P12LE : AV_PIX_FMT_YUV444P12LE;
    }
    return hasAlpha ? AV_PIX_FMT_YUVA444P16LE : AV_PIX_FMT_YUV444P16LE;
}

/// The 4:4:4 layout of the same depth for one whose chroma is subsampled otherwise across than
/// down: "yuv422p10le" becomes "yuv444p10le", "nv16" "nv24", and packed YUV ("uyvy422", "y210le")
/// planar YUV of its depth, so that YUV stays YUV and takes its matrix where it is converted, as
/// the same picture unturned does. A raw sensor's mosaic is demosaiced first, into RGB of its
/// depth, and turned as the same picture unturned is shown. 8-bit BGRA for anything else.
AVPixelFormat WideLayoutOf(AVPixelFormat format)
{
    if (const AVPixFmtDescriptor* mosaic = av_pix_fmt_desc_get(format);
        mosaic && (mosaic->flags & AV_PIX_FMT_FLAG_BAYER) != 0) {
        return DemosaicedLayoutOf(*mosaic);
    }
    const char* name = av_get_pix_fmt_name(format);
    std::string wide = name ? name : "";
    for (const char* sampling : {"422", "411", "440", "410"}) {
        if (const size_t at = wide.find(sampling); at != std::string::npos) {
            wide.replace(at, 3, "444");
            break;
        }
    }
    if (wide == "nv16") {
        wide = "nv24";
    }
    const AVPixelFormat found = av_get_pix_fmt(wide.c_str());
    if (found != AV_PIX_FMT_NONE && TurnsPixelByPixel(found)) {
        return found;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool isYuv = descriptor && descriptor->nb_components >= 3 &&
                       (descriptor->flags &
                        (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) == 0;
    return isYuv ? PlanarYuvOf(descriptor->comp[0].depth,
                               (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0)
                 : AV_PIX_FMT_BGRA;
}

/// The bytes of one pixel of the plane: the widest step of the components that lie in it.
int PixelBytesOf(const AVPixFmtDescriptor& descriptor, int plane)
{
    int bytes = 0;
    for (int component = 0; component < descriptor.nb_components; ++component) {
        if (descriptor.comp[component].plane == plane) {
            bytes = std::max(bytes, descriptor.comp[component].step);
        }
    }
    return bytes;
}

/// Copies the stored pixels of rows [top, bottom) and columns [left, right) to where the turn
/// shows them: `origin` is the shown place of the stored pixel (0, 0), and the steps run from it
/// along a stored row and down a stored column.
template <size_t kBytes>
void TurnBlock(const uint8_t* from, ptrdiff_t fromStride, uint8_t* origin, ptrdiff_t alongRow,
               ptrdiff_t downColumn, int left, int right, int top, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        const uint8_t* source = from + ptrdiff_t(y) * fromStride + ptrdiff_t(left) * kBytes;
        uint8_t* target = origin + ptrdiff_t(y) * downColumn + ptrdiff_t(left) * alongRow;
        for (int x = left; x < right; ++x) {
            std::memcpy(target, source, kBytes);
            source += kBytes;
            target += alongRow;
        }
    }
}

/// Puts each pixel of the plane, `width` by `height` pixels of `kBytes`, where the turn shows
/// it; a quarter turn goes by square blocks, so that the rows written stay in the cache.
template <size_t kBytes>
void TurnPlane(const PictureTurn& turn, const uint8_t* from, int fromStride, uint8_t* to,
               int toStride, int width, int height)
{
    constexpr int kBlock = 64;
    const int shownWidth = turn.SwapsSides() ? height : width;
    const int shownHeight = turn.SwapsSides() ? width : height;
    const int originX = (turn.xx < 0 || turn.xy < 0) ? shownWidth - 1 : 0;
    const int originY = (turn.yx < 0 || turn.yy < 0) ? shownHeight - 1 : 0;
    const ptrdiff_t alongRow =
        ptrdiff_t(turn.xx) * ptrdiff_t(kBytes) + ptrdiff_t(turn.yx) * toStride;
    const ptrdiff_t downColumn =
        ptrdiff_t(turn.xy) * ptrdiff_t(kBytes) + ptrdiff_t(turn.yy) * toStride;
    uint8_t* const origin =
        to + ptrdiff_t(originY) * toStride + ptrdiff_t(originX) * ptrdiff_t(kBytes);
    if (turn.xx == 1) {
        // A stored row stays a row, in its order.
        for (int y = 0; y < height; ++y) {
            std::memcpy(origin + ptrdiff_t(y) * downColumn, from + ptrdiff_t(y) * fromStride,
                        size_t(width) * kBytes);
        }
        return;
    }
    const int block = turn.SwapsSides() ? kBlock : width;
    for (int top = 0; top < height; top += kBlock) {
        for (int left = 0; left < width; left += block) {
            TurnBlock<kBytes>(from, fromStride, origin, alongRow, downColumn, left,
                              std::min(left + block, width), top, std::min(top + kBlock, height));
        }
    }
}

/// The plane turned by the copy for its pixels' size; false for a size that no layout has.
bool TurnPlaneOf(const PictureTurn& turn, const uint8_t* from, int fromStride, uint8_t* to,
                 int toStride, int width, int height, int pixelBytes)
{
    switch (pixelBytes) {
    case 1:
        TurnPlane<1>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 2:
        TurnPlane<2>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 3:
        TurnPlane<3>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 4:
        TurnPlane<4>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 6:
        TurnPlane<6>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 8:
        TurnPlane<8>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 12:
        TurnPlane<12>(turn, from, fromStride, to, toStride, width, height);
        return true;
    case 16:
        TurnPlane<16>(turn, from, fromStride, to, toStride, width, height);
        return true;
    default:
        return false;
    }
}

} // namespace

PictureTurn ReadTurn(const AVStream& stream)
{
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return {};
    }
    // The stored (x, y) is shown at (a x + c y + tx, b x + d y + ty) over w, with the entries
    // in the order a b u, c d v, tx ty w; the translation only moves the whole picture.
    const PictureTurn turn{.xx = UnitOf(matrix[0]),
                           .xy = UnitOf(matrix[3]),
                           .yx = UnitOf(matrix[1]),
                           .yy = UnitOf(matrix[4])};
    const bool isAffine = matrix[2] == 0 && matrix[5] == 0 && matrix[8] == kProjectiveUnit;
    const bool keepsPixels = (turn.xx != 0 && turn.yy != 0 && turn.xy == 0 && turn.yx == 0) ||
                             (turn.xx == 0 && turn.yy == 0 && turn.xy != 0 && turn.yx != 0);
    const bool isUnit = turn.xx != 2 && turn.xy != 2 && turn.yx != 2 && turn.yy != 2;
    return isAffine && isUnit && keepsPixels ? turn : PictureTurn{};
}

void TurnDescription(const PictureTurn& turn, LobrinProtocol::MovieFacts& facts)
{
    using LobrinProtocol::FieldOrder;
    facts.storedHeight = facts.height;
    if (!turn.SwapsSides()) {
        return;
    }
    std::swap(facts.width, facts.height);
    if (facts.fieldOrder == FieldOrder::UpperFirst || facts.fieldOrder == FieldOrder::LowerFirst) {
        facts.fieldOrder = FieldOrder::Progressive;
    }
    if (facts.pixelAspectNumerator > 0 && facts.pixelAspectDenominator > 0) {
        std::swap(facts.pixelAspectNumerator, facts.pixelAspectDenominator);
    }
}

PictureTurner::~PictureTurner()
{
    av_frame_free(&mTurned);
    av_frame_free(&mWide);
    sws_freeContext(mWiden);
}

const AVFrame* PictureTurner::Widen(const AVFrame& picture)
{
    const auto format = AVPixelFormat(picture.format);
    if (TurnsPixelByPixel(format)) {
        return &picture;
    }
    const AVPixelFormat wide = WideLayoutOf(format);
    // Bicubic, as ffmpeg's filters widen a picture for its turn.
    mWiden = sws_getCachedContext(mWiden, picture.width, picture.height, format, picture.width,
                                  picture.height, wide, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!mWiden) {
        return nullptr;
    }
    if (!mWide || mWide->width != picture.width || mWide->height != picture.height ||
        mWide->format != wide) {
        av_frame_free(&mWide);
        mWide = av_frame_alloc();
        if (!mWide) {
            return nullptr;
        }
        mWide->format = wide;
        mWide->width = picture.width;
        mWide->height = picture.height;
        if (av_frame_get_buffer(mWide, 0) < 0) {
            av_frame_free(&mWide);
            return nullptr;
        }
    }
    if (av_frame_copy_props(mWide, &picture) < 0 ||
        sws_scale(mWiden, picture.data, picture.linesize, 0, picture.height, mWide->data,
                  mWide->linesize) != picture.height) {
        return nullptr;
    }
    return mWide;
}

const AVFrame* PictureTurner::Apply(const AVFrame& picture)
{
    if (mTurn.IsIdentity()) {
        return &picture;
    }
    const AVFrame* stored = Widen(picture);
    if (!stored) {
        return nullptr;
    }
    const int shownWidth = mTurn.SwapsSides() ? stored->height : stored->width;
    const int shownHeight = mTurn.SwapsSides() ? stored->width : stored->height;
    if (!mTurned || mTurned->width != shownWidth || mTurned->height != shownHeight ||
        mTurned->format != stored->format) {
        av_frame_free(&mTurned);
        mTurned = av_frame_alloc();
        if (!mTurned) {
            return nullptr;
        }
        mTurned->format = stored->format;
        mTurned->width = shownWidth;
        mTurned->height = shownHeight;
        if (av_frame_get_buffer(mTurned, 0) < 0) {
            av_frame_free(&mTurned);
            return nullptr;
        }
    }
    // The props replace the side data, but keep the buffers.
    if (av_frame_copy_props(mTurned, stored) < 0) {
        return nullptr;
    }
    if (mTurn.SwapsSides()) {
        std::swap(mTurned->sample_aspect_ratio.num, mTurned->sample_aspect_ratio.den);
    }
    const auto format = AVPixelFormat(stored->format);
    const AVPixFmtDescriptor& descriptor = *av_pix_fmt_desc_get(format);
    int strides[4] = {};
    if (av_image_fill_linesizes(strides, format, stored->width) < 0) {
        return nullptr;
    }
    for (int plane = 0; plane < 4 && stored->data[plane]; ++plane) {
        if (plane == 1 && (descriptor.flags & AV_PIX_FMT_FLAG_PAL) != 0) {
            std::memcpy(mTurned->data[1], stored->data[1], AVPALETTE_SIZE);
            continue;
        }
        const int pixelBytes = PixelBytesOf(descriptor, plane);
        if (pixelBytes <= 0) {
            continue;
        }
        const bool isChroma = plane == 1 || plane == 2;
        const int height =
            isChroma ? AV_CEIL_RSHIFT(stored->height, descriptor.log2_chroma_h) : stored->height;
        if (!TurnPlaneOf(mTurn, stored->data[plane], stored->linesize[plane], mTurned->data[plane],
                         mTurned->linesize[plane], strides[plane] / pixelBytes, height,
                         pixelBytes)) {
            return nullptr;
        }
    }
    return mTurned;
}

} // namespace LobrinServer
