// libavcodec's MPEG-2 decoder, fed with chains of frames: an I frame, the anchors that build on it,
// and perhaps B frames. Neighbouring requests bring nearly the same chain, so the anchors decoded
// last are remembered, and recognised by their bytes.
#pragma once

#include "platform/container/tracks/MpegHeaders.h"
#include "platform/core/RecycledMemory.h"
#include "platform/pixels/Libav.h"

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

class bufstream
{
public:
    /// `sliceThreads` decode the rows of one picture together.
    explicit bufstream(int sliceThreads = 1) : mSliceThreads(sliceThreads) {}

    bool Open();

    /// Keeps a damaged header from claiming memory for any other size.
    void SetPictureSize(int32_t width, int32_t height);

    /// Frames that follow refer to none that came before.
    void BeginChain() { mChainLength = 0; }
    /// Lets go of every picture, the context's own among them; the next chain decodes its
    /// anchors again.
    void ReleasePictures();

    /// The picture lasts until the next call. Null for a damaged frame, and for one whose
    /// references the chain lacks; after a damaged anchor the chain begins anew.
    const AVFrame* Decode(QT::Bytes frame, const QT::MpegHeaders& headers);
    /// Whether the last Decode gave no picture because memory could not be had.
    bool WasShortOfMemory() const { return mIsShortOfMemory; }

    /// Null at the beginning of a chain.
    const AVFrame* GetLastAnchor() const;

    /// Runs `work` for each band from 0 to `bands` - 1 on the slice threads, which wait between
    /// pictures, and returns when all have run: true when each of them did. Without slice
    /// threads, one after the other.
    bool ForEachBand(int bands, const std::function<bool(int band)>& work);
    /// The threads that ForEachBand shares the bands out to.
    int CountBandThreads() const;

private:
    struct Anchor
    {
        /// Anchors come and go with every GOP, at every size: they take their blocks from the
        /// recycler, where a block of a similar size waits, and not from the allocator's heaps,
        /// which they would fragment more the longer play goes on.
        std::shared_ptr<vodurav::utility::RecycledMemory> storage;
        QT::Bytes bytes;
        QT::MpegHeaders headers;
        Libav::FramePtr picture;
    };

    const AVFrame* DecodeAnchor(QT::Bytes frame, const QT::MpegHeaders& headers);
    const AVFrame* DecodeBFrame(QT::Bytes frame, const QT::MpegHeaders& headers);
    bool ReturnToEndOfChain(const QT::MpegHeaders& next);
    bool DecodePacket(QT::Bytes frame, const QT::MpegHeaders& headers, AVFrame& picture);
    bool StagePacket(QT::Bytes frame);
    bool CanHoldPicture() const;

    /// Null after a damaged frame, which may have left anything in it.
    std::unique_ptr<AVCodecContext, Libav::Deleter<avcodec_free_context>> mContext;
    std::unique_ptr<AVPacket, Libav::Deleter<av_packet_free>> mPacket{av_packet_alloc()};
    /// The bytes of the packet in decoding, kept for the next. A packet without a buffer of its
    /// own would be copied into a fresh one each time, and those of every size between 100 KB and
    /// 1 MB fragment the allocator's heaps more the longer play goes on.
    std::unique_ptr<AVBufferRef, Libav::Deleter<av_buffer_unref>> mPacketBytes;
    const int mSliceThreads;
    int64_t mMostPixels = 0;
    bool mIsShortOfMemory = false;

    /// From an I frame on, in the order in which the context has seen them.
    std::vector<Anchor> mAnchors;
    /// How many of them the present chain has brought so far.
    size_t mChainLength = 0;
    QT::MatricesOfBFrames mMatrices;
    Libav::FramePtr mBFrame = Libav::MakeFrame();
};
