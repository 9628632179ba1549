// Conversions between our own pixel formats, and fills.
#include "platform/core/AllocationFailures.h"
#include "platform/core/Bands.h"
#include "platform/pixels/ExactFloats.h"
#include "platform/pixels/Layouts.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace Pixwell {
namespace {

constexpr uint32_t kOpaque = 0xFF000000;
/// Rows to a band of a conversion that runs in bands: what a band goes through (libav's planes
/// and the scaler's result, about 12 KiB a row at 1920 pixels) stays in a core's own cache.
constexpr int32_t kBandRows = 16;

/// What a conversion through libav's planes keeps from one call to the next: the planes, and the
/// scaler that is set up for one size.
struct Scratch
{
    Libav::FramePtr planes = Libav::MakeFrame();
    FramePacker packer;
};

bool IsPlanar(PWPixelFormat format)
{
    return (format & kPWChromaMask) == kPW420;
}

Picture View(const void* firstRow, ptrdiff_t rowBytes, PWPixelFormat format, int32_t width,
             int32_t height)
{
    return {static_cast<uint8_t*>(const_cast<void*>(firstRow)), rowBytes, format, width, height};
}

void CopyRows(const Picture& from, const Picture& to)
{
    const size_t size = PW_GetUsedRowBytes(to.format, to.width);
    for (int32_t y = 0; y < to.height; ++y)
        std::memmove(to.Row(y), from.Row(y), size);
}

/// ARGB and BGRA are each other's mirror image.
__attribute__((always_inline)) inline void ReverseRows(const Picture from, const Picture to)
{
    for (int32_t y = 0; y < to.height; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (int32_t x = 0; x < to.width; ++x)
            Store(out, x, __builtin_bswap32(Load<uint32_t>(in, x)));
    }
}

__attribute__((target("ssse3"))) void ReverseRowsByShuffle(const Picture& from, const Picture& to)
{
    ReverseRows(from, to);
}

/// Red and blue change places in each pixel of 32-bit floats; every sample keeps its bits.
void ExchangeRedAndBlue(const Picture& from, const Picture& to)
{
    for (int32_t y = 0; y < to.height; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (int32_t x = 0; x < to.width; ++x) {
            const auto red = Load<uint32_t>(in, 4 * x), blue = Load<uint32_t>(in, 4 * x + 2);
            Store(out, 4 * x, blue);
            Store(out, 4 * x + 1, Load<uint32_t>(in, 4 * x + 1));
            Store(out, 4 * x + 2, red);
            Store(out, 4 * x + 3, Load<uint32_t>(in, 4 * x + 3));
        }
    }
}

bool ConvertThroughPlanes(const Picture& from, const Picture& to, Scratch& scratch)
{
    const Layout& layout = *FindLayout(from.format);
    AVFrame& frame = *scratch.planes;
    if (!Libav::EnsurePixels(frame, layout.planes, from.width, from.height))
        return false;
    ReadPicture(layout, from, frame);
    frame.colorspace = from.format & kPW709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    frame.interlaced_frame = (from.format & ~kPW709) == kPWFormat_YUV420_Fields_8u ||
                             (to.format & ~kPW709) == kPWFormat_YUV420_Fields_8u;
    return scratch.packer.Pack(frame, to);
}

bool ChangeMatrix(const Picture& from, const Picture& to, Scratch& scratch)
{
    const size_t rowBytes = PW_GetUsedRowBytes(kPWFormat_BGRA_32f, from.width);
    std::vector<uint8_t> pixels(rowBytes * from.height);
    const Picture rgb = View(pixels.data(), rowBytes, kPWFormat_BGRA_32f, from.width, from.height);
    Scratch back;
    return ConvertThroughPlanes(from, rgb, scratch) && ConvertThroughPlanes(rgb, to, back);
}

bool Convert(const Picture& from, const Picture& to, Scratch& scratch)
{
    if (!IsUsable(from) || !IsUsable(to))
        return false;
    const auto isBetween = [&](PWPixelFormat a, PWPixelFormat b) {
        return std::minmax(from.format, to.format) == std::minmax(a, b);
    };
    if (from.format == to.format && !IsPlanar(to.format))
        CopyRows(from, to);
    else if (isBetween(kPWFormat_ARGB_8u, kPWFormat_BGRA_8u))
        MayUse(InstructionSet::kSsse3) ? ReverseRowsByShuffle(from, to) : ReverseRows(from, to);
    else if (isBetween(kPWFormat_BGRA_32f, kPWFormat_RGBA_32f))
        ExchangeRedAndBlue(from, to);
    else if ((from.format & to.format & kPWYUV) && ((from.format ^ to.format) & kPW709))
        return ChangeMatrix(from, to, scratch);
    else if (HasExactFloats(from.format, to.format))
        return ConvertToExactFloats(from, to);
    else if (HasNearestBytes(from.format, to.format))
        ConvertToNearestBytes(from, to);
    else
        return ConvertThroughPlanes(from, to, scratch);
    return true;
}

bool Convert(const Picture& from, const Picture& to)
{
    Scratch scratch;
    return Convert(from, to, scratch);
}

/// Rows `first` to `end` of the picture, as a picture of their own.
Picture Rows(const Picture& picture, int32_t first, int32_t end)
{
    return {picture.Row(first), picture.rowBytes, picture.format, picture.width, end - first};
}

/// The scratch of the whole bands and of the shorter last one, so that neither sets its scaler up
/// again for each frame.
struct BandScratch
{
    Scratch whole;
    Scratch last;
};

/// Each thread keeps its own under a key rather than in a thread_local: the C library ends the
/// process when it cannot record a thread_local's destructor, where a key only fails. Null when
/// none can be had; the band then makes a scratch of its own.
BandScratch* FindBandScratch()
{
    static const std::optional<pthread_key_t> key = []() -> std::optional<pthread_key_t> {
        pthread_key_t made{};
        const auto release = [](void* kept) { delete static_cast<BandScratch*>(kept); };
        return pthread_key_create(&made, release) == 0 ? std::optional(made) : std::nullopt;
    }();
    if (!key) {
        return nullptr;
    }
    if (auto* kept = static_cast<BandScratch*>(pthread_getspecific(*key))) {
        return kept;
    }
    std::unique_ptr<BandScratch> made;
    try {
        made = std::make_unique<BandScratch>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return pthread_setspecific(*key, made.get()) == 0 ? made.release() : nullptr;
}

/// A window of rows converted into 4:2:0 begins on a multiple of this many, so that its chroma
/// rows, and those of each field, keep their place in the scaler's dither (8 rows of chroma to a
/// period) and its siting.
constexpr int32_t kWindowAlignment = 32;
/// Rows converted beyond each end of a band, within the picture, at least: the scaler folds its
/// vertical filters of chroma at a window's edge, which reaches up to 8 rows in (of fields of
/// bicubic chroma), and no row kept lies so near one.
constexpr int32_t kWindowMargin = 16;
/// Rows to a band: its window's scratch (a copy of the source's rows and planes of its own)
/// stays small, and the margins cost a quarter of it.
constexpr int32_t kWindowBandRows = 4 * kWindowAlignment;

/// Whether ConvertInto420InBands gives what the whole conversion gives. A window of even height
/// halves its rows into chroma by exactly two, as the whole picture does, and one of a multiple
/// of four keeps its fields; the scaler goes by the height of what it converts in both.
bool ConvertsInto420InBands(const Picture& from, const Picture& to)
{
    return IsPlanar(to.format) && !IsPlanar(from.format) && to.height % 4 == 0 &&
           to.height > kWindowBandRows;
}

/// Packed pictures into 4:2:0 in bands of rows at once: each band converts a window of its own
/// rows and the margins about them, whole, into planes of its own, and keeps its own rows of
/// them. The planes' rows away from a window's edges are those of the whole picture's.
bool ConvertInto420InBands(const Picture& from, const Picture& to)
{
    uint8_t* planes[3] = {};
    ptrdiff_t strides[3] = {};
    if (!PW_GetPlanarBuffers(to.firstRow, to.format, to.width, to.height, planes, strides))
        return false;
    const auto convertBand = [&](int32_t first, int32_t end) {
        const int32_t top =
            std::max(0, (first - kWindowMargin) / kWindowAlignment * kWindowAlignment);
        const int32_t bottom = std::min(to.height, end + kWindowMargin);
        std::vector<uint8_t> pixels(size_t(to.width) * size_t(bottom - top) * 2);
        const Picture window = View(pixels.data(), to.width, to.format, to.width, bottom - top);
        uint8_t* windowPlanes[3] = {};
        ptrdiff_t windowStrides[3] = {};
        // A scratch of its own: the windows differ in height, each needing a scaler of its own.
        if (!PW_GetPlanarBuffers(window.firstRow, window.format, window.width, window.height,
                                 windowPlanes, windowStrides) ||
            !Convert(Rows(from, top, bottom), window))
            return false;
        // The band's rows, and the chroma rows that belong to them: of whole pictures each
        // covers two rows; of fields, each covers two of its field's, and they alternate as the
        // fields' rows do, so that rows of a multiple of four hold chroma rows of their own.
        for (int plane = 0; plane < 3; ++plane) {
            const int32_t shift = plane == 0 ? 0 : 1;
            const int32_t kept = (end - first) >> shift;
            for (int32_t row = 0; row < kept; ++row)
                std::memcpy(planes[plane] + ((first >> shift) + row) * strides[plane],
                            windowPlanes[plane] +
                                (((first - top) >> shift) + row) * windowStrides[plane],
                            size_t(strides[plane]));
        }
        return true;
    };
    // On whichever thread memory was short, the caller's is told.
    std::atomic<bool> failed = false;
    std::atomic<bool> shortOfMemory = false;
    try {
        vodurav::threads::ForEachBand(to.height, kWindowBandRows, [&](int32_t first, int32_t end) {
            const vodurav::utility::AllocationWatch memory;
            if (!convertBand(first, end)) {
                failed = true;
                if (memory.SawFailure())
                    shortOfMemory = true;
            }
        });
    } catch (const std::bad_alloc&) {
        shortOfMemory = true;
        failed = true;
    }
    if (shortOfMemory)
        vodurav::utility::NoteFailedAllocation();
    return !failed;
}

/// Every row of a packed picture converts by itself, and so does a band of them. 4:2:0 pictures
/// share their chroma between rows: packed ones convert into them in bands of windows, and
/// they convert whole into any format.
bool ConvertInBands(const Picture& from, const Picture& to)
{
    if (!IsUsable(from) || !IsUsable(to))
        return false;
    if (ConvertsInto420InBands(from, to))
        return ConvertInto420InBands(from, to);
    if (IsPlanar(from.format) || IsPlanar(to.format))
        return Convert(from, to);
    std::atomic<bool> failed = false;
    vodurav::threads::ForEachBand(to.height, kBandRows, [&](int32_t first, int32_t end) {
        BandScratch* kept = FindBandScratch();
        const bool converted = kept ? Convert(Rows(from, first, end), Rows(to, first, end),
                                              end - first == kBandRows ? kept->whole : kept->last)
                                    : Convert(Rows(from, first, end), Rows(to, first, end));
        if (!converted)
            failed = true;
    });
    return !failed;
}

} // namespace
} // namespace Pixwell

