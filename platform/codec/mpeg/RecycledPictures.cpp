// libavcodec's own pool keeps the pictures of each decoder apart, and zeroes each new one on the
// thread that decodes, before the slices go out: at the start of play every decoder waits there
// for fresh pages, one page at a time, and when it closes its pool goes back page by page. From the
// recycler, a picture is a block that another decoder, or a host frame of about the same size, may
// have left, and the first write into a fresh one is shared by the slice threads.
#include "platform/codec/mpeg/RecycledPictures.h"

#include "platform/core/AllocationFailures.h"
#include "platform/core/RecycledMemory.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

using vodurav::utility::RecycledMemory;

/// Room after the last plane for vector code that reads a little past it.
constexpr size_t kTailPadding = 256;

std::atomic<size_t> gPicturesOut{0};

void ReturnPicture(void* memory, uint8_t*)
{
    gPicturesOut.fetch_sub(1, std::memory_order_relaxed);
    delete static_cast<RecycledMemory*>(memory);
}

struct PlaneLayout
{
    int linesizes[4] = {};
    size_t sizes[4] = {};
    size_t alignment = 0;

    size_t GetBlockSize() const
    {
        size_t size = kTailPadding;
        for (const size_t plane : sizes)
            size += FFALIGN(plane, alignment);
        return size;
    }
};

/// The rows and planes that the decoder needs for the picture, every row of every plane starting
/// on its boundary. Nothing for a format that cannot be laid out so.
std::optional<PlaneLayout> LayOut(AVCodecContext& context, const AVFrame& picture)
{
    const auto format = AVPixelFormat(picture.format);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    if (!description || (description->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        !(context.codec->capabilities & AV_CODEC_CAP_DR1))
        return std::nullopt;

    int width = picture.width;
    int height = picture.height;
    int alignments[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(&context, &width, &height, alignments);
    PlaneLayout layout;
    layout.alignment = size_t(*std::max_element(alignments, alignments + 4));
    if (layout.alignment == 0 || layout.alignment > RecycledMemory::kAlignment)
        return std::nullopt;
    // Wide enough that the subsampled rows are whole multiples of the boundary too.
    const int alignedWidth = FFALIGN(width, int(layout.alignment) << description->log2_chroma_w);
    if (av_image_fill_linesizes(layout.linesizes, format, alignedWidth) < 0)
        return std::nullopt;
    ptrdiff_t linesizes[4] = {};
    std::copy_n(layout.linesizes, 4, linesizes);
    if (av_image_fill_plane_sizes(layout.sizes, format, height, linesizes) < 0)
        return std::nullopt;
    return layout;
}

} // namespace

int GetRecycledPicture(AVCodecContext* context, AVFrame* picture, int flags)
{
    const std::optional<PlaneLayout> layout = LayOut(*context, *picture);
    if (!layout)
        return avcodec_default_get_buffer2(context, picture, flags);

    // A block of its own, so that it counts for the tally that the decoding thread counts for.
    const size_t size = layout->GetBlockSize();
    std::unique_ptr<RecycledMemory> memory(new (std::nothrow) RecycledMemory);
    if (!memory || !memory->Allocate(size)) {
        vodurav::utility::NoteFailedAllocation();
        return AVERROR(ENOMEM);
    }
    uint8_t* const data = memory->GetData();
    picture->buf[0] = av_buffer_create(data, size, ReturnPicture, memory.get(), 0);
    if (!picture->buf[0]) {
        vodurav::utility::NoteFailedAllocation();
        return AVERROR(ENOMEM);
    }
    memory.release();
    gPicturesOut.fetch_add(1, std::memory_order_relaxed);
    uint8_t* plane = data;
    for (int index = 0; index < 4 && layout->sizes[index] > 0; ++index) {
        picture->data[index] = plane;
        picture->linesize[index] = layout->linesizes[index];
        plane += FFALIGN(layout->sizes[index], layout->alignment);
    }
    picture->extended_data = picture->data;
    return 0;
}

size_t CountRecycledPictures()
{
    return gPicturesOut.load(std::memory_order_relaxed);
}
