/*
 * Turns intra-frame samples into host frames. DecodeFrame first makes the target frame, then
 * either copies the sample into it or takes a decompressor from the state's pool, runs it under an
 * exception guard and gives it back for reuse. A synchronous frame goes to the caller, while an
 * asynchronous one reaches the host's cache through a completion that keeps it alive. The
 * parameters are fixed at construction, so the pool is the one member that decodes change.
 */
#include "Src/native/intra/DecoderState.h"

#include "Src/frontend/HostSuites.h"
#include "Src/native/HostFrame.h"
#include "Src/native/intra/VarnelDecoderPool.h"
#include "platform/codec/DNxHD.h"
#include "platform/core/Assertions.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

#include <boost/make_shared.hpp>

#include <new>

namespace Varnel {
namespace {

using TV::SDKToBEPixelFormat;
using vodurav::utility::Guid;
using Bytes = std::span<const uint8_t>;

constexpr DecodeResult kDecompressorThrew = 4;
// A decompressor that returns this code itself is treated like one that threw bad_alloc: Decode
// does not put it back in the pool.
constexpr DecodeResult kDecompressorShortOfMemory = kDecoderShortOfMemory;

void AddToCache(uint32_t poolId, const HostFrame& frame, int32_t frameIndex)
{
    GetHostSuite<SvPixCacheSuite>()->AddFrame(poolId, 0, frame.Get(), frameIndex, nullptr, 0);
}

void OnAsyncDecodeDone(DecodeResult result, const HostFrame& frame, uint32_t poolId,
                       int32_t frameIndex)
{
    // Marked before it is added, so that the cache receives the failure picture. The frame is
    // added either way, and the host finds something at that index.
    if (result != kDecoded) {
        frame.MarkFailed();
    }
    AddToCache(poolId, frame, frameIndex);
}

/// The codecs are outside code, and what they throw must cost no more than the frame.
template <class Call>
DecodeResult CallGuarded(std::string_view name, Call call)
{
    // Lack of memory is kept apart from other exceptions, so that Decode can answer OutOfMemory
    // instead of OtherError.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        vodurav::utility::exceptions::ReportGuardedException("VarnelDecoderState", name);
        return kDecompressorShortOfMemory;
    } catch (...) {
        vodurav::utility::exceptions::ReportGuardedException("VarnelDecoderState", name);
        return kDecompressorThrew;
    }
}

class PrivateDecoderState final : public DecoderState
{
public:
    PrivateDecoderState(DecoderParameters parameters, uint32_t poolId, const SvPixSuite* pixSuite)
        : mParameters(std::move(parameters)), mPoolId(poolId), mPixSuite(pixSuite)
    {}

    ImportResult DecodeFrame(SvPix& result, Bytes sample, const DecodeOrder& order,
                             bool asynchronous) override
    {
        // Leaves the caller with null on each early return.
        result = nullptr;
        HostFrame frame;
        if (const KVL::Status made = CreateFrame(order.format, frame); KVL::Failed(made)) {
            return made == KVL::kOutOfMemory ? ImportResult::OutOfMemory : ImportResult::OtherError;
        }
        // A raw copy is finished before this returns, whatever `asynchronous` says.
        const ImportResult decoded = order.rawCopy
                                         ? CopyRaw(sample, frame, order.frameIndex)
                                         : Decode(sample, frame, order.frameIndex, asynchronous);
        // An asynchronous decode has moved the frame into its completion, so Ok then comes with a
        // null result. On failure the local HostFrame keeps what is left.
        result = decoded == ImportResult::Ok ? frame.Release() : nullptr;
        return decoded;
    }

    Guid GetID() const override { return mId; }
    uint32_t GetPoolID() const override { return mPoolId; }

private:
    KVL::Status CreateFrame(FrameFormat format, HostFrame& made) const
    {
        // `format` is a copy, so filling in the state's pixel format leaves the order as it was.
        // Width and height are taken from the order, not from the state.
        if (format.pixelFormat == SvPixelFormat::Invalid) {
            format.pixelFormat = mParameters.format.pixelFormat;
        }
        TV::VideoFrameRef frame;
        const KVL::Status created =
            QB::CreateVideoFrame(SDKToBEPixelFormat(format.pixelFormat), format.width,
                                 format.height, mParameters.aspect, frame);
        if (KVL::Failed(created)) {
            return created;
        }
        made = HostFrame(QB::NewSvPixFromVideoFrame(frame));
        return made ? KVL::kOk : KVL::kOutOfMemory;
    }

    ImportResult CopyRaw(Bytes sample, const HostFrame& frame, int32_t frameIndex) const
    {
        const std::span<uint8_t> pixels = frame.GetBytes();
        // A short sample is refused, as the copy would read past its end. A longer one is fine:
        // for a frame of 1000 bytes, the last 8 of 1008 are ignored.
        if (sample.size() < pixels.size()) {
            return ImportResult::OtherError;
        }
        PW_CopyMemory(pixels.data(), sample.data(), pixels.size());
        // The cache gets the frame here, and DecodeFrame hands it to the caller as well.
        AddToCache(mPoolId, frame, frameIndex);
        return ImportResult::Ok;
    }

