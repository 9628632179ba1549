// The fast frame buffer's exchange with the complex and the simple frame buffer.
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

#include <cstring>

using namespace Kestrine;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;

namespace {

// The matrix mode that ShapeOf turns into the 4:2:2 layout. A frame with a matrix and a mode other
// than zero is never shared, only imported.
constexpr uint32_t kMatrixMode422 = 1;

// Describes a frame's pixels as a fast shape: one raw plane without colour, four packed channels
// with it. The caller passes the sample type, because an import may store a wider one than the
// frame has.
SFastShape ShapeOf(const CUlComplexFrameBuffer& frame, CUlFastDataType type)
{
    const SSourceDescription& source = frame.GetSourceDescription();
    const SFastShape shape{frame.GetWidth(), frame.GetHeight(),     true, type, Layout::Raw,
                           Order::R,         !frame.IsTopToBottom()};
    if (!frame.GetFormat().HasColor())
        return shape;
    // The mode counts only if the frame has a colour matrix; without one its pixels are RGBA
    // whatever the mode says.
    const Layout yCbCr =
        source.mColorMatrixMode == kMatrixMode422 ? Layout::YCbCrA422 : Layout::YCbCrA;
    return shape.WithChannels(false, source.mHasColorMatrix ? yCbCr : Layout::RGBA,
                              frame.GetChannelOrder() == ChannelOrder::RGB ? Order::RGBA
                                                                           : Order::BGRA);
}

void TakeDescription(CUlFastFrameBuffer& buffer, const SSourceDescription& source)
{
    if (source.mIsRawBayer || source.mBayerPatternSet)
        buffer.SetBayerPattern(source.mBayerPattern);
    // The matrix is left out for a single channel, because GiveDescription marks such frames with
    // one that changes nothing.
    if (source.mHasColorMatrix && !buffer.GetShape().planar) {
        CUlMatrix3x4 matrix;
        for (size_t row = 0; row < 3; ++row)
            std::ranges::copy(source.mColorMatrix[row], matrix[row].begin());
        buffer.SetColorMatrix(matrix, CUlFastFrameBuffer::kToRGB);
    }
}

// Counterpart of TakeDescription. The matrix fields are written for every buffer, while the Bayer
// fields are touched only for a raw buffer with a pattern; otherwise they keep what the
// description held.
void GiveDescription(const CUlFastFrameBuffer& buffer, SSourceDescription& description)
{
    const SFastShape& shape = buffer.GetShape();
    const bool isYCbCr = shape.channelLayout == Layout::YCbCrA;
    // A single channel is marked as not being RGB too; its matrix changes nothing.
    description.mHasColorMatrix = isYCbCr || shape.planar;
    const CUlMatrix3x4 matrix =
        isYCbCr ? buffer.GetColorMatrix(CUlFastFrameBuffer::kToRGB) : CUlMatrix3x4();
    for (size_t row = 0; row < 3; ++row)
        std::ranges::copy(matrix[row], description.mColorMatrix[row].begin());

    if (shape.channelLayout == Layout::Raw && buffer.GetBayerPattern() != BayerPattern::None) {
        description.mBayerPattern = buffer.GetBayerPattern();
        description.mBayerPatternSet = description.mIsRawBayer = true;
    }
}

bool HasTenBits(const SFrameBufferFormat& format)
{
    return format.precision == SamplePrecision::Int10 ||
           format.precision == SamplePrecision::Int10Plus2;
}

// The order of the tests matters: a packed format is recognised before its precision is looked at,
// and ten-bit samples count as RGB words even without colour. ImportComplexFrameBuffer has an
// extra step for that last case.
FastImportCode ImportCodeOf(const SFrameBufferFormat& format)
{
    using enum FastImportCode;
    if (format.IsPacked())
        return format.HasColor() ? RGBAWords : RawWords;
    if (HasTenBits(format))
        return RGBWords;
    if (!format.HasColor())
        return Plane;
    return format.type == PixelType::RGBA ? FourSamples : ThreeSamples;
}

} // namespace

// A source that cannot be shared raises no error here: the buffer stays as the default constructor
// made it, since the attachment changes it only on success.
CUlFastFrameBuffer::CUlFastFrameBuffer(const CUlComplexFrameBuffer& source) : CUlFastFrameBuffer()
{
    AttachComplexFrameBuffer(source);
}

// Searches the results of PrecisionFromDataType, so the two directions cannot disagree. A
// precision that none of the four types has gives None.
CUlFastDataType CUlFastFrameBuffer::DataTypeFromPrecision(SamplePrecision precision)
{
    using enum CUlFastDataType;
    for (const CUlFastDataType type : {UInt8, UInt16, Float16, Float32}) {
        if (PrecisionFromDataType(type) == precision)
            return type;
    }
    return None;
}

// Takes over the frame's memory without copying, so it refuses whatever the fast layout cannot
// express in place. Everything is built in `attached`, and this buffer changes only at the end.
bool CUlFastFrameBuffer::AttachComplexFrameBuffer(const CUlComplexFrameBuffer& source)
{
    const SFrameBufferFormat& format = source.GetFormat();
    const SSourceDescription& description = source.GetSourceDescription();
    const SFastShape shape = ShapeOf(source, DataTypeFromPrecision(format.precision));
    CUlFastFrameBuffer attached;
    // Grounds for refusal are a matrix with a special mode, three-sample pixels, data that starts
    // at an offset, and big-endian samples. Byte order does not matter for Int8, whose samples are
    // single bytes. Create has to come before AttachBuffers, which needs the shape.
    if ((description.mHasColorMatrix && description.mColorMatrixMode != 0) ||
        format.type == PixelType::RGB || source.GetDataOffset() != 0 ||
        (format.bigEndian && format.precision != SamplePrecision::Int8) ||
        !attached.Create(shape) ||
        !CanShareBuffer(source.GetSharedBuffer(), shape.width, shape.height, source.GetLineStride(),
                        shape.dataType, shape.planar) ||
        !attached.AttachBuffers({source.GetSharedBuffer()}))
        return false;
    TakeDescription(attached, description);
    *this = attached;
    return true;
}

