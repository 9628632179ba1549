// The decompressors of the intra-frame codecs, and the factory that makes them.
#pragma once

#include "platform/abi/FourCC.h"
#include "platform/abi/HostTypes.h"
#include "platform/core/PropList.h"
#include "platform/framework/BinaryData.h"
#include "platform/mediatypes/PixelFormat.h"

#include <boost/shared_ptr.hpp>
#include <functional>
#include <vector>

struct SvPixSuite;

namespace Varnel {

// Codec types. Each ProRes codec, 'jpeg', 'png ' and 'CFHD' is its own type.
inline constexpr FourCC kCodecDNxHD = MakeFourCC("dnhd");
inline constexpr FourCC kCodecAVCIntra = MakeFourCC("avci");
inline constexpr FourCC kCodecIMX = MakeFourCC("mp2i");
inline constexpr FourCC kCodecMotionJPEG2000 = MakeFourCC("kaka");
inline constexpr FourCC kCodecAnimation = MakeFourCC("anim");

// Keys of the decoder parameters
/// A bool, for ProRes.
inline constexpr char kDecoderParameter_RotateFrame180Degrees[] =
    "kDecoderParameter_RotateFrame180Degrees";
/// An int16_t, for Animation.
inline constexpr char kDecoderParameter_VideoBitDepth[] = "kDecoderParameter_VideoBitDepth";
/// An int32_t, for AVC-Intra: which standard parameter sets serve a stream that has none.
inline constexpr char kDecoderParameter_MainConceptSPSTableIndex[] =
    "DecoderParameter_MainConceptSPSTableIndex";
/// An int32_t, for every codec of YUV: the matrix that the movie's 'colr' atom names (numbered as
/// the atom numbers it, an AVColorSpace), for pictures whose own header names none.
inline constexpr char kDecoderParameter_TaggedMatrix[] = "DecoderParameter_TaggedMatrix";
/// A bool, for DNxHD, whose stream does not say its range: the movie says full range.
inline constexpr char kDecoderParameter_TaggedFullRange[] = "DecoderParameter_TaggedFullRange";

using DecodeResult = int32_t;
inline constexpr DecodeResult kDecoded = 0;
inline constexpr DecodeResult kDecoderNotReady = 1;
inline constexpr DecodeResult kDamagedFrame = 2;
inline constexpr DecodeResult kUnusableDestination = 3;
/// The picture or the decoder's own memory could not be had.
inline constexpr DecodeResult kDecoderShortOfMemory = 5;

using CodecParams = std::vector<uint8_t>;

/// Decodes one frame at a time, for one thread at a time. No frame depends on an earlier call.
class DecompressorBase
{
public:
    /// Receives the frame's handle, which it then owns.
    using Completion = std::function<void(DecodeResult result, SvPix frame)>;

    virtual ~DecompressorBase() = default;

    virtual bool AcceptsCodecData() const = 0;

    /// The size is the track's full size. A failure shows in the decodes that follow.
    virtual void Initialize(int32_t width, int32_t height, zelmediatypes::PixelFormat format,
                            const CodecParams& codecParams,
                            const vodurav::proplist::PropList& decoderParams) = 0;

    /// The extension atoms of the sample description, before Initialize. They give AVC-Intra its
    /// parameter sets and two-field JPEG its field order.
    virtual void SetCodecData(const TV::BinaryData& data) = 0;

    /// Fills `frame`, which has the given size and format: any uncompressed format, whatever
    /// Initialize was told, and any size, a smaller one being a draft.
    virtual DecodeResult DecompressPixels(const SvPixSuite* suite, const uint8_t* data, size_t size,
                                          int32_t width, int32_t height,
                                          zelmediatypes::PixelFormat format, SvPix frame) = 0;

    /// Always starts, and calls the completion exactly once, after marking a frame that failed
    /// (QB::IsFrameFailed). It does so before it returns: the caller's threads already keep every
    /// core busy, and neither the data nor the decompressor has to outlive the call.
    virtual DecodeResult DecompressPixelsAsync(const Completion& completion,
                                               const SvPixSuite* suite, const uint8_t* data,
                                               size_t size, int32_t width, int32_t height,
                                               zelmediatypes::PixelFormat format, SvPix frame) = 0;

    /// Releases the decoder; Initialize makes it usable again.
    virtual void Shutdown() = 0;
};

using DecompressorPtr = boost::shared_ptr<DecompressorBase>;

struct CodecFactory
{
    /// Leaves `decompressor` empty for a codec type that it does not know.
    static void MakeDecompressor(FourCC codecType, DecompressorPtr& decompressor);
};

/// The format, the thread count and the flags are hints that the decoder has no use for.
CodecParams MakeDNxHDCodecParams(zelmediatypes::PixelFormat format, uint32_t compressionId,
                                 uint32_t threadCount, uint32_t flags);

/// For AVC-Intra and IMX.
CodecParams MakeMCIntraCodecParams(uint32_t poolId);

} // namespace Varnel
