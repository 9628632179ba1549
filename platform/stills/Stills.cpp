#include "platform/stills/Stills.h"

#include "platform/core/AllocationFailures.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/ExactFloats.h"
#include "platform/pixels/FrameFormats.h"
#include "platform/pixels/Libav.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace QB {
namespace {

using ContextPtr = std::unique_ptr<AVCodecContext, Libav::Deleter<avcodec_free_context>>;
using PacketPtr = std::unique_ptr<AVPacket, Libav::Deleter<av_packet_free>>;

/// Higher levels take several times as long and save little on camera pictures.
constexpr int kPngCompressionLevel = 3;

Pixwell::Picture PictureOf(const TV::VideoFrameRef& frame)
{
    const SvRect bounds = frame->GetBounds();
    return PictureInFrame(GetFrameBytes(frame).data(),
                          frame.Query<TV::IPixelLayout>()->GetLineStride(), frame->GetPixelFormat(),
                          bounds.Width(), bounds.Height());
}

/// kFailure for a frame that does not decode; kOutOfMemory where the decoder, its picture or
/// the scratch of the conversion after it could not be had.
KVL::Status DecodeDV(const TV::VideoFrameRef& source, const Pixwell::Picture& destination)
{
    const std::span<uint8_t> bytes = GetFrameBytes(source);
    const ContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_DVVIDEO)));
    const PacketPtr packet(av_packet_alloc());
    const Libav::FramePtr decoded = Libav::MakeFrame();
    if (!decoder || !packet || !decoded || av_new_packet(packet.get(), int(bytes.size())) < 0) {
        return KVL::kOutOfMemory;
    }
    if (const int opened = avcodec_open2(decoder.get(), nullptr, nullptr); opened < 0) {
        return opened == AVERROR(ENOMEM) ? KVL::kOutOfMemory : KVL::kFailure;
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());

    int status = avcodec_send_packet(decoder.get(), packet.get());
    if (status >= 0) {
        status = avcodec_receive_frame(decoder.get(), decoded.get());
    }
    if (status < 0) {
        return status == AVERROR(ENOMEM) ? KVL::kOutOfMemory : KVL::kFailure;
    }
    const bool is709 =
        source->GetPixelFormat().GetColorModel() == zelmediatypes::ColorModel::YUV709;
    // Floats take the decoder's own samples, as those of every other source are taken; the
    // scaler's 16-bit planes would round them and blend chroma.
    if (decoded->width == destination.width && decoded->height == destination.height &&
        Pixwell::HasExactFloats(*decoded, destination.format)) {
        return Pixwell::ConvertPlanesToExactFloats(*decoded, is709, destination)
                   ? KVL::kOk
                   : KVL::kOutOfMemory;
    }
    decoded->colorspace = is709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    decoded->color_range = AVCOL_RANGE_MPEG;
    const vodurav::utility::AllocationWatch memory;
    if (Pixwell::FramePacker().Pack(*decoded, destination)) {
        return KVL::kOk;
    }
    return memory.SawFailure() ? KVL::kOutOfMemory : KVL::kFailure;
}

/// From B, G, R, A to the encoder's R, G, B with or without A.
void ReorderForPng(const Pixwell::Picture& bgra, const AVFrame& rgb, bool withAlpha)
{
    for (int32_t y = 0; y < bgra.height; ++y) {
        const uint8_t* from = bgra.Row(y);
        uint8_t* to = Libav::Row(rgb, 0, y);
        for (int32_t x = 0; x < bgra.width; ++x, from += 4) {
            *to++ = from[2];
            *to++ = from[1];
            *to++ = from[0];
            if (withAlpha) {
                *to++ = from[3];
            }
        }
    }
}

/// `outOfMemory` tells whether an empty result came for want of memory.
std::vector<uint8_t> RunPngEncoder(const AVFrame& rgb, bool& outOfMemory)
{
    const ContextPtr encoder(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_PNG)));
    const PacketPtr packet(av_packet_alloc());
    if (!encoder || !packet) {
        outOfMemory = true;
        return {};
    }
    encoder->width = rgb.width;
    encoder->height = rgb.height;
    encoder->pix_fmt = AVPixelFormat(rgb.format);
    encoder->sample_aspect_ratio = {1, 1};
    encoder->time_base = {1, 1};
    encoder->compression_level = kPngCompressionLevel;
    av_opt_set(encoder.get(), "pred", "up", AV_OPT_SEARCH_CHILDREN);
    int result = avcodec_open2(encoder.get(), nullptr, nullptr);
    if (result >= 0) {
        result = avcodec_send_frame(encoder.get(), &rgb);
    }
    if (result >= 0) {
        result = avcodec_receive_packet(encoder.get(), packet.get());
    }
    if (result < 0) {
        outOfMemory = result == AVERROR(ENOMEM);
        return {};
    }
    return {packet->data, packet->data + packet->size};
}

