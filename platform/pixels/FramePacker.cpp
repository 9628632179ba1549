#include "platform/pixels/FramePacker.h"

#include "platform/core/AllocationFailures.h"
#include "platform/core/Bands.h"
#include "platform/pixels/ExactFloats.h"
#include "platform/pixels/Layouts.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Pixwell {
namespace {

bool IsRgb(int format)
{
    return Libav::Describe(format).flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL);
}

/// By the picture's own word; by its format's name only where it says nothing.
bool IsFullRangeYuv(const AVFrame& frame)
{
    if (IsRgb(frame.format))
        return false;
    return frame.color_range == AVCOL_RANGE_JPEG ||
           (frame.color_range == AVCOL_RANGE_UNSPECIFIED && Libav::IsFullRangeByName(frame.format));
}

static_assert(int(YuvMatrix::BT709) == AVCOL_SPC_BT709 && int(YuvMatrix::BT709) == SWS_CS_ITU709);
static_assert(int(YuvMatrix::FCC) == AVCOL_SPC_FCC && int(YuvMatrix::FCC) == SWS_CS_FCC);
static_assert(int(YuvMatrix::BT601) == AVCOL_SPC_BT470BG && int(YuvMatrix::BT601) == SWS_CS_ITU601);
static_assert(int(YuvMatrix::SMPTE240M) == AVCOL_SPC_SMPTE240M &&
              int(YuvMatrix::SMPTE240M) == SWS_CS_SMPTE240M);
static_assert(int(YuvMatrix::BT2020) == AVCOL_SPC_BT2020_NCL &&
              int(YuvMatrix::BT2020) == SWS_CS_BT2020);

int MatrixOf(const AVFrame& frame)
{
    return int(ChooseYuvMatrix(Libav::StoredCode(frame.colorspace), frame.height));
}

struct Shape
{
    int format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;

    bool operator==(const Shape&) const = default;
};

/// The scaler's own siting of chroma, for a picture converted whole.
constexpr int kWholePicture = -513;

/// Each field of an interlaced 4:2:0 picture has its chroma a quarter of a row of its luma above
/// the middle of the pair of rows that it covers in the top field, and a quarter below it in the
/// bottom one, as the rows of chroma that the fields share out lie among the picture's rows. These
/// are the places that ffmpeg's scale filter gives each field, converted alone, of 8-bit planes of
/// 4:2:0 (yuv420p); the fields of any other 4:2:0 it converts with their chroma centred, and so
/// does the packer.
constexpr int kFieldChromaRow[2] = {64, 192};

struct Conversion
{
    Shape from;
    Shape to;
    bool fromFullRange = false;
    int matrix = 0; ///< of the side that is YUV
    /// Where the rows of chroma lie among those of luma, in 256ths of a row of luma, on the side
    /// that subsamples them; the scaler's own choice where this is kWholePicture.
    int chromaRow = kWholePicture;

    bool operator==(const Conversion&) const = default;
};

int FlagsFor(const Conversion& conversion)
{
    const bool shrinks = conversion.to.width < conversion.from.width;
    const int filter = shrinks ? SWS_AREA : SWS_BICUBIC;
    if (IsRgb(conversion.from.format) || IsRgb(conversion.to.format))
        return filter | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    return filter;
}

/// `chromaRow` on a side of 8-bit planes of 4:2:0 (see kFieldChromaRow); the scaler's own siting
/// on any other.
int SitingOn(const Shape& side, int chromaRow)
{
    return side.format == AV_PIX_FMT_YUV420P ? chromaRow : kWholePicture;
}

