#include "platform/codec/mpeg/BufferStream.h"

#include "platform/codec/mpeg/RecycledPictures.h"
#include "platform/core/AllocationFailures.h"

#include <algorithm>
#include <vector>

using QT::Bytes;
using QT::MpegHeaders;
using QT::PictureType;

namespace {

#if defined(__SANITIZE_THREAD__)
// libavcodec is not instrumented: the thread sanitizer cannot see the atomic reference counts with
// which its slice threads hand buffers back, and would report every reuse of one.
constexpr bool kMaySliceThreads = false;
#else
constexpr bool kMaySliceThreads = true;
#endif

} // namespace

bool bufstream::Open()
{
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    mContext.reset(decoder && mPacket ? avcodec_alloc_context3(decoder) : nullptr);
    if (!mContext)
        return false;
    // Frame threads would hold pictures back; slices give each picture at once, and the same.
    mContext->thread_count = kMaySliceThreads ? std::max(mSliceThreads, 1) : 1;
    mContext->thread_type = FF_THREAD_SLICE;
    // Each picture comes out as soon as it is decoded, and not in display order.
    mContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    mContext->err_recognition = AV_EF_EXPLODE;
    mContext->get_buffer2 = GetRecycledPicture;
    if (avcodec_open2(mContext.get(), decoder, nullptr) < 0)
        mContext.reset();
    return mContext != nullptr;
}

void bufstream::SetPictureSize(int32_t width, int32_t height)
{
    // The limit covers a scratch picture too, which has 280 rows however small the stream is.
    constexpr int64_t kPadding = 320;
    mMostPixels = (width + kPadding) * (height + kPadding);
}

void bufstream::ReleasePictures()
{
    mAnchors.clear();
    BeginChain();
    av_frame_unref(mBFrame.get());
    if (mContext)
        avcodec_flush_buffers(mContext.get());
}

const AVFrame* bufstream::GetLastAnchor() const
{
    return mChainLength > 0 ? mAnchors[mChainLength - 1].picture.get() : nullptr;
}

int bufstream::CountBandThreads() const
{
    return mContext ? std::max(mContext->thread_count, 1) : 1;
}

bool bufstream::ForEachBand(int bands, const std::function<bool(int band)>& work)
{
    struct Band
    {
        const std::function<bool(int)>* work;
        int index;
    };
    std::vector<Band> each;
    for (int band = 0; band < bands; ++band)
        each.push_back({&work, band});
    std::vector<int> results(each.size(), 0);
    const auto run = [](AVCodecContext*, void* band) {
        const auto& [work, index] = *static_cast<const Band*>(band);
        try {
            return (*work)(index) ? 0 : -1;
        } catch (...) {
            // Nothing may leave through libavcodec's threads.
            return -1;
        }
    };
    if (!mContext || bands < 2) {
        return std::ranges::all_of(each, [&](Band& band) { return run(nullptr, &band) == 0; });
    }
    // Between pictures the context's threads are free: its own way of sharing out work serves
    // ours.
    mContext->execute(mContext.get(), run, each.data(), results.data(), bands, sizeof(Band));
    return std::ranges::all_of(results, [](int result) { return result == 0; });
}

const AVFrame* bufstream::Decode(Bytes frame, const MpegHeaders& headers)
{
    mIsShortOfMemory = false;
    if (mChainLength == 0 && headers.type != PictureType::I)
        return nullptr;
    return headers.type == PictureType::B ? DecodeBFrame(frame, headers)
                                          : DecodeAnchor(frame, headers);
}

const AVFrame* bufstream::DecodeAnchor(Bytes frame, const MpegHeaders& headers)
{
    const auto isSame = [&](const Anchor& known) { return std::ranges::equal(known.bytes, frame); };
    if (mChainLength == 0) {
        const auto start = std::ranges::find_if(mAnchors, isSame);
        if (start != mAnchors.end())
            mAnchors.erase(mAnchors.begin(), start);
    }
    if (mChainLength == mAnchors.size() || !isSame(mAnchors[mChainLength])) {
        Anchor anchor{vodurav::utility::RecycledMemory::Create(frame.size()),
                      {},
                      headers,
                      Libav::MakeFrame()};
        if (anchor.storage->GetSize() != frame.size() || !anchor.picture) {
            mIsShortOfMemory = true;
            BeginChain();
            return nullptr;
        }
        std::ranges::copy(frame, anchor.storage->GetData());
        anchor.bytes = {anchor.storage->GetData(), frame.size()};
        mAnchors.reserve(mChainLength + 1);
        if (!ReturnToEndOfChain(headers) || !DecodePacket(frame, headers, *anchor.picture)) {
            BeginChain();
            return nullptr;
        }
        mAnchors.push_back(std::move(anchor));
    }
    ++mChainLength;
    return GetLastAnchor();
}

