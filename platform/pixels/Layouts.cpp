/*
 * Maps each pixel format to the libav planes that hold its samples and to the functions that pack
 * and unpack a row of it, then moves whole pictures across by that table. FindLayout picks the
 * entry, and WritePicture and ReadPicture follow it in opposite directions. An entry without row
 * functions is planar and is copied plane by plane. No samples are converted between plane formats
 * here, so the frame must already have the layout's planes and the picture's size.
 */
#include "platform/pixels/Layouts.h"

#include <cstdlib>

namespace Pixwell {
namespace {

constexpr uint32_t kFourthByte = 0xFF000000;

template <class Row>
constexpr Layout With(PWPixelFormat format, AVPixelFormat planes)
{
    return {format, planes, Row::Pack, Row::Unpack};
}

// kBits is the depth of the planes that the table names beside it: 12 goes with the P12 formats.
template <int kBits, bool kHasAlpha>
using YuvFloats = FloatRow<true, kBits, kHasAlpha>;
template <int kBits, bool kHasAlpha>
using RgbFloats = FloatRow<false, kBits, kHasAlpha>;
template <int kBits, bool kHasAlpha>
using RedFirstFloats = FloatRow<false, kBits, kHasAlpha, true>;

/// A format's most exact layout comes first.
constexpr Layout kLayouts[] = {
    With<WordRow<0>>(kPWFormat_BGRA_8u, AV_PIX_FMT_BGRA),
    With<WordRow<kFourthByte>>(kPWFormat_BGRX_8u, AV_PIX_FMT_BGRA),
    With<WordRow<0>>(kPWFormat_ARGB_8u, AV_PIX_FMT_ARGB),
    With<Rgb10Row>(kPWFormat_RGB_10u, AV_PIX_FMT_GBRP10),
    With<VuyaRow<true>>(kPWFormat_VUYA_8u, AV_PIX_FMT_YUVA444P),
    With<VuyaRow<false>>(kPWFormat_VUYA_8u, AV_PIX_FMT_YUV444P),
    With<VuyaRow<false>>(kPWFormat_VUYX_8u, AV_PIX_FMT_YUV444P),
    With<PairRow<0>>(kPWFormat_YUYV_8u, AV_PIX_FMT_YUV422P),
    With<PairRow<1>>(kPWFormat_UYVY_8u, AV_PIX_FMT_YUV422P),
    With<V210Row>(kPWFormat_V210_10u, AV_PIX_FMT_YUV422P10),
    {kPWFormat_YUV420_Frame_8u, AV_PIX_FMT_YUV420P},
    {kPWFormat_YUV420_Fields_8u, AV_PIX_FMT_YUV420P},

    With<YuvFloats<16, true>>(kPWFormat_VUYA_32f, AV_PIX_FMT_YUVA444P16),
    With<YuvFloats<12, true>>(kPWFormat_VUYA_32f, AV_PIX_FMT_YUVA444P12),
    With<YuvFloats<12, false>>(kPWFormat_VUYA_32f, AV_PIX_FMT_YUV444P12),

    With<RgbFloats<16, true>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRAP16),
    With<RgbFloats<16, false>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRP16),
    With<RgbFloats<12, true>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRAP12),
    With<RgbFloats<12, false>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRP12),
    With<RgbFloats<10, true>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRAP10),
    With<RgbFloats<10, false>>(kPWFormat_BGRA_32f, AV_PIX_FMT_GBRP10),
    With<RedFirstFloats<16, true>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRAP16),
    With<RedFirstFloats<16, false>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRP16),
    With<RedFirstFloats<12, true>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRAP12),
    With<RedFirstFloats<12, false>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRP12),
    With<RedFirstFloats<10, true>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRAP10),
    With<RedFirstFloats<10, false>>(kPWFormat_RGBA_32f, AV_PIX_FMT_GBRP10),
    With<RgbFloats<16, false>>(kPWFormat_BGRX_32f, AV_PIX_FMT_GBRP16),
    With<RgbFloats<12, false>>(kPWFormat_BGRX_32f, AV_PIX_FMT_GBRP12),
};