/// The rows of chroma in an interlaced 4:2:0 picture belong to the two fields in turn. They are
/// converted field by field where chroma is subsampled otherwise at the same size, and where
/// 4:2:0 is scaled to a draft size: a draft of the interlaced 4:2:0 layout is read by its fields
/// too, which a picture scaled whole no longer has. So is 4:2:0 whose height is 2 more than a
/// multiple of 4 (486 lines), its bottom field a row of chroma short (see LacksChromaRow).
bool NeedsSeparateFields(const AVFrame& frame, const Shape& to)
{
    const int fromShift = Libav::Describe(frame.format).log2_chroma_h;
    const int toShift = Libav::Describe(to.format).log2_chroma_h;
    const bool resubsamples = fromShift != toShift && frame.height == to.height;
    const bool scalesFields = fromShift == 1 && toShift == 1 && frame.height != to.height;
    // Each field with a row of chroma of its own.
    const auto fieldsHaveChroma = [](int height) { return height % 2 == 0 && height >= 4; };
    return frame.interlaced_frame && (resubsamples || scalesFields) &&
           fieldsHaveChroma(frame.height) && fieldsHaveChroma(to.height);
}

/// The scaler takes a field of 4:2:0 to have half as many rows of chroma as of luma, rounded up. Of
/// a picture of 4 n + 2 rows the top field has 2 n + 1 rows and n + 1 rows of chroma, the bottom
/// one as many rows and n rows of chroma: its last row of luma has none of its own. Read, that
/// field takes its last row of chroma once more, as the scaler takes the edge row for any row
/// beyond a picture; written, its row beyond is left out. (ffmpeg's scale filter reads and writes
/// whatever lies past the plane there: with a decoder's frame, the coded rows below the picture,
/// and so the last rows of that field in its conversion differ from ours there alone.)
bool LacksChromaRow(int format, int height, int fields, int field)
{
    return fields == 2 && field == 1 && Libav::Describe(format).log2_chroma_h == 1 &&
           height % 4 == 2;
}

/// A view of some rows of a frame's pixels, for the scaler's frame interface, which keeps a
/// reference to each of its frames: its buffer owns nothing, so the view lasts no longer than the
/// frame that it shows.
class Borrowed
{
public:
    /// Every `step`th row from `first` on (the palette of a paletted frame whole); width and
    /// height are those of the conversion's side.
    Borrowed(const AVFrame& frame, int first, int step, int width, int height)
    {
        AVFrame& view = *mView;
        view.format = frame.format;
        view.width = width;
        view.height = height;
        for (int plane = 0; plane < 4; ++plane) {
            const bool isPalette = plane == 1 && frame.format == AV_PIX_FMT_PAL8;
            view.data[plane] = Libav::Row(frame, plane, isPalette ? 0 : first);
            view.linesize[plane] = frame.linesize[plane] * (isPalette ? 1 : step);
        }
        view.extended_data = view.data;
        static uint8_t nothing;
        view.buf[0] = av_buffer_create(
            &nothing, 1, [](void*, uint8_t*) {}, nullptr, 0);
    }

    /// Takes the chroma planes (1 and 2) from the first rows of `rows` instead.
    void TakeChromaFrom(const AVFrame& rows)
    {
        for (int plane = 1; plane < 3; ++plane) {
            mView->data[plane] = rows.data[plane];
            mView->linesize[plane] = rows.linesize[plane];
        }
    }

    /// False where the view's buffer could not be had.
    explicit operator bool() const { return mView->buf[0] != nullptr; }
    AVFrame* Get() const { return mView.get(); }

private:
    Libav::FramePtr mView = Libav::MakeFrame();
};

} // namespace

class FramePacker::Scaler
{
public:
    explicit Scaler(int32_t bandRows) : mBandRows(std::max(bandRows, 1)) {}