    /// An asynchronous decode takes the frame.
    ImportResult Decode(Bytes sample, HostFrame& frame, int32_t frameIndex, bool asynchronous)
    {
        DecompressorPtr decompressor;
        try {
            // Making a decompressor allocates outside CallGuarded, so running out of memory is
            // caught here.
            decompressor = TakeDecompressor();
        } catch (const std::bad_alloc&) {
            return ImportResult::OutOfMemory;
        }
        if (!decompressor) {
            return ImportResult::OtherError;
        }
        const DecodeResult result =
            asynchronous
                ? DecompressPixelsGuardedAsync(*decompressor, sample, std::move(frame), frameIndex)
                : DecompressPixelsGuarded(*decompressor, sample, frame);
        // Nobody knows what state an exception has left it in.
        if (result != kDecompressorThrew && result != kDecompressorShortOfMemory) {
            // An ordinary failure code still brings the decompressor back, because it returned
            // normally.
            mPool.ReturnDecompressor(std::move(decompressor));
        }
        // For an asynchronous decode kDecoded means that the work was accepted; how it ended is
        // told to the completion alone.
        return result == kDecoded                     ? ImportResult::Ok
               : result == kDecompressorShortOfMemory ? ImportResult::OutOfMemory
                                                      : ImportResult::OtherError;
    }

    DecodeResult DecompressPixelsGuarded(DecompressorBase& decompressor, Bytes sample,
                                         const HostFrame& frame) const
    {
        const FrameFormat format = frame.GetFormat();
        // `__func__` is taken outside the lambda, so reports carry this method's name and not the
        // lambda's operator().
        return CallGuarded(__func__, [&] {
            return decompressor.DecompressPixels(
                mPixSuite, sample.data(), sample.size(), format.width, format.height,
                SDKToBEPixelFormat(format.pixelFormat), frame.Get());
        });
    }

    DecodeResult DecompressPixelsGuardedAsync(DecompressorBase& decompressor, Bytes sample,
                                              HostFrame target, int32_t frameIndex) const
    {
        // Read before the next step moves `target` away.
        const FrameFormat format = target.GetFormat();
        // The completion owns the frame, so that it is disposed of even if that is never called.
        const auto frame = std::make_shared<HostFrame>(std::move(target));
        // Captures the pool ID by value instead of `this`, so the completion does not touch the
        // state, which may be gone by then.
        const auto completion = [frame, poolId = mPoolId, frameIndex](DecodeResult result,
                                                                      SvPix finished) {
            // Without a finished frame nothing is added to the cache.
            if (finished) {
                OnAsyncDecodeDone(result, *frame, poolId, frameIndex);
            }
        };
        return CallGuarded(__func__, [&] {
            return decompressor.DecompressPixelsAsync(
                completion, mPixSuite, sample.data(), sample.size(), format.width, format.height,
                SDKToBEPixelFormat(format.pixelFormat), frame->Get());
        });
    }

    DecompressorPtr TakeDecompressor()
    {
        DecompressorPtr idle = mPool.TakeIdle();
        // Decompressors are made on demand, when the pool has no idle one to give.
        return idle ? idle : MakeDecompressor();
    }

    DecompressorPtr MakeDecompressor() const
    {
        DecompressorPtr decompressor;
        CodecFactory::MakeDecompressor(mParameters.codec, decompressor);
        if (!decompressor) {
            return {};
        }
        const auto format = SDKToBEPixelFormat(mParameters.format.pixelFormat);
        CodecParams codecParams;
        // DNxHD needs its compression ID, and the two codecs below the pool ID; other codecs are
        // initialized with default parameters.
        if (mParameters.codec == kCodecDNxHD) {
            codecParams = MakeDNxHDCodecParams(format, mParameters.compressionId, 1, 0);
        } else if (mParameters.codec == kCodecAVCIntra || mParameters.codec == kCodecIMX) {
            codecParams = MakeMCIntraCodecParams(mPoolId);
        }
        // The codec data is set ahead of Initialize, so that it is already there when the
        // decompressor sets itself up.
        if (decompressor->AcceptsCodecData() && !mParameters.codecData.IsEmpty()) {
            decompressor->SetCodecData(mParameters.codecData);
        }
        // Uses the state's own size and format, whereas each decode passes those of its frame,
        // which an order may choose differently.
        decompressor->Initialize(mParameters.format.width, mParameters.format.height, format,
                                 codecParams, mParameters.properties);
        return decompressor;
    }

    const Guid mId = Guid::CreateUnique();
    const DecoderParameters mParameters;
    const uint32_t mPoolId;
    // Not owned. It is passed to each decompression, so it must stay valid for as long as the
    // state decodes.
    const SvPixSuite* const mPixSuite;
    VarnelDecoderPool mPool;
};

} // namespace

bool DecoderState::DecodeFrameToCache(Bytes sample, const DecodeOrder& order)
{
    SvPix frame = nullptr;
    const bool started = DecodeFrame(frame, sample, order, true) == ImportResult::Ok;
    // A raw copy returns a frame that is in the cache already; this owner gives up the caller's
    // hold on it at the end of the scope. After an asynchronous decode the pointer is null.
    const HostFrame rawCopy(frame);
    // True means started: a later failure shows up as a marked frame in the cache, not here.
    return started;
}

boost::shared_ptr<DecoderState> CreateDecoderState(const DecoderParameters& parameters,
                                                   uint32_t poolId, const SvPixSuite* pixSuite)
{
    // The compression ID is checked for DNxHD alone, so other codecs can leave it at 0.
    if (poolId == 0 || parameters.format.width == 0 || parameters.format.height == 0 ||
        (parameters.codec == kCodecDNxHD && !GetIsValidCompressionID(parameters.compressionId))) {
        return {};
    }
    return boost::make_shared<PrivateDecoderState>(parameters, poolId, pixSuite);
}

} // namespace Varnel
