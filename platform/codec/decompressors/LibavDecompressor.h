// What all decompressors share: a libavcodec decoder on the calling thread, and the way from its
// picture into the host's frame. A codec overrides only the steps in which it differs.
#pragma once

#include "platform/codec/Decompressor.h"
#include "platform/pixels/FramePacker.h"
#include "platform/pixels/Libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Varnel {

using Bytes = std::span<const uint8_t>;

class LibavDecompressor : public DecompressorBase
{
public:
    explicit LibavDecompressor(AVCodecID codec) : mCodec(codec) {}

    bool AcceptsCodecData() const override { return false; }
    void Initialize(int32_t width, int32_t height, zelmediatypes::PixelFormat format,
                    const CodecParams& codecParams,
                    const vodurav::proplist::PropList& decoderParams) final;
    void SetCodecData(const TV::BinaryData& data) final { mCodecData = data; }
    DecodeResult DecompressPixels(const SvPixSuite* suite, const uint8_t* data, size_t size,
                                  int32_t width, int32_t height, zelmediatypes::PixelFormat format,
                                  SvPix frame) final;
    DecodeResult DecompressPixelsAsync(const Completion& completion, const SvPixSuite* suite,
                                       const uint8_t* data, size_t size, int32_t width,
                                       int32_t height, zelmediatypes::PixelFormat format,
                                       SvPix frame) final;
    void Shutdown() final { mContext.reset(); }

protected:
    struct Setup
    {
        Bytes codecData;
        Bytes codecParams;
        const vodurav::proplist::PropList& decoderParams;
    };

    /// Called before the decoder is opened.
    virtual void Configure(AVCodecContext&, const Setup&) {}
    /// Makes the sample's picture the right way up; a picture a little too large is cropped later.
    virtual bool DecodeSample(Bytes sample, bool wantsAlpha, AVFrame& picture);
    /// Whether the codec may store three columns for every four that the track shows.
    virtual bool HasThinRasters() const { return false; }
    /// Whether the matrix that the decoder gives its pictures is the stream's own word, which the
    /// movie's 'colr' atom then does not override.
    virtual bool NamesItsOwnMatrix() const { return true; }
    /// Lets the decoder run the independent jobs of one picture (its slices) on the band threads
    /// while fewer pictures decode at once than there are processors, which is the case for large
    /// frames, of which the host asks for few at a time. Only for a codec whose jobs share nothing
    /// by the thread number that libavcodec gives them: these all get 0.
    static void RunsJobsInBands(AVCodecContext& context);

    /// False when the decoder gives no picture, or one that it had to patch up.
    bool DecodePacket(Bytes packet, AVFrame& picture);
    int32_t TrackHeight() const { return mHeight; }
    /// A fresh decoder, as after an error.
    void OpenDecoder();

private:
    /// The packet refers to a padded copy of `packet`, which it holds until it is unreferenced.
    bool FillPacket(Bytes packet);
    bool FitToTrack(AVFrame& picture) const;
    /// The matrix that the picture is converted by, by its own word or the movie's.
    AVColorSpace MatrixOf(const AVFrame& picture) const;
    bool CanHoldPicture() const;

    AVCodecID mCodec;
    TV::BinaryData mCodecData;
    CodecParams mCodecParams;
    vodurav::proplist::PropList mDecoderParams;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    /// The AVColorSpace that the movie's 'colr' atom names; unspecified where it names none.
    int32_t mTaggedMatrix = AVCOL_SPC_UNSPECIFIED;
    /// The movie says full range of a stream that says no range of its own.
    bool mIsTaggedFullRange = false;
    std::unique_ptr<AVCodecContext, Libav::Deleter<avcodec_free_context>> mContext;
    std::unique_ptr<AVPacket, Libav::Deleter<av_packet_free>> mPacket{av_packet_alloc()};
    std::unique_ptr<AVBufferRef, Libav::Deleter<av_buffer_unref>> mPacketBuffer;
    Libav::FramePtr mPicture = Libav::MakeFrame();
    Libav::FramePtr mDraft = Libav::MakeFrame();
    Pixwell::FramePacker mPacker;
    /// Whether the last packet gave no picture for want of memory, which is no damage.
    bool mIsShortOfMemory = false;
};

} // namespace Varnel