    /// The result lasts until the next call; null on failure.
    const AVFrame* Convert(const AVFrame& frame, const Shape& to, int matrix)
    {
        const int fields = NeedsSeparateFields(frame, to) ? 2 : 1;
        if (!Libav::EnsurePixels(*mResult, AVPixelFormat(to.format), to.width, to.height))
            return nullptr;

        for (int field = 0; field < fields; ++field) {
            const Conversion conversion{{frame.format, frame.width, frame.height / fields},
                                        {to.format, to.width, to.height / fields},
                                        IsFullRangeYuv(frame),
                                        matrix,
                                        fields == 2 ? kFieldChromaRow[field] : kWholePicture};
            try {
                Borrowed from(frame, field, fields, conversion.from.width, conversion.from.height);
                Borrowed into(*mResult, field, fields, conversion.to.width, conversion.to.height);
                if (!from || !into) {
                    vodurav::utility::NoteFailedAllocation();
                    return nullptr;
                }
                const bool fromLacks = LacksChromaRow(frame.format, frame.height, fields, field);
                const bool intoLacks = LacksChromaRow(to.format, to.height, fields, field);
                if (fromLacks) {
                    if (!FieldChroma(*mFieldChromaIn, frame))
                        return nullptr;
                    CopyFieldChroma(frame, field, *mFieldChromaIn, true);
                    from.TakeChromaFrom(*mFieldChromaIn);
                }
                if (intoLacks) {
                    if (!FieldChroma(*mFieldChromaOut, *mResult))
                        return nullptr;
                    into.TakeChromaFrom(*mFieldChromaOut);
                }
                if (const int status =
                        mPools[field].Scale(conversion, *from.Get(), *into.Get(), mBandRows);
                    status < 0)
                    return NoteIfShortOfMemory(status);
                if (intoLacks)
                    CopyFieldChroma(*mResult, field, *mFieldChromaOut, false);
            } catch (const std::bad_alloc&) {
                vodurav::utility::NoteFailedAllocation();
                return nullptr;
            }
        }
        return mResult.get();
    }

private:
    using ContextPtr = std::unique_ptr<SwsContext, void (*)(SwsContext*)>;

    /// Planes for the rows of chroma of the bottom field of `picture` and one row more
    /// (LacksChromaRow).
    static bool FieldChroma(AVFrame& rows, const AVFrame& picture)
    {
        const int ownRows = picture.height / 4;
        // A frame of twice as many rows as its planes of chroma are to have.
        if (Libav::EnsurePixels(rows, AVPixelFormat(picture.format), picture.width,
                                2 * (ownRows + 1)))
            return true;
        vodurav::utility::NoteFailedAllocation();
        return false;
    }

    /// The rows of chroma of `field` of `picture` into `rows`, its last row once more, where
    /// `intoRows`; else back from `rows`.
    static void CopyFieldChroma(const AVFrame& picture, int field, const AVFrame& rows,
                                bool intoRows)
    {
        const int ownRows = picture.height / 4;
        // Of interleaved chroma (NV12), plane 1 alone.
        for (int plane = 1; plane < 3 && picture.data[plane]; ++plane) {
            const auto rowBytes =
                size_t(av_image_get_linesize(AVPixelFormat(picture.format), picture.width, plane));
            for (int row = 0; row < ownRows; ++row) {
                uint8_t* own = Libav::Row(picture, plane, 2 * row + field);
                uint8_t* copy = Libav::Row(rows, plane, row);
                intoRows ? std::memcpy(copy, own, rowBytes) : std::memcpy(own, copy, rowBytes);
            }
            if (intoRows)
                std::memcpy(Libav::Row(rows, plane, ownRows), Libav::Row(rows, plane, ownRows - 1),
                            rowBytes);
        }
    }

