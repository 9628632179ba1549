#include "engine/gpu/engine/DIvOROreveredevoDiduzi.h"
#include "engine/gpu/engine/CUlGPULayer.h"

#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/mask/model/CUlShadingMask.h"

#include <cmath>

namespace Kestrine {
namespace {

using Engine = DIvOROreveredevoDiduzi;

/// The only operators that the GPU computes itself; "*noop", "*over", "*overp" and "*readout" have
/// no GPU form.
constexpr const char* kBuiltInOperators[] = {"*lut", "*fade"};

/// Masks are drawn in blocks of this many pixels.
constexpr size_t kMaskBlock = 256;

} // namespace

Engine::DIvOROreveredevoDiduzi(HX::DevicePtr device) : mDevice(std::move(device))
{
    for (const char* name : kBuiltInOperators)
        AddOperator(nullptr, 2, name);
    StartListening();
}

Engine::~DIvOROreveredevoDiduzi()
{
    StopListening();
    mOperators.Clear();
}

void* Engine::GetMaskBuffer(const COperator::CLayer& layer, GPUDeviceBuffer& buffer,
                            const TV::VideoFrameRef& frame)
{
    const CUlShaderParamStorage* shader = layer.mDefinition.shader;
    CUlShadingMask* mask = shader ? shader->GetShadingMask() : nullptr;
    // An empty mask is drawn too, as nothing covered: without a buffer the blend would take the
    // whole frame, and the layer would show where the CPU shows nothing.
    if (!mask)
        return nullptr;
    const SvRect bounds = frame->GetBounds();
    const auto width = uint32_t(bounds.right - bounds.left);
    const auto height = uint32_t(bounds.bottom - bounds.top);
    const size_t pixels = (size_t(width) * height + kMaskBlock - 1) / kMaskBlock * kMaskBlock;
    if (!buffer.GetHandle())
        buffer = GPUDeviceBuffer(mDevice, pixels * sizeof(float));
    // A buffer made for a smaller frame would be overrun.
    if (!buffer.GetHandle() || buffer.GetSize() < pixels * sizeof(float))
        return nullptr;
    const std::lock_guard lock(CUlShadingMask::GetDrawingMutex());
    const bool parametric = mask->GetShape() == EMaskShape::Parametric;
    CUlVector2 scale{1, 1}, offset{0, 0};
    if (!parametric && std::fabs(mask->mWidth) >= 1e-9 && std::fabs(mask->mHeight) >= 1e-9) {
        scale = {mFrameWidth / mask->mWidth, mFrameHeight / mask->mHeight};
        offset = {-(scale.x * mFrameOffsetX), -(scale.y * mFrameOffsetY)};
    }
    if (KVL::Failed(mask->RasterizeOnDevice(mDevice, buffer.GetHandle(), width, height, scale,
                                            offset, parametric)))
        return nullptr;
    return buffer.GetHandle();
}

} // namespace Kestrine
