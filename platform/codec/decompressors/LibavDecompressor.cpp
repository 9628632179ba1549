#include "platform/codec/decompressors/LibavDecompressor.h"

#include "platform/abi/Suites.h"
#include "platform/codec/decompressors/Planes.h"
#include "platform/core/Bands.h"
#include "platform/core/Executors.h"
#include "platform/frames/VideoFrames.h"
#include "platform/pixels/FrameFormats.h"

#include <atomic>
#include <cstring>

namespace Varnel {
namespace {

/// Codecs pad a picture to whole blocks, at most of this size.
constexpr int32_t kLargestBlock = 32;

/// A damaged header must not make the decoder allocate a picture of any size it claims.
int64_t MostPixels(int32_t width, int32_t height)
{
    constexpr int64_t kMargin = 128;
    return 2 * (width + kMargin) * (height + kMargin);
}

/// A picture without rows when the frame is not what the caller says it is.
Pixwell::Picture PictureOf(const SvPixSuite& suite, SvPix frame, int32_t width, int32_t height,
                           zelmediatypes::PixelFormat format)
{
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    SvRect bounds = {};
    SvPixelFormat actual = SvPixelFormat::Invalid;
    suite.GetPixels(frame, PixAccess::Write, &pixels);
    suite.GetRowBytes(frame, &rowBytes);
    suite.GetBounds(frame, &bounds);
    suite.GetPixelFormat(frame, &actual);
    if (bounds.right - bounds.left != width || bounds.bottom - bounds.top != height ||
        actual != SvPixelFormat{format.GetName()})
        return {};
    return QB::PictureInFrame(pixels, rowBytes, format, width, height);
}

/// Pictures that decompressors decode at this moment, in the whole process.
std::atomic<int> gDecoding = 0;

class Decoding
{
public:
    Decoding() { gDecoding.fetch_add(1); }
    ~Decoding() { gDecoding.fetch_sub(1); }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
};

int CountProcessors()
{
    try {
        return std::max(vodurav::threads::GetDecodeExecutor()->GetParallelism(), 1);
    } catch (...) {
        return 1;
    }
}

/// Where every processor has a picture of its own, splitting one only makes them wait for each
/// other.
bool HasIdleProcessors()
{
    static const int processors = CountProcessors();
    return gDecoding.load() < processors;
}

/// In bands too, while processors are idle: the host's frames are new to the process at the start
/// of play, and the kernel's first write into each page costs more than packing it. A picture
/// that needs converting first is written whole, by the caller.
bool PackInBands(const AVFrame& picture, const Pixwell::Picture& destination)
{
    if (!HasIdleProcessors() || !Pixwell::FramePacker::PackRows(picture, destination, 0, 0))
        return false;
    constexpr int32_t kBandRows = 64;
    std::atomic<bool> packed = true;
    try {
        vodurav::threads::ForEachBand(
            destination.height, kBandRows, [&](int32_t first, int32_t end) {
                if (!Pixwell::FramePacker::PackRows(picture, destination, first, end - first))
                    packed = false;
            });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return packed;
}

using Job = int (*)(AVCodecContext*, void*, int, int);

/// libavcodec's execute2, as its own threads would run it: every job once, each result in
/// `results` when there are results to give, 0 for the call.
int ExecuteInBands(AVCodecContext* context, Job job, void* argument, int* results, int count)
{
    const auto run = [&](int32_t first, int32_t end) {
        for (int32_t at = first; at < end; ++at) {
            const int result = job(context, argument, at, 0);
            if (results) {
                results[at] = result;
            }
        }
    };
    if (!HasIdleProcessors()) {
        run(0, count);
        return 0;
    }
    // Small bands, so that a band thread that the system sets aside in the middle of one keeps
    // the picture waiting for little: 1080p ProRes has some thousand slices.
    constexpr int32_t kBandsPerPicture = 64;
    try {
        vodurav::threads::ForEachBand(count, std::max(count / kBandsPerPicture, 1), run);
    } catch (...) {
        // Nothing may leave through libavcodec. Only the job's own memory can fail, before any
        // band has begun.
        run(0, count);
    }
    return 0;
}

} // namespace

void LibavDecompressor::RunsJobsInBands(AVCodecContext& context)
{
    context.execute2 = ExecuteInBands;
}

void LibavDecompressor::Initialize(int32_t width, int32_t height, zelmediatypes::PixelFormat,
                                   const CodecParams& codecParams,
                                   const vodurav::proplist::PropList& decoderParams)
{
    mWidth = width;
    mHeight = height;
    mCodecParams = codecParams;
    mDecoderParams = decoderParams;
    mTaggedMatrix = decoderParams.GetValue<int32_t>(kDecoderParameter_TaggedMatrix)
                        .value_or(AVCOL_SPC_UNSPECIFIED);
    mIsTaggedFullRange =
        decoderParams.GetValue<bool>(kDecoderParameter_TaggedFullRange).value_or(false);
    OpenDecoder();
}

void LibavDecompressor::OpenDecoder()
{
    const AVCodec* decoder = avcodec_find_decoder(mCodec);
    mContext.reset(decoder && mPacket ? avcodec_alloc_context3(decoder) : nullptr);
    if (!mContext)
        return;
    mContext->width = mWidth;
    mContext->height = mHeight;
    mContext->max_pixels = MostPixels(mWidth, mHeight);
    mContext->thread_count = 1;
    mContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    mContext->err_recognition = AV_EF_EXPLODE;
    Configure(*mContext, {mCodecData.GetBytes(), mCodecParams, mDecoderParams});
    if (avcodec_open2(mContext.get(), decoder, nullptr) < 0)
        mContext.reset();
}

bool LibavDecompressor::DecodePacket(Bytes packet, AVFrame& picture)
{
    if (packet.empty() || packet.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    if (!FillPacket(packet)) {
        mIsShortOfMemory = true;
        return false;
    }
    int result = avcodec_send_packet(mContext.get(), mPacket.get());
    av_packet_unref(mPacket.get());
    if (result >= 0)
        result = avcodec_receive_frame(mContext.get(), &picture);
    if (result == AVERROR(EAGAIN) && avcodec_send_packet(mContext.get(), nullptr) >= 0)
        result = avcodec_receive_frame(mContext.get(), &picture);
    // The next frame may be any other, so nothing of this one may linger.
    avcodec_flush_buffers(mContext.get());
    mIsShortOfMemory = result == AVERROR(ENOMEM) || (result < 0 && !CanHoldPicture());
    return result >= 0 && picture.decode_error_flags == 0;
}

/// The codec says "out of memory" for only some of its allocations, and a plain failure for the
/// rest: a picture's worth of memory that cannot be had either tells them apart from damage.
bool LibavDecompressor::CanHoldPicture() const
{
    const std::unique_ptr<void, Libav::Deleter<av_freep>> probe(
        av_malloc(size_t(std::max(mWidth, 1)) * size_t(std::max(mHeight, 1)) * 4));
    return probe != nullptr;
}

bool LibavDecompressor::FillPacket(Bytes packet)
{
    // The decoder would copy a packet that it does not own into a fresh block of its size, which
    // each thread's heap then keeps when it is freed: the heaps of all the threads that decode
    // would hold a compressed frame each. The decoder's own buffer is reused instead, unless the
    // decoder still holds it.
    const size_t needed = packet.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!mPacketBuffer || size_t(mPacketBuffer->size) < needed ||
        !av_buffer_is_writable(mPacketBuffer.get())) {
        // With room for the larger samples that follow, which would each grow it again.
        mPacketBuffer.reset(av_buffer_alloc(needed + needed / 4));
        if (!mPacketBuffer)
            return false;
    }
    std::memcpy(mPacketBuffer->data, packet.data(), packet.size());
    std::memset(mPacketBuffer->data + packet.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    mPacket->buf = av_buffer_ref(mPacketBuffer.get());
    if (!mPacket->buf)
        return false;
    mPacket->data = mPacketBuffer->data;
    mPacket->size = static_cast<int>(packet.size());
    mPacket->flags = AV_PKT_FLAG_KEY;
    return true;
}

bool LibavDecompressor::DecodeSample(Bytes sample, bool, AVFrame& picture)
{
    return DecodePacket(sample, picture);
}

bool LibavDecompressor::FitToTrack(AVFrame& picture) const
{
    const auto crop = [](int& side, int32_t wanted) {
        if (side > wanted && side - wanted < kLargestBlock)
            side = wanted;
        return side == wanted;
    };
    const bool isThin = HasThinRasters() && int64_t{4} * picture.width == int64_t{3} * mWidth;
    return crop(picture.height, mHeight) && (isThin || crop(picture.width, mWidth));
}

AVColorSpace LibavDecompressor::MatrixOf(const AVFrame& picture) const
{
    const int32_t own = Libav::StoredCode(picture.colorspace);
    const bool ownWord = NamesItsOwnMatrix() && Pixwell::NamedYuvMatrix(own);
    const bool isTagged = Pixwell::NamedYuvMatrix(mTaggedMatrix).has_value();
    const int32_t named = isTagged && !ownWord ? mTaggedMatrix : own;
    return AVColorSpace(Pixwell::ChooseYuvMatrix(named, mHeight));
}

DecodeResult LibavDecompressor::DecompressPixels(const SvPixSuite* suite, const uint8_t* data,
                                                 size_t size, int32_t width, int32_t height,
                                                 zelmediatypes::PixelFormat format, SvPix frame)
{
    if (!mContext)
        return kDecoderNotReady;
    if (!suite || !frame)
        return kUnusableDestination;
    const Pixwell::Picture destination = PictureOf(*suite, frame, width, height, format);
    if (destination.format == kPWFormat_Unknown)
        return kUnusableDestination;

    const Decoding decoding;
    // Released when this call ends, so that the decoder can use its memory for the next picture.
    const std::unique_ptr<AVFrame, void (*)(AVFrame*)> picture(mPicture.get(), av_frame_unref);
    mIsShortOfMemory = false;
    if (!data || !DecodeSample({data, size}, format.HasAlpha(), *picture) ||
        !FitToTrack(*picture)) {
        // A flush is not enough: after an error the H.264 decoder gives slightly wrong pictures.
        OpenDecoder();
        return mIsShortOfMemory ? kDecoderShortOfMemory : kDamagedFrame;
    }

    // Decided here because a draft is no longer as tall as its picture.
    picture->colorspace = MatrixOf(*picture);
    if (mIsTaggedFullRange && picture->color_range == AVCOL_RANGE_UNSPECIFIED) {
        picture->color_range = AVCOL_RANGE_JPEG;
    }
    const AVFrame& source = MakeDraft(*picture, width, height, *mDraft) ? *mDraft : *picture;
    return PackInBands(source, destination) || mPacker.Pack(source, destination)
               ? kDecoded
               : kUnusableDestination;
}

DecodeResult LibavDecompressor::DecompressPixelsAsync(const Completion& completion,
                                                      const SvPixSuite* suite, const uint8_t* data,
                                                      size_t size, int32_t width, int32_t height,
                                                      zelmediatypes::PixelFormat format,
                                                      SvPix frame)
{
    DecodeResult result;
    try {
        result = DecompressPixels(suite, data, size, width, height, format, frame);
    } catch (const std::bad_alloc&) {
        result = kDecoderNotReady;
    }
    if (result != kDecoded && frame)
        QB::MarkFrameFailed(frame);
    completion(result, frame);
    return kDecoded;
}

} // namespace Varnel