    /// Scalers of one conversion, one for each band that runs at once. Every band of a picture
    /// reads all of the picture and writes its own rows, so each gives the rows that the picture
    /// scaled whole gives: the vertical filters of chroma see the same rows whatever band asks.
    class Pool
    {
    public:
        /// Of a side that `Borrowed` shows; a negative AVERROR on failure.
        int Scale(const Conversion& conversion, const AVFrame& from, const AVFrame& into,
                  int32_t bandRows)
        {
            if (!(conversion == mConversion)) {
                mIdle.clear();
                mConversion = conversion;
            }
            int status = 0;
            ContextPtr first = Take(status);
            if (!first)
                return status;
            // The scaler takes bands of output on rows of its subsampled chroma, the last one too
            // (unless it is the whole picture). Its bands of 4:2:0 output differ from the whole
            // picture's rows at each band's first rows, in luma too (libswscale 6.7), so such a
            // picture is converted whole.
            const auto alignment = int32_t(sws_receive_slice_alignment(first.get()));
            const int32_t rows = conversion.to.height;
            const bool subsamplesRows = Libav::Describe(conversion.to.format).log2_chroma_h > 0;
            const int32_t band =
                rows % alignment == 0 && !subsamplesRows
                    ? (std::min(bandRows, rows) + alignment - 1) / alignment * alignment
                    : rows;
            Give(std::move(first));

            std::atomic<int> failure = 0;
            vodurav::threads::ForEachBand(rows, band, [&](int32_t firstRow, int32_t endRow) {
                int result = 0;
                if (ContextPtr context = Take(result)) {
                    result = ScaleRows(context.get(), from, into, firstRow, endRow - firstRow);
                    Give(std::move(context));
                }
                if (result < 0) {
                    int none = 0;
                    failure.compare_exchange_strong(none, result);
                }
            });
            return failure.load();
        }

    private:
        /// An idle scaler, or a new one; null with `status` set where none can be had.
        ContextPtr Take(int& status)
        {
            {
                const std::lock_guard lock(mMutex);
                if (!mIdle.empty()) {
                    ContextPtr context = std::move(mIdle.back());
                    mIdle.pop_back();
                    return context;
                }
            }
            return Make(mConversion, status);
        }

        /// Kept for the next band; freed where it cannot be kept.
        void Give(ContextPtr context)
        {
            const std::lock_guard lock(mMutex);
            try {
                mIdle.push_back(std::move(context));
            } catch (const std::bad_alloc&) {}
        }

        static int ScaleRows(SwsContext* context, const AVFrame& from, const AVFrame& into,
                             int32_t firstRow, int32_t rowCount)
        {
            int status = sws_frame_start(context, const_cast<AVFrame*>(&into), &from);
            if (status >= 0)
                status = sws_send_slice(context, 0, unsigned(from.height));
            if (status >= 0)
                status = sws_receive_slice(context, unsigned(firstRow), unsigned(rowCount));
            sws_frame_end(context);
            return status;
        }

        static ContextPtr Make(const Conversion& conversion, int& status)
        {
            ContextPtr context(sws_alloc_context(), sws_freeContext);
            if (!context) {
                status = AVERROR(ENOMEM);
                return context;
            }

            // The range has to be known before the scaler chooses its road. It is given as
            // `src_range` of the twin format, which the scaler does not override by the format's
            // name.
            const std::pair<const char*, int> options[] = {
                {"src_format", Libav::WithoutRangeName(conversion.from.format)},
                {"dst_format", conversion.to.format},
                {"srcw", conversion.from.width},
                {"dstw", conversion.to.width},
                {"srch", conversion.from.height},
                {"dsth", conversion.to.height},
                {"src_range", conversion.fromFullRange},
                {"sws_flags", FlagsFor(conversion)},
                {"src_v_chr_pos", SitingOn(conversion.from, conversion.chromaRow)},
                {"dst_v_chr_pos", SitingOn(conversion.to, conversion.chromaRow)},
            };
            for (const auto& option : options)
                av_opt_set_int(context.get(), option.first, option.second, 0);
            if (status = sws_init_context(context.get(), nullptr, nullptr); status < 0) {
                context.reset();
                return context;
            }
            if (IsRgb(conversion.from.format) != IsRgb(conversion.to.format))
                SetMatrix(context.get(), conversion.matrix);
            return context;
        }

        Conversion mConversion;
        std::mutex mMutex;
        std::vector<ContextPtr> mIdle;
    };

    /// The scaler answers ENOMEM where its tables or buffers cannot be had; a caller on this
    /// thread tells that from a conversion that it cannot make.
    static AVFrame* NoteIfShortOfMemory(int status)
    {
        if (status == AVERROR(ENOMEM))
            vodurav::utility::NoteFailedAllocation();
        return nullptr;
    }

