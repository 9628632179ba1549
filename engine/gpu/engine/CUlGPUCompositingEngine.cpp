/*
 * Keeps the GPU engine's operators, LUT files, layer textures and colour readout queues between
 * renders, and draws layer masks into device memory. An operator sits in two places: mOperators
 * finds it by name and mOwnedOperators keeps it alive, so AddOperator and RemoveOperator change
 * both together. A notification that a grading changed or died drops its operators under the
 * registry lock, while SweepOperators drops those that a render left unused. GetMaskBuffer reads
 * the frame size and offset members, so these must be set before a mask is drawn.
 */
#include "engine/gpu/engine/CUlGPUCompositingEngine.h"
#include "engine/gpu/engine/CUlGPULayer.h"

#include "engine/composite/layers/LayerTextures.h"
#include "engine/foundation/files/FileSystem.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/mask/model/CUlShadingMask.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <cmath>

namespace Kestrine {
namespace {

using Engine = CUlGPUCompositingEngine;

/// The only operators that the GPU computes itself; "*noop", "*over", "*overp" and "*readout" have
/// no GPU form.
constexpr const char* kBuiltInOperators[] = {"*lut", "*fade"};

/// Masks are drawn in blocks of this many pixels.
constexpr size_t kMaskBlock = 256;

} // namespace

Engine::COperator::COperator(Engine* engine, CUlGradingParamStorage* grading, uint32_t operandCount,
                             CUlString name)
    : mEngine(engine), mGrading(grading), mOperandCount(operandCount), mName(std::move(name))
{}

Engine::COperator::~COperator() = default;

Engine::CUlGPUCompositingEngine(HX::DevicePtr device) : mDevice(std::move(device))
{
    for (const char* name : kBuiltInOperators)
        AddOperator(nullptr, 2, name);
    // Last: from here on other threads' notifications reach the registry.
    CUlShaderParamStorage::AddNotifyListener(this);
    CUlGradingParamStorage::AddNotifyListener(this);
}

Engine::~CUlGPUCompositingEngine()
{
    // Unregistering comes first, while the registry is still intact, since a notification makes
    // OnDeleted walk mOwnedOperators.
    CUlShaderParamStorage::RemoveNotifyListener(this);
    CUlGradingParamStorage::RemoveNotifyListener(this);
}

Engine::COperator* Engine::AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                                       const CUlString& name)
{
    // A grading's operator gets an empty mName, but the index files it under `name` all the same.
    // If the index refuses the entry, the local pointer destroys the operator on return.
    auto op =
        std::make_unique<COperator>(this, grading, operandCount, grading ? CUlString() : name);
    if (!mOperators.Set(name, op.get()))
        return nullptr;
    return mOwnedOperators.emplace_back(std::move(op)).get();
}

void Engine::RemoveOperator(COperator* op)
{
    // The index entry goes before the operator is destroyed, so that no name leads to a dead
    // operator.
    for (uint32_t i = 0; i < mOperators.GetCount(); ++i)
        if (mOperators.GetAt(i) == op) {
            mOperators.Set(*mOperators.GetNameAt(i), nullptr);
            break;
        }
    std::erase_if(mOwnedOperators, [op](const auto& owned) { return owned.get() == op; });
}

void Engine::OnDeleted(CUlRunTimeTypeInfo* object)
{
    if (!object || !object->IsKindOf(CUlGradingParamStorage::GetClassId()))
        return;
    const std::lock_guard lock(mRegistryLock);
    const auto* grading = static_cast<CUlGradingParamStorage*>(object);
    // Collected first, because RemoveOperator erases from mOwnedOperators and would invalidate the
    // iterators of the loop above it.
    std::vector<COperator*> dropped;
    for (const auto& op : mOwnedOperators)
        if (op->mGrading == grading)
            dropped.push_back(op.get());
    for (COperator* op : dropped)
        RemoveOperator(op);
}

