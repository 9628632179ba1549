#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/cpu/engine/CUlCPULayer.h"

#include "engine/composite/layers/LayerTextures.h"
#include "engine/foundation/files/FileSystem.h"
#include "engine/foundation/threads/CUlThread.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {
namespace {

struct SBuiltInOperator
{
    const char* name;
    uint32_t operandCount;
};

constexpr SBuiltInOperator kBuiltInOperators[] = {{"*noop", 1}, {"*over", 2}, {"*overp", 2},
                                                  {"*fade", 2}, {"*lut", 2},  {"*readout", 1}};

} // namespace

CUlCPUCompositingEngine::COperand::COperand(std::shared_ptr<CUlComplexFrameBuffer> ownFrame)
{
    TakeFrame(std::move(ownFrame));
}

CUlCPUCompositingEngine::COperand::~COperand() = default;

void CUlCPUCompositingEngine::COperand::TakeFrame(std::shared_ptr<CUlComplexFrameBuffer> frame)
{
    mOwnFrame = std::move(frame);
    mFrame = mOwnFrame.get();
    mProviderOwned = false;
}

CUlCPUCompositingEngine::CUlCPUCompositingEngine()
{
    for (const SBuiltInOperator& builtIn : kBuiltInOperators)
        AddOperator(nullptr, builtIn.operandCount, builtIn.name);
    for (auto& slot : mFrameCacheFrames)
        for (auto& frame : slot)
            frame = std::make_unique<CUlComplexFrameBuffer>();
    // Last: from here on other threads' notifications reach the registry.
    CUlShaderParamStorage::AddNotifyListener(this);
    CUlGradingParamStorage::AddNotifyListener(this);
}

CUlCPUCompositingEngine::~CUlCPUCompositingEngine()
{
    CUlShaderParamStorage::RemoveNotifyListener(this);
    CUlGradingParamStorage::RemoveNotifyListener(this);
}

CUlCPUCompositingEngine::COperator*
CUlCPUCompositingEngine::AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                                     const CUlString& name)
{
    auto op =
        std::make_unique<COperator>(this, grading, operandCount, grading ? CUlString() : name);
    if (!mOperators.Set(name, op.get()))
        return nullptr;
    return mOwnedOperators.emplace_back(std::move(op)).get();
}

void CUlCPUCompositingEngine::RemoveOperator(const CUlString& shaderName)
{
    const std::lock_guard lock(mRegistryLock);
    for (uint32_t i = 0; i < mOperators.GetCount();) {
        COperator* op = mOperators.GetAt(i);
        bool usesShader = false;
        if (op->mGrading)
            for (const CUlShaderParamStorage& layer : op->mGrading->GetShaders())
                usesShader |=
                    layer.GetShaderName().Compare(shaderName, CUlString::ECompare::Path) == 0;
        if (!usesShader) {
            ++i;
            continue;
        }
        mOperators.Set(*mOperators.GetNameAt(i), nullptr);
        std::erase_if(mOwnedOperators, [op](const auto& owned) { return owned.get() == op; });
    }
}

void CUlCPUCompositingEngine::OnDeleted(CUlRunTimeTypeInfo* object)
{
    if (!object || !object->IsKindOf(CUlGradingParamStorage::GetClassId()))
        return;
    const std::lock_guard lock(mRegistryLock);
    const CUlString& name = static_cast<CUlGradingParamStorage*>(object)->GetName();
    COperator* op = mOperators.Find(name);
    if (!op || !op->mGrading)
        return;
    mOperators.Set(name, nullptr);
    std::erase_if(mOwnedOperators, [op](const auto& owned) { return owned.get() == op; });
}

void CUlCPUCompositingEngine::SetFrameCacheKey(void* key, uint32_t slot, uint32_t set)
{
    if (slot < kFrameCacheSlots && set < 2)
        mFrameCacheKeys[slot][set] = static_cast<CUlThread*>(key);
}

CUlComplexFrameBuffer* CUlCPUCompositingEngine::FindCachedFrame(void* key, uint32_t slot)
{
    if (slot >= kFrameCacheSlots)
        return nullptr;
    for (uint32_t set = 0; set < 2; ++set)
        if (mFrameCacheKeys[slot][set] == key)
            return mFrameCacheFrames[slot][set].get();
    return nullptr;
}

void CUlCPUCompositingEngine::AddColorIDRequest(double x, double y, const CUlString& name)
{
    mReadoutRequests.push_back({x, y, {}, name});
}

bool CUlCPUCompositingEngine::FetchColorIDResult(float value[4], CUlString& name)
{
    if (mReadoutResults.empty())
        return false;
    std::ranges::copy(mReadoutResults.front().value, value);
    name = mReadoutResults.front().name;
    mReadoutResults.pop_front();
    return true;
}

void CUlCPUCompositingEngine::AnswerReadouts(const CUlComplexFrameBuffer& frame)
{
    const uint32_t width = frame.GetWidth(), height = frame.GetHeight();
    while (!mReadoutRequests.empty()) {
        SVecColorID request = std::move(mReadoutRequests.front());
        mReadoutRequests.pop_front();
        if (!(request.x >= 0 && request.x <= 1 && request.y >= 0 && request.y <= 1) || width == 0 ||
            height == 0)
            continue;
        // A position of exactly 1 rounds to one past the last pixel, which is not there.
        const auto column =
            std::min<uint32_t>(uint32_t(std::floor(width * request.x + 0.5)), width - 1);
        const auto row =
            std::min<uint32_t>(uint32_t(std::floor(height * request.y + 0.5)), height - 1);
        frame.ReadPixel(column, row, request.value.data());
        mReadoutResults.push_back(std::move(request));
    }
}

const CUl3DLUT* CUlCPUCompositingEngine::GetCalibrationLut(const CUlString& name)
{
    CUlString path;
    CUlGlobalSettings::Instance().FindLUTFile(path, name, {});
    const auto cached = std::ranges::find_if(mCalibrationLuts, [&](const auto& record) {
        return record->path.Compare(path, CUlString::ECompare::IgnoreCase) == 0;
    });
    if (cached != mCalibrationLuts.end()) {
        std::rotate(cached, cached + 1, mCalibrationLuts.end());
        return mCalibrationLuts.back()->lut.get();
    }
    if (!FileExists(path, true))
        throw SRenderError{kNotAFile};
    auto lut = std::make_unique<CUl3DLUT>();
    if (!lut->LoadFromFile(path, false, ELutKind::Any, true) || lut->GetSize() == 0)
        throw SRenderError{kLutNotLoadable};
    auto record = std::make_unique<SCalibrationLUT>(SCalibrationLUT{path, std::move(lut)});
    return mCalibrationLuts.emplace_back(std::move(record))->lut.get();
}

} // namespace Kestrine

namespace Kestrine {

bool CUlCPUCompositingEngine::BindLayerTexture(COperator::CLayer& layer, uint32_t slot,
                                               uint32_t target, const CUlString& lutName)
{
    if (slot < 1 || slot > COperator::CLayer::kTextureSlots)
        return false;
    auto texture = ShareLutTexture<CUlCPUTexture>(mTextures, lutName, target);
    if (!texture)
        return false;
    layer.mTextures[slot - 1] = std::move(texture);
    return true;
}

CUlCPUCompositingEngine::COperator::COperator(CUlCPUCompositingEngine* engine,
                                              CUlGradingParamStorage* grading,
                                              uint32_t operandCount, CUlString name)
    : mEngine(engine), mGrading(grading), mOperandCount(operandCount), mName(std::move(name))
{}

CUlCPUCompositingEngine::COperator::~COperator() = default;

} // namespace Kestrine
