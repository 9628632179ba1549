// The decoders of one intra-frame track. Any number of threads may decode at once: each takes an
// idle decompressor, or makes one when all are busy.
#pragma once

#include "platform/abi/ImportResult.h"
#include "platform/abi/Suites.h"
#include "platform/core/Guid.h"
#include "platform/core/PropList.h"
#include "platform/framework/BinaryData.h"
#include "platform/mediatypes/PixelAspectRatio.h"

#include <boost/shared_ptr.hpp>

namespace Varnel {

struct DecoderParameters
{
    FrameFormat format{0, 0, SvPixelFormat::Invalid};
    zelmediatypes::PixelAspectRatio aspect{};
    /// A codec type of the decompressor factory.
    FourCC codec = MakeFourCC("????");
    uint32_t compressionId = 0; ///< For DNxHD.
    vodurav::proplist::PropList properties{};
    TV::BinaryData codecData{};
};

struct DecodeOrder
{
    int32_t frameIndex = 0;
    /// SvPixelFormat::Invalid stands for the state's own pixel format.
    FrameFormat format{};
    /// The sample is the frame's bytes already; it is copied, and goes into the host's cache too.
    bool rawCopy = false;
};

class DecoderState
{
public:
    virtual ~DecoderState() = default;

    /// An asynchronous decode gives no frame but puts it into the host's cache. When it fails
    /// that frame has the failure colour, and the answer is still Ok. OutOfMemory where the frame
    /// or a decompressor could not be had; OtherError for a sample that does not decode.
    virtual ImportResult DecodeFrame(SvPix& frame, std::span<const uint8_t> sample,
                                     const DecodeOrder& order, bool asynchronous) = 0;
    bool DecodeFrameToCache(std::span<const uint8_t> sample, const DecodeOrder& order);

    ImportResult DecodeBuffer(SvPix& frame, const TV::BinaryData& sample, const DecodeOrder& order,
                              bool asynchronous)
    {
        return DecodeFrame(frame, sample.GetBytes(), order, asynchronous);
    }
    bool DecodeBufferToCache(const TV::BinaryData& sample, const DecodeOrder& order)
    {
        return DecodeFrameToCache(sample.GetBytes(), order);
    }

    /// Differs from state to state.
    virtual vodurav::utility::Guid GetID() const = 0;
    virtual uint32_t GetPoolID() const = 0;
};

/// Empty for a pool ID, width or height of 0, and for an unknown DNxHD flavour.
boost::shared_ptr<DecoderState> CreateDecoderState(const DecoderParameters& parameters,
                                                   uint32_t poolId, const SvPixSuite* pixSuite);

} // namespace Varnel