void Engine::SweepOperators()
{
    for (uint32_t i = 0; i < mOperators.GetCount();) {
        COperator* op = mOperators.GetAt(i);
        const CUlString name = *mOperators.GetNameAt(i);
        // Stays if it was used, is a built-in (no grading) or has a name beginning with
        // "*grading". Clearing mUsed readies it for the next render, and the position advances
        // only past entries that stay.
        if (op->mUsed || !op->mGrading || name.StartsWith("*grading", false)) {
            op->mUsed = false;
            ++i;
            continue;
        }
        RemoveOperator(op);
    }
}

void Engine::AddColorIDRequest(double x, double y, const CUlString& name)
{
    mReadoutRequests.push_back({x, y, {}, name});
}

bool Engine::FetchColorIDResult(float value[4], CUlString& name)
{
    if (mReadoutResults.empty())
        return false;
    std::ranges::copy(mReadoutResults.front().value, value);
    name = mReadoutResults.front().name;
    mReadoutResults.pop_front();
    return true;
}

const CUl3DLUT* Engine::GetCalibrationLut(const CUlString& name)
{
    CUlString path;
    CUlGlobalSettings::Instance().FindLUTFile(path, name, {});
    // The resolved path is the key, without regard to case. A hit skips the file check, so a later
    // change on disk goes unnoticed.
    const auto cached = std::ranges::find_if(mCalibrationLuts, [&](const auto& record) {
        return record->path.Compare(path, CUlString::ECompare::IgnoreCase) == 0;
    });
    if (cached != mCalibrationLuts.end()) {
        // Moves the hit to the back: with A, B, C a hit on A gives B, C, A.
        std::rotate(cached, cached + 1, mCalibrationLuts.end());
        return mCalibrationLuts.back()->lut.get();
    }
    if (!FileExists(path, true))
        return nullptr;
    auto lut = std::make_unique<CUl3DLUT>();
    if (!lut->LoadFromFile(path, false, ELutKind::Any, true) || lut->GetSize() == 0)
        return nullptr;
    // Records are held by pointer, so a returned LUT stays put when the vector grows or rotates. A
    // failed load leaves no record, so the next request tries the file again.
    auto record = std::make_unique<SCalibrationLUT>(SCalibrationLUT{path, std::move(lut)});
    return mCalibrationLuts.emplace_back(std::move(record))->lut.get();
}

bool Engine::BindLayerTexture(COperator::CLayer& layer, uint32_t unit, uint32_t target,
                              const CUlString& lutName)
{
    if (unit < 1 || unit > COperator::CLayer::kTextureSlots)
        return false;
    const std::lock_guard lock(mTextureMutex);
    auto texture = ShareLutTexture<CUlGPUTexture>(mTextures, lutName, target);
    if (!texture)
        return false;
    layer.mTextures[unit - 1] = std::move(texture);
    return true;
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
    // Rounded up to whole blocks: 100 by 100 is 10,000 pixels, which becomes 40 blocks, 10,240
    // pixels or 40,960 bytes.
    const size_t pixels = (size_t(width) * height + kMaskBlock - 1) / kMaskBlock * kMaskBlock;
    if (!buffer.GetHandle())
        buffer = GPUDeviceBuffer(mDevice, pixels * sizeof(float));
    // A buffer made for a smaller frame would be overrun.
    if (!buffer.GetHandle() || buffer.GetSize() < pixels * sizeof(float))
        return nullptr;
    // The mutex belongs to the mask class, so drawing takes turns across engines too.
    const std::lock_guard lock(CUlShadingMask::GetDrawingMutex());
    const bool parametric = mask->GetShape() == EMaskShape::Parametric;
    CUlVector2 scale{1, 1}, offset{0, 0};
    // A mask 1920 wide over a frame 960 wide scales x by 0.5, and a frame offset of 100 then
    // shifts it by -50. Parametric masks keep the identity, as do masks with a side near zero,
    // which would otherwise be divided by.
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
