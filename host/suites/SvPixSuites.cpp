// The suites that make frames and tell about them.
#include "host/suites/HostServices.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"

namespace Solvane {
namespace {

using TV::SDKToBEPixelFormat;
using TV::VideoFrameRef;

// The common body of the getters with one result. It resolves the handle to its frame, lets the
// getter read from it and converts the answer to the type behind the caller's pointer.
template <class Value, class Getter>
SuiteResult Tell(SvPix pix, Value* value, Getter get)
{
    // Checked before the handle is resolved, so a refused call writes nothing.
    if (!pix || !value) {
        return kSuiteBadArgument;
    }
    *value = get(QB::GetVideoFrameFromSvPix(pix));
    return kSuiteOk;
}

SuiteResult Dispose(SvPix pix)
{
    QB::DisposeSvPixFromVideoFrame(pix);
    return kSuiteOk;
}

SuiteResult GetPixels(SvPix pix, PixAccess, uint8_t** address)
{
    // Gives the address that GetFrameBytes reports, without a copy made here. The access argument
    // is ignored, so reading and writing get the same address.
    return Tell(pix, address,
                [](const VideoFrameRef& frame) { return QB::GetFrameBytes(frame).data(); });
}

SuiteResult GetBounds(SvPix pix, SvRect* bounds)
{
    return Tell(pix, bounds, [](const VideoFrameRef& frame) { return frame->GetBounds(); });
}

SuiteResult GetRowBytes(SvPix pix, int32_t* rowBytes)
{
    return Tell(pix, rowBytes, [](const VideoFrameRef& frame) {
        // The stride belongs to the frame's layout interface, not to the frame itself, hence the
        // query.
        return frame.Query<TV::IPixelLayout>()->GetLineStride();
    });
}

SuiteResult GetPixelAspectRatio(SvPix pix, uint32_t* numerator, uint32_t* denominator)
{
    // Tell serves one result only, so this getter has its own check. All three pointers are tested
    // first: the caller gets both numbers or neither.
    if (!pix || !numerator || !denominator) {
        return kSuiteBadArgument;
    }
    const auto aspect = QB::GetVideoFrameFromSvPix(pix)->GetPixelAspectRatio();
    *numerator = aspect.numerator;
    *denominator = aspect.denominator;
    return kSuiteOk;
}

SuiteResult GetPixelFormat(SvPix pix, SvPixelFormat* format)
{
    return Tell(pix, format, [](const VideoFrameRef& frame) {
        // The reverse of the mapping that the creators below apply to the format they are given.
        return TV::BEToSDKPixelFormat(frame->GetPixelFormat());
    });
}

SuiteResult GetSize(SvPix pix, size_t* bytes)
{
    // Counts the same bytes whose start GetPixels hands out.
    return Tell(pix, bytes,
                [](const VideoFrameRef& frame) { return QB::GetFrameBytes(frame).size(); });
}

SuiteResult CreatePicture(SvPix* pix, SvPixelFormat format, int32_t width, int32_t height,
                          zelmediatypes::PixelAspectRatio aspect, const QB::Placement& placement)
{
    VideoFrameRef frame;
    // The status is kept while the frame is wrapped, so *pix is written on failure too. Callers
    // must go by the status, not by a changed handle.
    const KVL::Status status =
        QB::CreateVideoFrame(SDKToBEPixelFormat(format), width, height, aspect, frame, placement);
    *pix = QB::NewSvPixFromVideoFrame(frame);
    return status;
}

SuiteResult CreateFrame(SvPix* pix, PixAccess, SvPixelFormat format, int32_t width, int32_t height,
                        bool, int32_t, uint32_t aspectNumerator, uint32_t aspectDenominator)
{
    // The access, the flag and the number after it have no effect here. The empty braces ask for
    // the default placement.
    return CreatePicture(pix, format, width, height, {aspectNumerator, aspectDenominator}, {});
}

SuiteResult CreateDiskAlignedFrame(SvPix* pix, SvPixelFormat format, int32_t width, int32_t height,
                                   uint32_t aspectNumerator, uint32_t aspectDenominator,
                                   uint32_t sectorSize, uint32_t alignment, uint32_t offset)
{
    // Placement takes its values in another order than the parameters arrive. A sector size of
    // 512, an alignment of 4096 and an offset of 64 become {4096, 64, 512}. As all three are plain
    // integers, the compiler would not notice a swap.
    return CreatePicture(pix, format, width, height, {aspectNumerator, aspectDenominator},
                         {alignment, offset, sectorSize});
}

SuiteResult CreateRawBuffer(SvPix* pix, PixAccess, size_t size, size_t alignment)
{
    VideoFrameRef frame;
    // A raw buffer travels as a frame of 1 by 1 whose data is size bytes long, so it gets an SvPix
    // like any picture and GetSize and GetPixels take it too.
    const KVL::Status status = QB::CreateDataFrame(SDKToBEPixelFormat(SvPixelFormat::RawBuffer), 1,
                                                   1, {}, size, frame, {alignment});
    *pix = QB::NewSvPixFromVideoFrame(frame);
    return status;
}

SuiteResult CreateCustomFrame(SvPix* pix, PixAccess, SvPixelFormat format, int32_t width,
                              int32_t height, uint32_t aspectNumerator, uint32_t aspectDenominator,
                              size_t dataSize)
{
    VideoFrameRef frame;
    // The caller sets the number of bytes; it is not worked out from width and height. No
    // placement is passed, so the default applies.
    const KVL::Status status =
        QB::CreateDataFrame(SDKToBEPixelFormat(format), width, height,
                            {aspectNumerator, aspectDenominator}, dataSize, frame);
    *pix = QB::NewSvPixFromVideoFrame(frame);
    return status;
}

} // namespace

// Entries are matched by position and must follow the order in which the suite declares them.
const SvPixSuite kSvPixSuite{Dispose,     GetPixels,           GetBounds,
                             GetRowBytes, GetPixelAspectRatio, GetPixelFormat};
const SvPix2Suite kSvPix2Suite{GetSize};
// This order differs from that of the definitions above: the disk-aligned creator comes last.
const SvPixCreatorSuite kSvPixCreatorSuite{CreateFrame, CreateRawBuffer, CreateCustomFrame,
                                           CreateDiskAlignedFrame};

} // namespace Solvane