    static void SetMatrix(SwsContext* context, int matrix)
    {
        int* unusedTable = nullptr;
        int fromRange, toRange, brightness, contrast, saturation;
        if (sws_getColorspaceDetails(context, &unusedTable, &fromRange, &unusedTable, &toRange,
                                     &brightness, &contrast, &saturation) >= 0) {
            const int* table = sws_getCoefficients(matrix);
            sws_setColorspaceDetails(context, table, fromRange, table, toRange, brightness,
                                     contrast, saturation);
        }
    }

    const int32_t mBandRows;
    /// Of the whole picture or of the top field (0), and of the bottom one (1).
    Pool mPools[2];
    Libav::FramePtr mResult = Libav::MakeFrame();
    /// The bottom field's rows of chroma, of the picture read and of the one written.
    Libav::FramePtr mFieldChromaIn = Libav::MakeFrame();
    Libav::FramePtr mFieldChromaOut = Libav::MakeFrame();
};

std::optional<YuvMatrix> NamedYuvMatrix(int32_t named)
{
    switch (named) {
    case AVCOL_SPC_BT709:
        return YuvMatrix::BT709;
    case AVCOL_SPC_FCC:
        return YuvMatrix::FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return YuvMatrix::BT601;
    case AVCOL_SPC_SMPTE240M:
        return YuvMatrix::SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return YuvMatrix::BT2020;
    default:
        return std::nullopt;
    }
}

YuvMatrix ChooseYuvMatrix(int32_t named, int32_t storedHeight)
{
    return NamedYuvMatrix(named).value_or(IsHighDefinition(storedHeight) ? YuvMatrix::BT709
                                                                         : YuvMatrix::BT601);
}

FramePacker::FramePacker(int32_t bandRows) : mScaler(std::make_unique<Scaler>(bandRows)) {}

FramePacker::~FramePacker() = default;

bool FramePacker::Pack(const AVFrame& frame, const Picture& picture)
{
    if (!IsUsable(picture) || !av_pix_fmt_desc_get(AVPixelFormat(frame.format)))
        return false;
    const Layout& layout = *FindLayout(picture.format, frame.format);
    const Shape wanted{layout.planes, picture.width, picture.height};

    // Float RGB takes the decoder's own samples through the picture's matrix; the scaler's
    // 16-bit planes on the way would round them, and darken white by its coefficients.
    if (frame.width == picture.width && frame.height == picture.height &&
        HasExactFloats(frame, picture.format)) {
        if (ConvertPlanesToExactFloats(frame, YuvMatrix(MatrixOf(frame)), IsFullRangeYuv(frame),
                                       picture))
            return true;
        vodurav::utility::NoteFailedAllocation();
        return false;
    }
    const AVFrame* planes = &frame;
    if (Shape{frame.format, frame.width, frame.height} != wanted || IsFullRangeYuv(frame)) {
        const int ownMatrix = picture.format & kPW709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        planes = mScaler->Convert(frame, wanted, IsRgb(frame.format) ? ownMatrix : MatrixOf(frame));
    }
    if (planes)
        WritePicture(layout, *planes, picture);
    return planes != nullptr;
}

bool FramePacker::PackRows(const AVFrame& frame, const Picture& picture, int firstRow, int rowCount)
{
    if (!IsUsable(picture) || !av_pix_fmt_desc_get(AVPixelFormat(frame.format)) || firstRow < 0 ||
        rowCount < 0 || rowCount > picture.height - firstRow)
        return false;
    const Layout& layout = *FindLayout(picture.format, frame.format);
    if (!layout.pack || layout.planes != frame.format || frame.width != picture.width ||
        frame.height != picture.height || IsFullRangeYuv(frame))
        return false;
    WritePackedRows(layout, frame, picture, firstRow, rowCount);
    return true;
}

} // namespace Pixwell