/// Into a new frame of `format`, whose pixels are written as `pixels` says they lie when it is
/// not Unknown; over bands of rows on several threads when `inBands`. `why` tells why there is
/// none: out of memory for the frame, or for the scratch of a conversion that the formats allow.
TV::VideoFrameRef ConvertInto(const TV::VideoFrameRef& source, zelmediatypes::PixelFormat format,
                              PWPixelFormat pixels, bool inBands = false,
                              KVL::Status* why = nullptr)
{
    KVL::Status ignored = KVL::kOk;
    KVL::Status& status = why ? *why : ignored;
    const SvRect bounds = source->GetBounds();
    TV::VideoFrameRef result;
    status = CreateVideoFrame(format, bounds.Width(), bounds.Height(),
                              source->GetPixelAspectRatio(), result);
    if (KVL::Failed(status)) {
        return nullptr;
    }
    const Pixwell::Picture from = PictureOf(source);
    Pixwell::Picture to = PictureOf(result);
    if (pixels != kPWFormat_Unknown) {
        to.format = pixels;
    }
    if (source->GetPixelFormat().GetLayout() == zelmediatypes::PixelLayout::DV) {
        // The decoder's frames and the packer's scaler are made for each frame, and say that
        // they cannot be had by throwing.
        try {
            status = DecodeDV(source, to);
        } catch (const std::bad_alloc&) {
            status = KVL::kOutOfMemory;
        }
        return KVL::Failed(status) ? nullptr : result;
    }
    const bool converted =
        inBands ? PW_ConvertInBands(from.firstRow, from.rowBytes, from.format, to.firstRow,
                                    to.rowBytes, to.format, to.width, to.height)
                : PW_Convert(from.firstRow, from.rowBytes, from.format, to.firstRow, to.rowBytes,
                             to.format, to.width, to.height, kPWHighQuality);
    if (converted) {
        return result;
    }
    // Between two formats that the converter has, only its scratch can be missing.
    const bool isKnown = PW_GetUsedRowBytes(from.format, from.width) != 0 &&
                         PW_GetUsedRowBytes(to.format, to.width) != 0;
    status = isKnown ? KVL::kOutOfMemory : KVL::kFailure;
    return nullptr;
}

} // namespace

TV::VideoFrameRef ConvertVideoFrame(const TV::VideoFrameRef& source,
                                    zelmediatypes::PixelFormat format)
{
    return ConvertInto(source, format, kPWFormat_Unknown);
}

TV::VideoFrameRef ConvertToRedFirstFloat(const TV::VideoFrameRef& source, KVL::Status* why)
{
    return ConvertInto(source, TV::kPixelFormat_BGRA_4444_32f, kPWFormat_RGBA_32f, true, why);
}

std::vector<uint8_t> EncodePng(const TV::VideoFrameRef& source, bool withAlpha, KVL::Status* why)
{
    KVL::Status ignored = KVL::kOk;
    KVL::Status& status = why ? *why : ignored;
    const vodurav::utility::AllocationWatch watch;
    const TV::VideoFrameRef bgra =
        ConvertInto(source, TV::kPixelFormat_BGRA_4444_8u, kPWFormat_Unknown, false, &status);
    if (!bgra) {
        return {};
    }
    const Pixwell::Picture picture = PictureOf(bgra);
    const Libav::FramePtr rgb = Libav::MakeFrame();
    if (!rgb || !Libav::EnsurePixels(*rgb, withAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
                                     picture.width, picture.height)) {
        status = !rgb || watch.SawFailure() ? KVL::kOutOfMemory : KVL::kFailure;
        return {};
    }
    ReorderForPng(picture, *rgb, withAlpha);
    bool outOfMemory = false;
    std::vector<uint8_t> png = RunPngEncoder(*rgb, outOfMemory);
    if (png.empty()) {
        status = outOfMemory ? KVL::kOutOfMemory : KVL::kFailure;
    }
    return png;
}

} // namespace QB