const AVFrame* bufstream::DecodeBFrame(Bytes frame, const MpegHeaders& headers)
{
    const bool hasReferences = mChainLength > 1 || mAnchors.front().headers.isClosedGop;
    return hasReferences && ReturnToEndOfChain(headers) && DecodePacket(frame, headers, *mBFrame)
               ? mBFrame.get()
               : nullptr;
}

/// Decodes the chain again unless the context stands at its end, as `next` needs it.
bool bufstream::ReturnToEndOfChain(const MpegHeaders& next)
{
    if (mContext && mChainLength == mAnchors.size() && !mMatrices.AreUsedBy(next))
        return true;
    mAnchors.resize(mChainLength);
    mMatrices = {};
    if (mContext)
        avcodec_flush_buffers(mContext.get());
    const auto decodeAgain = [&](Anchor& anchor) {
        return DecodePacket(anchor.bytes, anchor.headers, *anchor.picture);
    };
    if (!mContext && !Open()) {
        // A context that the codec has is refused only for want of memory.
        mIsShortOfMemory = true;
    } else if (std::ranges::all_of(mAnchors, decodeAgain)) {
        return true;
    }
    mAnchors.clear();
    BeginChain();
    return false;
}

bool bufstream::DecodePacket(Bytes frame, const MpegHeaders& headers, AVFrame& picture)
{
    if (frame.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    // Released first, so that its memory can take the new picture.
    av_frame_unref(&picture);
    mMatrices.Follow(headers);
    mContext->max_pixels = mMostPixels;
    // The packet's buffer is only memory; so are the codec's own failures that say so, and those of
    // the pictures that it asks for, which it may not pass on as such.
    const vodurav::utility::AllocationWatch watch;
    int status =
        StagePacket(frame) ? avcodec_send_packet(mContext.get(), mPacket.get()) : AVERROR(ENOMEM);
    av_packet_unref(mPacket.get());
    if (status >= 0)
        status = avcodec_receive_frame(mContext.get(), &picture);
    if (status < 0 || picture.decode_error_flags != 0) {
        mIsShortOfMemory |=
            status == AVERROR(ENOMEM) || watch.SawFailure() || (status < 0 && !CanHoldPicture());
        mContext.reset();
    }
    return mContext != nullptr;
}

/// The codec says "out of memory" for only some of its allocations, and a plain failure for the
/// rest: a picture's worth of memory that cannot be had either tells them apart from damage.
bool bufstream::CanHoldPicture() const
{
    const std::unique_ptr<void, Libav::Deleter<av_freep>> probe(
        av_malloc(size_t(std::max<int64_t>(mMostPixels, 1)) * 2));
    return probe != nullptr;
}

/// Copies the frame into the kept buffer, which grows by half again when it is too small, and is
/// replaced when the decoder still holds it.
bool bufstream::StagePacket(Bytes frame)
{
    const size_t needed = frame.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!mPacketBytes || mPacketBytes->size < needed ||
        !av_buffer_is_writable(mPacketBytes.get())) {
        mPacketBytes.reset(av_buffer_alloc(needed + needed / 2));
        if (!mPacketBytes)
            return false;
    }
    std::ranges::copy(frame, mPacketBytes->data);
    std::fill_n(mPacketBytes->data + frame.size(), AV_INPUT_BUFFER_PADDING_SIZE, uint8_t{0});
    mPacket->buf = av_buffer_ref(mPacketBytes.get());
    if (!mPacket->buf)
        return false;
    mPacket->data = mPacketBytes->data;
    mPacket->size = static_cast<int>(frame.size());
    return true;
}
