// Shader programs over fast frame buffers: each buffer is shown to the run as a complex frame over
// its own memory, after whatever conversion makes that possible.
#include "engine/cpu/machine/RunCPUShaderProgram.h"
#include "engine/framebuffer/bayer/DebayerChoice.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"

namespace {

using Frame = Kestrine::CUlComplexFrameBuffer;
using Type = CUlFastDataType;
using Layout = CUlFastChannelLayout;
using Order = CUlFastPixelFormat;

/// Float samples that a frame can show without moving them.
bool IsShownAsItIs(const SFastShape& shape)
{
    return shape.dataType == Type::Float32 &&
           (shape.GetChannelCount() == 1 || (shape.channelLayout == Layout::RGBA && !shape.planar &&
                                             shape.pixelFormat != Order::BGRA));
}

/// Stores the rows left to right, as a complex frame has them. A mosaic's pattern names its stored
/// columns, so it follows them.
bool Unmirror(CUlFastFrameBuffer& buffer)
{
    const SFastShape& shape = buffer.GetShape();
    if (!shape.mirrored)
        return true;
    if (!buffer.Flip(CUlFastFrameBuffer::FlipMode::None, CUlFastFrameBuffer::FlipMode::StorageOnly))
        return false;
    if (buffer.GetBayerPattern() != BayerPattern::None && shape.width % 2 == 0)
        buffer.SetBayerPattern(Kestrine::ExchangeBayerColumns(buffer.GetBayerPattern()));
    return true;
}

/// Float RGBA pixels, or one float channel for a buffer of fewer than three.
bool ConvertToFloat(CUlFastFrameBuffer& buffer)
{
    if (!Unmirror(buffer))
        return false;
    return buffer.GetShape().GetChannelCount() >= 3
               ? buffer.ConvertFormat(Type::Float32, Layout::RGBA, Order::RGBA, false)
               : buffer.ConvertFormat(Type::Float32, Layout::Raw, Order::R, true);
}

/// A copy of the source in float, sharing its planes where the conversion replaces them anyway.
std::unique_ptr<CUlFastFrameBuffer> FloatCopy(const CUlFastFrameBuffer& source)
{
    const SFastShape& shape = source.GetShape();
    const bool replaced = shape.pixelFormat == Order::RGBA && shape.channelLayout == Layout::RGBA &&
                          !shape.mirrored && shape.GetBytesPerPixel() != 16;
    auto copy = source.Clone(replaced ? CUlFastFrameBuffer::CloneMode::SharePlanes
                                      : CUlFastFrameBuffer::CloneMode::CopyPlanes);
    return copy && ConvertToFloat(*copy) ? std::move(copy) : nullptr;
}

/// Float RGBA, or one float channel, of the source's size.
bool PrepareDestination(CUlFastFrameBuffer& destination, const CUlFastFrameBuffer& source)
{
    const SFastShape& from = source.GetShape();
    SFastShape wanted{.width = from.width,
                      .height = from.height,
                      .dataType = Type::Float32,
                      .channelLayout = Layout::RGBA,
                      .pixelFormat = Order::RGBA};
    if (destination.GetState() != CUlFastFrameBuffer::State::Empty) {
        const SFastShape& now = destination.GetShape();
        const bool oneChannel = now.GetChannelCount() == 1;
        wanted = wanted.WithChannels(oneChannel, oneChannel ? Layout::Raw : Layout::RGBA,
                                     oneChannel ? Order::R : Order::RGBA);
        wanted.bottomUp = now.bottomUp;
        wanted.mirrored = now.mirrored;
        const bool fits = now.width == wanted.width && now.height == wanted.height &&
                          now.dataType == wanted.dataType && now.planar == wanted.planar &&
                          now.channelLayout == wanted.channelLayout &&
                          now.pixelFormat == wanted.pixelFormat;
        if (!fits && !destination.Recreate(wanted, false))
            return false;
        if (oneChannel)
            destination.SetBayerPattern(source.GetBayerPattern());
    } else if (!destination.Create(wanted)) {
        return false;
    }
    return destination.IsAllocated() || destination.AllocateBuffers();
}

/// Marks the machine busy, so that the run writes the memory that the wrappers share.
class BusyMachine
{
public:
    explicit BusyMachine(CUlCPUShaderVM& vm) : mVM(vm) { mVM.mBusy = true; }
    ~BusyMachine() { mVM.mBusy = false; }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    CUlCPUShaderVM& mVM;
};

} // namespace

bool RunCPUShaderProgramOnFastFrameBuffers(CUlCPUShaderVM& vm, CUlFastFrameBuffer* destination,
                                           CUlFastFrameBuffer* source,
                                           std::span<const CUlString> steps,
                                           const SShaderRunOptions& options)
{
    if (!destination || !source)
        return false;

    std::unique_ptr<Frame> sourceFrame;
    if (IsShownAsItIs(source->GetShape()) && Unmirror(*source))
        sourceFrame = source->ToComplexFrameBuffer(true);
    if (!sourceFrame) {
        if (source == destination) {
            if (!ConvertToFloat(*source))
                return false;
            sourceFrame = source->ToComplexFrameBuffer(false);
        } else if (const auto copy = FloatCopy(*source)) {
            sourceFrame = copy->ToComplexFrameBuffer(false);
        } else {
            return false;
        }
    }
    if (!sourceFrame)
        return false;

    std::unique_ptr<Frame> destinationFrame;
    if (source != destination) {
        if (!PrepareDestination(*destination, *source) ||
            !(destinationFrame = destination->ToComplexFrameBuffer(false)))
            return false;
    }
    const BusyMachine busy(vm);
    return RunCPUShaderProgram(vm, destinationFrame ? destinationFrame.get() : sourceFrame.get(),
                               sourceFrame.get(), steps, options);
}
