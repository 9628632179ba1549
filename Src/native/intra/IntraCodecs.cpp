/*
 * Settles how a track is decoded in process: whether its codec is taken, which parameters its
 * decoder is made from, and which pixel format DNxHD pictures are offered in. IsIntraCodecEligible
 * and ChooseDecoder walk the codec families separately, so a change to one may need its match in
 * the other: an eligible track that gets no parameters leaves the reader without a decoder.
 * Nothing is kept between calls.
 */
#include "Src/native/intra/IntraCodecs.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/native/AvidQTMetaHelper.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/ColourTag.h"
#include "platform/codec/Decompressor.h"
#include "platform/pixels/FramePacker.h"

using namespace Varnel;

namespace {

/// Which standard parameter sets serve an AVC-Intra stream that carries none.
struct SPSTableEntry
{
    // Five characters hold a four-letter code and the null that ends its literal.
    char codec[5];
    int32_t index;
};

constexpr SPSTableEntry kSPSTable[] = {
    {"ai12", 16}, {"ai13", 18}, {"ai15", 17}, {"ai16", 19}, {"ai1p", 14}, {"ai1q", 13},
    {"ai52", 9},  {"ai53", 7},  {"ai55", 8},  {"ai56", 6},  {"ai5p", 4},  {"ai5q", 3},
};

} // namespace

bool IsIntraCodecEligible(const QT::IQTTrackRef& track, FourCC codec)
{
    // The compression ID comes from this metadata, and ChooseDecoder skips its DNxHD case without
    // it.
    if (IsDNxHDCodec(codec)) {
        return !DebugFlags::kDisableNativeDNxHD.IsOn() && AvidQTMetaHelper(track).GotAllData() &&
               track->IsDescriptionSupported(0);
    }
    if (IsOneOf(codec, "jpeg")) {
        return !DebugFlags::kDisableNativeJPEG.IsOn();
    }
    // This flag turns decoding on, where those above turn it off; ChooseDecoder asks it again.
    if (IsProResCodec(codec)) {
        return DebugFlags::kEnableDirectProResDecode.IsOn();
    }
    // The reader hands the decoder one sample for a frame, so a track with samples that build on
    // others is refused.
    if (codec == kCodecRunLength) {
        return DebugFlags::kAnimationNativeDecoder.IsOn() && !track->HasNonSyncSamples() &&
               (track->GetDepth(0) == 24 || track->GetDepth(0) == 32);
    }
    return IsOneOf(codec, "png ") || IsAVCIntraCodec(codec) || IsIMXCodec(codec) ||
           IsCineFormCodec(codec);
}

std::optional<DecoderParameters> ChooseDecoder(const QT::IQTTrackRef& track)
{
    const FourCC codec = track->GetCodecType(0);
    DecoderParameters decoder{.codec = codec};
    if (const AvidQTMetaHelper metadata(track); IsDNxHDCodec(codec) && metadata.GotAllData()) {
        decoder.codec = kCodecDNxHD;
        decoder.compressionId = metadata.GetDNxHDCompressionID();
    } else if (IsMotionJPEG2000Codec(codec)) {
        decoder.codec = kCodecMotionJPEG2000;
    } else if (IsIMXCodec(codec)) {
        decoder.codec = kCodecIMX;
    } else if (IsProResCodec(codec) && DebugFlags::kEnableDirectProResDecode.IsOn()) {
        if (track->GetMatrixKind() == QT::MatrixKind::Rotated180) {
            decoder.properties.SetValue(kDecoderParameter_RotateFrame180Degrees, true);
        }
    } else if (IsAVCIntraCodec(codec)) {
        decoder.codec = kCodecAVCIntra;
        // A code missing from the table leaves the property unset; "ai52" sets it to 9.
        for (const SPSTableEntry& entry : kSPSTable) {
            if (MakeFourCC(entry.codec) == codec) {
                decoder.properties.SetValue(kDecoderParameter_MainConceptSPSTableIndex,
                                            entry.index);
            }
        }
    } else if (codec == kCodecRunLength && DebugFlags::kAnimationNativeDecoder.IsOn()) {
        decoder.codec = kCodecAnimation;
        decoder.properties.SetValue(kDecoderParameter_VideoBitDepth, track->GetDepth(0));
    } else if (!IsOneOf(codec, "jpeg", "png ") && !IsCineFormCodec(codec)) {
        return std::nullopt;
    }
    // A value that names no matrix is not passed on. CheckDecoderState may replace this one for
    // IMX.
    if (const int32_t tagged = ReadTaggedMatrix(track); Pixwell::NamedYuvMatrix(tagged)) {
        decoder.properties.SetValue(kDecoderParameter_TaggedMatrix, tagged);
    }
    if (decoder.codec == kCodecDNxHD && IsTaggedFullRange(track)) {
        decoder.properties.SetValue(kDecoderParameter_TaggedFullRange, true);
    }
    return decoder;
}

// RGB streams and compressed alpha are settled first, without a look at the matrix; then what no
// YUV layout names; then BT.601, and last BT.709. A deep stream without alpha, of video range and
// with no named matrix, ends as V210_422_10u_709; the same stream of full range becomes
// BGRX_4444_32f, or BGRX_4444_8u where the flag forces 8 bits.
SvPixelFormat ChooseDNxHDFormat(const AvidQTMetaHelper& metadata, DNxHDAlpha alpha,
                                int32_t taggedMatrix, bool isFullRange)
{
    using enum SvPixelFormat;
    const bool hasAlpha = alpha != DNxHDAlpha::None;
    const bool isDeep = metadata.GetIsDeep();
    if (alpha == DNxHDAlpha::Compressed || metadata.GetIsRGB()) {
        if (isDeep && !DebugFlags::kForceDeepDNxHDTo8Bit.IsOn()) {
            return hasAlpha ? BGRA_4444_32f : RGB_444_10u;
        }
        return hasAlpha ? BGRA_4444_8u : BGRX_4444_8u;
    }
    // The stream names no matrix of its own: BT.709, unless the movie names another.
    const Pixwell::YuvMatrix matrix =
        Pixwell::NamedYuvMatrix(taggedMatrix).value_or(Pixwell::YuvMatrix::BT709);
    // The YUV layouts are of video range; full range ('ACLR' says so) is converted like a matrix
    // that no layout names.
    if (isFullRange ||
        (matrix != Pixwell::YuvMatrix::BT601 && matrix != Pixwell::YuvMatrix::BT709)) {
        // Converted by its own matrix and range; float keeps the depth of a deep flavour, unless
        // deep flavours are to be offered in 8 bits, as their RGB is.
        if (isDeep && !DebugFlags::kForceDeepDNxHDTo8Bit.IsOn()) {
            return hasAlpha ? BGRA_4444_32f : BGRX_4444_32f;
        }
        return hasAlpha ? BGRA_4444_8u : BGRX_4444_8u;
    }
    // Only BT.601 and BT.709 of video range get here. The 8-bit flag is not asked: a deep stream
    // keeps its depth in YUV.
    if (matrix == Pixwell::YuvMatrix::BT601) {
        if (isDeep) {
            return hasAlpha ? VUYA_4444_32f : V210_422_10u_601;
        }
        return hasAlpha ? VUYA_4444_8u : UYVY_422_8u_601;
    }
    if (isDeep) {
        return hasAlpha ? VUYA_4444_32f_709 : V210_422_10u_709;
    }
    return hasAlpha ? VUYA_4444_8u_709 : UYVY_422_8u_709;
}