// Shares the frame's memory if possible and otherwise copies the pixels into memory of its own.
// Only an empty buffer may import.
bool CUlFastFrameBuffer::ImportComplexFrameBuffer(const CUlComplexFrameBuffer& source)
{
    if (mState != State::Empty)
        return false;
    if (AttachComplexFrameBuffer(source))
        return true;

    const SFrameBufferFormat& format = source.GetFormat();
    // Ten-bit samples have no fast type to be shared in, so they are widened to 16 bits.
    const SFastShape shape =
        ShapeOf(source, HasTenBits(format) ? CUlFastDataType::UInt16
                                           : DataTypeFromPrecision(format.precision));
    // Words of whole pixels only go into RGBA, whatever they mean. An intensity is their first
    // field.
    const FastImportCode code = ImportCodeOf(format);
    // RawWords is not among these: it yields one plane and is imported straight into the final
    // shape.
    const bool inWords = code == FastImportCode::RGBWords || code == FastImportCode::RGBAWords;
    const SFastShape asRGBA =
        shape.WithChannels(false, Layout::RGBA, ResizePixelFormat(shape.pixelFormat, 4));
    // A ten-bit intensity arrives as packed RGBA, is split into four planes and then reduced to a
    // raw one. SetPlanar(true) succeeds here because asRGBA is packed.
    if (!CreateAllocated(inWords ? asRGBA : shape) ||
        !ImportPixels({.sourceCode = code,
                       .byteSwap = format.bigEndian,
                       .sourceOrder = shape.pixelFormat,
                       .sourceData = source.GetConstData(),
                       .sourceStride = source.GetLineStride()}) ||
        (inWords && shape.planar && !(SetPlanar(true) && ConvertLayout(Layout::Raw)))) {
        Reset();
        return false;
    }
    // Words were imported under the name RGBA, so pixels that are really YCbCr get their proper
    // layout only now.
    Relabel(shape.channelLayout);
    TakeDescription(*this, source.GetSourceDescription());
    return true;
}

// Not const: with `normalize` the buffer itself may be mirrored in storage or reordered to suit
// the frame. Without it, such a buffer gives null.
std::unique_ptr<CUlComplexFrameBuffer> CUlFastFrameBuffer::ToComplexFrameBuffer(bool normalize)
{
    const auto precision = PrecisionFromDataType(mShape.dataType);
    if (!HasPixels() || mShape.GetPlaneCount() != 1 || !precision)
        return nullptr;
    const Order order = mShape.pixelFormat;
    const bool orderSuits = order == Order::RGBA || order == Order::BGRA || order == Order::R;
    // The frame's format can express bottom-up rows but not mirrored ones, so mirroring has to be
    // removed from the storage.
    if (mShape.mirrored && !(normalize && Flip(FlipMode::None, FlipMode::StorageOnly)))
        return nullptr;
    if (!orderSuits && !(normalize && SetPixelFormat(Order::RGBA)))
        return nullptr;

    // Reads the order from mShape again, because `order` was taken before SetPixelFormat may have
    // changed it.
    const SFrameBufferFormat format(
        mShape.planar ? PixelType::Intensity : PixelType::RGBA, *precision,
        mShape.pixelFormat == Order::RGBA ? ChannelOrder::RGB : ChannelOrder::BGR, false,
        !mShape.bottomUp, 0, mShape.GetRowStride());
    auto frame =
        std::make_unique<CUlComplexFrameBuffer>(GetPlane(0), mShape.width, mShape.height, format);
    GiveDescription(*this, frame->GetSourceDescription());
    // A frame that ended up without data is reported as null.
    return frame->GetConstData() ? std::move(frame) : nullptr;
}

std::unique_ptr<CUlSimpleFrameBuffer> CUlFastFrameBuffer::ToSimpleFrameBuffer() const
{
    const bool redFirst = mShape.pixelFormat == Order::RGBA;
    if (!HasPixels() || mShape.planar || mShape.dataType != CUlFastDataType::UInt8 ||
        mShape.channelLayout != Layout::RGBA || mShape.mirrored ||
        (!redFirst && mShape.pixelFormat != Order::BGRA))
        return nullptr;

    const uint32_t rowBytes = mShape.GetRowBytes();
    std::unique_ptr<CUlSimpleFrameBuffer> frame;
    // The frame is given no stride, so a plane can be handed over only if its rows follow each
    // other without padding.
    if (rowBytes == mShape.GetRowStride()) {
        frame = std::make_unique<CUlSimpleFrameBuffer>(GetPlane(0), mShape.width, mShape.height, 4,
                                                       !mShape.bottomUp);
    } else {
        frame = std::make_unique<CUlSimpleFrameBuffer>();
        if (!frame->Allocate(mShape.width, mShape.height, 4, !mShape.bottomUp))
            return nullptr;
        // Closes the gaps between rows: with 400 bytes of pixels at a stride of 416, row 2 moves
        // from offset 832 to 800. Rows keep their stored order, which matches the orientation
        // given to Allocate.
        for (uint32_t y = 0; y < mShape.height; ++y)
            std::memcpy(frame->GetData() + size_t{y} * rowBytes, GetRow(0, y), rowBytes);
    }
    frame->SetChannelOrder(redFirst ? ChannelOrder::RGB : ChannelOrder::BGR);
    return frame;
}
