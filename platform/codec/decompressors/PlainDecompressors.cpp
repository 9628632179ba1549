#include "platform/codec/decompressors/PlainDecompressors.h"

#include "platform/codec/decompressors/Planes.h"
#include "platform/codec/mpeg/RecycledPictures.h"
#include "platform/container/atoms/AtomWalker.h"

namespace Varnel {

void ProResDecompressor::Configure(AVCodecContext& context, const Setup& setup)
{
    // The tag makes the decoder keep the 12 bits of the 4444 flavours.
    context.codec_tag = __builtin_bswap32(mFlavor);
    // libavcodec's own pool would zero each new picture on the decoding thread, and each decoder
    // would keep one: the frames that decode at once would fault in a picture apiece.
    context.get_buffer2 = GetRecycledPicture;
    // A 1080p float frame takes 33 MB, and the host asks for five at a time: each decoding on one
    // processor left two thirds of them idle.
    RunsJobsInBands(context);
    mTurns =
        setup.decoderParams.GetValue<bool>(kDecoderParameter_RotateFrame180Degrees).value_or(false);
}

bool ProResDecompressor::DecodeSample(Bytes sample, bool, AVFrame& picture)
{
    if (!DecodePacket(sample, picture))
        return false;
    picture.color_range = AVCOL_RANGE_MPEG;
    return !mTurns || TurnUpsideDown(picture);
}

void JpegDecompressor::Configure(AVCodecContext& context, const Setup& setup)
{
    constexpr uint16_t kTwoFieldsBottomStoredFirst = 0x0206;
    if (QT::OpenFieldAtom(setup.codecData).U16() == kTwoFieldsBottomStoredFirst)
        context.field_order = AV_FIELD_BB;
}

void AnimationDecompressor::Configure(AVCodecContext& context, const Setup& setup)
{
    constexpr int16_t kUsualDepth = 24;
    context.bits_per_coded_sample =
        setup.decoderParams.GetValue<int16_t>(kDecoderParameter_VideoBitDepth)
            .value_or(kUsualDepth);
}

bool AnimationDecompressor::DecodeSample(Bytes sample, bool, AVFrame& picture)
{
    // The decoder leaves what a sample does not cover as its memory happens to be, without a word.
    constexpr uint32_t kSizeMask = 0x3FFFFFFF;
    constexpr uint16_t kHasLineRange = 8;
    QT::ByteReader header(sample);
    const uint32_t size = header.U32() & kSizeMask;
    if (header.U16() & kHasLineRange) {
        const uint16_t firstLine = header.U16();
        header.Skip(2);
        if (firstLine != 0 || header.U16() < TrackHeight())
            return false;
    }
    return size > 0 && size <= sample.size() && DecodePacket(sample, picture);
}

bool ImxDecompressor::DecodeSample(Bytes sample, bool, AVFrame& picture)
{
    constexpr int kMostExtraLines = 32;
    if (!DecodePacket(sample, picture))
        return false;
    const int extraLines = picture.height - TrackHeight();
    if (extraLines <= 0 || extraLines > kMostExtraLines)
        return true;
    picture.crop_top = static_cast<size_t>(extraLines);
    return av_frame_apply_cropping(&picture, AV_FRAME_CROP_UNALIGNED) >= 0;
}

} // namespace Varnel