using namespace Pixwell;

// Memory found short anywhere in a conversion, on any of its threads, is a false result that
// says so: no exception leaves these.
bool PW_Convert(const void* source, ptrdiff_t sourceRowBytes, PWPixelFormat sourceFormat,
                void* destination, ptrdiff_t destinationRowBytes, PWPixelFormat destinationFormat,
                int32_t width, int32_t height, int32_t)
{
    try {
        return Convert(View(source, sourceRowBytes, sourceFormat, width, height),
                       View(destination, destinationRowBytes, destinationFormat, width, height));
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
}

bool PW_ConvertInBands(const void* source, ptrdiff_t sourceRowBytes, PWPixelFormat sourceFormat,
                       void* destination, ptrdiff_t destinationRowBytes,
                       PWPixelFormat destinationFormat, int32_t width, int32_t height)
{
    try {
        return ConvertInBands(
            View(source, sourceRowBytes, sourceFormat, width, height),
            View(destination, destinationRowBytes, destinationFormat, width, height));
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
}

bool PW_ConvertRGB_444_8uToBGRA_4444_8u(const void* source, ptrdiff_t sourceRowBytes,
                                        void* destination, ptrdiff_t destinationRowBytes,
                                        int32_t width, int32_t height)
{
    const Picture from = View(source, sourceRowBytes, kPWFormat_Unknown, width, height);
    const Picture to = View(destination, destinationRowBytes, kPWFormat_BGRA_8u, width, height);
    if (!source || !IsUsable(to) || std::abs(sourceRowBytes) < ptrdiff_t{3} * width)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* rgb = from.Row(y);
        uint8_t* row = to.Row(y);
        for (int32_t x = 0; x < width; ++x, rgb += 3)
            Store<uint32_t>(row, x, kOpaque | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    }
    return true;
}

bool PW_FillWithColor(void* destination, ptrdiff_t rowBytes, int32_t width, int32_t height,
                      PWPixelFormat format, uint32_t colour, uint32_t flags)
{
    const Picture to = View(destination, rowBytes, format, width, height);
    if (!IsUsable(to))
        return false;
    // Of a packed picture one row is converted and then repeated.
    const int32_t rows = IsPlanar(format) ? height : 1;
    const std::vector<uint32_t> pixels(size_t{1} * width * rows,
                                       flags & kPWAlphaMask ? colour : colour | kOpaque);
    if (!Convert(View(pixels.data(), ptrdiff_t{4} * width, kPWFormat_BGRA_8u, width, rows),
                 View(destination, rowBytes, format, width, rows)))
        return false;
    if (rows < height)
        CopyRows(View(destination, 0, format, width, height), to);
    return true;
}

bool PW_GetPlanarBuffers(void* address, PWPixelFormat format, int32_t width, int32_t height,
                         uint8_t* planes[3], ptrdiff_t strides[3])
{
    if (!address || !FindLayout(format) || !IsPlanar(format) || width <= 0 || height <= 0)
        return false;
    strides[0] = width;
    strides[1] = strides[2] = (strides[0] + 1) / 2;
    planes[0] = static_cast<uint8_t*>(address);
    planes[1] = planes[0] + strides[0] * height;
    planes[2] = planes[1] + strides[1] * ((ptrdiff_t{height} + 1) / 2);
    return true;
}

size_t PW_GetUsedRowBytes(PWPixelFormat format, int32_t width)
{
    if (!FindLayout(format) || width <= 0)
        return 0;
    const auto pixels = static_cast<size_t>(width);
    if (IsPlanar(format))
        return pixels;
    if ((format & ~kPW709) == kPWFormat_V210_10u)
        return (pixels + V210Row::kGroupPixels - 1) / V210Row::kGroupPixels * V210Row::kGroupBytes;
    if ((format & kPWChromaMask) == kPW422)
        return (pixels + 1) / 2 * 4;
    return pixels * ((format & kPWFloat) == kPWFloat ? 4 * sizeof(float) : 4);
}