// One `y` serves all four planes, which holds because no layout with row functions subsamples
// chroma vertically; 4:2:0 goes through ForEachPlanarRow.
PlaneRows RowsOf(const AVFrame& frame, int y)
{
    using Libav::Row;
    return {Row(frame, 0, y), Row(frame, 1, y), Row(frame, 2, y), Row(frame, 3, y)};
}

/// Calls `copy(our row, libav's row, size)` for every row of a planar picture.
template <class Copy>
void ForEachPlanarRow(const Picture& picture, const AVFrame& frame, Copy copy)
{
    uint8_t* planes[3];
    ptrdiff_t strides[3];
    PW_GetPlanarBuffers(picture.firstRow, picture.format, picture.width, picture.height, planes,
                        strides);
    for (int plane = 0; plane < 3; ++plane) {
        // Both planar layouts are 8-bit 4:2:0, so samples count as bytes and chroma halves rounded
        // up: 5 rows of luma have 3 of chroma.
        const int shift = plane > 0;
        for (int y = 0; y < AV_CEIL_RSHIFT(picture.height, shift); ++y) {
            copy(planes[plane] + y * strides[plane], Libav::Row(frame, plane, y),
                 AV_CEIL_RSHIFT(picture.width, shift));
        }
    }
}

} // namespace

// The first entry of the format stands unless a later one has exactly `planes`: VUYA_8u with
// YUV444P passes over the YUVA444P entry, and with planes that no entry has keeps it. `planes`
// never turns a match into null, so a format that IsUsable accepted can be looked up again
// unchecked.
const Layout* FindLayout(PWPixelFormat format, int planes)
{
    const Layout* found = nullptr;
    for (const Layout& layout : kLayouts) {
        // YUV entries serve both matrices: the caller's 709 bit is added before comparing. Other
        // formats must match exactly.
        const PWPixelFormat matrix = layout.format & kPWYUV ? format & kPW709 : 0;
        if ((layout.format | matrix) == format && (!found || layout.planes == planes))
            found = &layout;
    }
    return found;
}

bool IsUsable(const Picture& picture)
{
    const Layout* layout = FindLayout(picture.format);
    if (!layout || !picture.firstRow || picture.width <= 0 || picture.height <= 0)
        return false;
    // Rows may run upwards, hence the absolute value. Planar pictures skip this test, as their
    // strides come from PW_GetPlanarBuffers, not rowBytes.
    return !layout->pack || static_cast<size_t>(std::abs(picture.rowBytes)) >=
                                PW_GetUsedRowBytes(picture.format, picture.width);
}

void WritePicture(const Layout& layout, const AVFrame& frame, const Picture& picture)
{
    if (!layout.pack) {
        ForEachPlanarRow(picture, frame, std::memcpy);
        return;
    }
    WritePackedRows(layout, frame, picture, 0, picture.height);
}

void WritePackedRows(const Layout& layout, const AVFrame& frame, const Picture& picture,
                     int firstRow, int rowCount)
{
    // A row of this format is padded to 48 pixels, and files hold zeros there.
    const size_t used = PW_GetUsedRowBytes(picture.format, picture.width);
    // The padding stops at the row's own stride, so that it never runs into a neighbouring row:
    // 3424 used bytes grow to 3456, but stay 3424 where rowBytes is 3424. For other formats the
    // memset below clears nothing.
    const size_t padded = layout.format == kPWFormat_V210_10u
                              ? std::min<size_t>(FFALIGN(used, 128), std::abs(picture.rowBytes))
                              : used;
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        layout.pack(RowsOf(frame, y), picture.Row(y), picture.width);
        std::memset(picture.Row(y) + used, 0, padded - used);
    }
}

void ReadPicture(const Layout& layout, const Picture& picture, const AVFrame& frame)
{
    if (!layout.unpack) {
        // ForEachPlanarRow passes our row first, which is the source here, so memcpy cannot be
        // handed over directly as in WritePicture.
        ForEachPlanarRow(picture, frame, [](const uint8_t* ours, uint8_t* theirs, size_t size) {
            std::memcpy(theirs, ours, size);
        });
        return;
    }
    for (int y = 0; y < picture.height; ++y)
        layout.unpack(picture.Row(y), RowsOf(frame, y), picture.width);
}

} // namespace Pixwell
