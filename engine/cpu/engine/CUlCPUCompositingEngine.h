// The renderer of compositing programs on the CPU. It lives across renders and keeps what they
// share: the operators made from gradings, the LUT files that programs name, the frame-cache
// slots of the caller's workers and the queues of colour readouts.
#pragma once

#include "engine/composite/layers/LayerPlan.h"
#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/foundation/object/CUlTypedNotify.h"
#include "engine/mask/framing/CUl2DTransform.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CUlThread;

namespace Kestrine {

class CUl3DLUT;
class CUlComplexFrameBuffer;
class CUlGradingParamStorage;

class CUlCPUCompositingEngine : public IUlCompositingEngine, public CUlTypedNotify
{
public:
    static constexpr uint32_t kFrameCacheSlots = 5;
    static constexpr uint32_t kEngineKind = 3;

    /// A colour pick: where, as fractions of the width and height, and what was found there.
    struct SVecColorID
    {
        double x = 0, y = 0;
        std::array<float, 4> value{};
        CUlString name;
    };

    /// A LUT file that a source step named, kept for the engine's life.
    struct SCalibrationLUT
    {
        CUlString path;
        std::unique_ptr<CUl3DLUT> lut;
    };

    /// A built-in operator, or one made from a grading of the provider.
    class COperator
    {
    public:
        class CLayer;

        COperator(CUlCPUCompositingEngine* engine, CUlGradingParamStorage* grading,
                  uint32_t operandCount, CUlString name);

        CUlCPUCompositingEngine* mEngine;
        CUlGradingParamStorage* mGrading; ///< null for a built-in
        uint32_t mOperandCount;
        ~COperator();

        CUlString mName; ///< empty for a grading
        /// A grading's layers, built on its first run and kept for later renders.
        std::vector<std::unique_ptr<CLayer>> mLayers;
        /// What the layers were built from. An edit of a grading sends no notification, so each
        /// run compares.
        CUlString mBuiltFrom;
    };

    /// A frame or a LUT that stack entries share. A provider's frame is only read.
    class COperand : public CUlSharedObject
    {
    public:
        COperand(const CUlFrameBuffer* providerFrame) : mFrame(providerFrame), mProviderOwned(true)
        {}
        explicit COperand(std::shared_ptr<CUlComplexFrameBuffer> ownFrame);
        explicit COperand(const CUl3DLUT* lut) : mLut(lut) {}
        /// Shares the frame; the first change to either copy gives it a frame of its own.
        COperand(const COperand&) = default;
        ~COperand() override;

        const CUlFrameBuffer* GetFrame() const { return mFrame; }
        /// Null unless the operand owns its frame.
        CUlComplexFrameBuffer* GetOwnFrame() const { return mOwnFrame.get(); }
        /// Whether no other operand shares the frame, and the provider does not own it.
        bool OwnsFrameAlone() const { return mOwnFrame && mOwnFrame.use_count() == 1; }
        void TakeFrame(std::shared_ptr<CUlComplexFrameBuffer> frame);

        const CUlFrameBuffer* mFrame = nullptr;
        std::shared_ptr<CUlComplexFrameBuffer> mOwnFrame;
        const CUl3DLUT* mLut = nullptr;
        CUl2DTransform mPending;
        bool mProviderOwned = false;
    };

    /// One entry of a stack. Copies share the operand and copy the deferred operators.
    struct COperandInstance
    {
        struct CDeferredOperator
        {
            COperator* op;
            double amount;
        };

        CUlSharedRef<COperand> operand; ///< null for a placeholder
        std::vector<CDeferredOperator> deferred;

        /// Not shared with another entry, nor the provider's: its frame may change in place.
        bool IsExclusive() const
        {
            return operand && !operand->mProviderOwned && operand->GetRefCount() <= 1 &&
                   (!operand->mOwnFrame || operand->OwnsFrameAlone());
        }
    };
    using OperandStack = std::vector<COperandInstance>;

    CUlCPUCompositingEngine();
    CUlCPUCompositingEngine(const CUlCPUCompositingEngine&) = delete;
    CUlCPUCompositingEngine& operator=(const CUlCPUCompositingEngine&) = delete;
    ~CUlCPUCompositingEngine() override;

    // IUlCompositingEngine

    bool CheckAvailable() override { return true; }
    void Prepare() override {}
    uint32_t GetEngineKind() override { return kEngineKind; }
    void Release() override {}
    bool RenderCompositingProgram(const CUlString& program, IUlCompDataProvider* provider,
                                  const uint32_t* renderSize, const uint32_t* frameSize,
                                  const void* region, CUlFrameBuffer* output, void* reserved1,
                                  void* reserved2, bool rightEye, uint8_t cacheSet,
                                  bool useFrameCache, double scale, uint32_t renderId) override;
    uint32_t GetLastError() override { return mLastError; }
    uint32_t GetLastErrorDetail() override { return mErrorDetail; }
    bool QueryOptionA() override { return false; }
    bool QueryOptionB() override { return false; }
    CUlString& GetMessageText() override { return mMessageText; }
    void* GetNativeHandle() override { return nullptr; }
    uint32_t GetPassCount() override { return mPassCount; }
    void RemoveOperator(const CUlString& shaderName) override;
    void SetFrameCacheKey(void* key, uint32_t slot, uint32_t set) override;
    CUlComplexFrameBuffer* FindCachedFrame(void* key, uint32_t slot) override;

    // CUlTypedNotify: a grading that changes or dies loses its operator.

    void OnChanged(CUlRunTimeTypeInfo* object) override { OnDeleted(object); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override;

    // Readouts

    void AddColorIDRequest(double x, double y, const CUlString& name);
    /// False, and the outputs untouched, when no result is waiting.
    bool FetchColorIDResult(float value[4], CUlString& name);
    /// Requests are answered from the picture after this layer of this grading.
    void SetReadoutTarget(CUlGradingParamStorage* grading, uint32_t layer)
    {
        mReadoutGrading = grading;
        mReadoutLayer = layer;
    }

    /// Loads a LUT into one of the layer's texture slots, counted from 1, sharing the texture with
    /// other layers of this engine. False for a LUT that does not load or a clash of targets.
    bool BindLayerTexture(COperator::CLayer& layer, uint32_t slot, uint32_t target,
                          const CUlString& lutName);
    IUlCompDataProvider* GetProvider() const { return mProvider; }
    uint32_t GetRenderId() const { return mRenderId; }
    void SetErrorDetail(uint32_t detail) { mErrorDetail = detail; }
    void CountPasses(uint32_t passes) { mPassCount += passes; }

    /// The coverage of the layer's mask over a frame of this size, one float to a pixel from the
    /// top row; rasterised once while the mask stays still. Null when the layer has no mask or
    /// memory runs out.
    const float* GetMaskBuffer(COperator::CLayer& layer, uint32_t width, uint32_t height);

    /// The grading, without its masked layers, over a lattice of `size` values from 0 to 1 on
    /// each axis (`size` cubed points with `is3D`): three floats to a point. Axis order 0 runs
    /// red fastest, 1 blue fastest, 2 red, then blue. `lutName` names a LUT applied after it.
    /// False for a size below 2, a table of another size, or a failed render.
    bool RenderLUT(const CUlGradingParamStorage& grading, bool is3D, uint32_t size,
                   std::span<float> table, uint32_t axisOrder, const CUlString& lutName = {},
                   const std::vector<const CUl3DLUT*>& luts = {});

    /// May be called from another thread while a render runs.
    void Abort() { mAbort.store(true); }

    /// Null when there is none under that name.
    COperator* FindOperator(std::string_view name) const { return mOperators.Find(name); }

    /// Row by row, on the render thread; the operands come off the top of `stack` and the result
    /// goes back on. False for a failure, which the render reports as a failed pass.
    bool RunOperatorPass(COperator& op, double amount, double scale, OperandStack& stack);

private:
    class CRender;
    friend class CRender;

    COperator* AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                           const CUlString& name);
    const CUl3DLUT* GetCalibrationLut(const CUlString& name);
    bool RunTwoFrameOperator(const COperator& op, double amount, OperandStack& stack);
    bool RunLutOperator(OperandStack& stack);
    bool RunReadout(const OperandStack& stack);
    void SweepMaskBuffers();
    void DropMaskBuffers(const COperator& op);
    bool BuildLayers(COperator& op, double scale);
    bool RunLayers(COperator& op, double scale, OperandStack& stack);
    bool RunGradingPass(COperator::CLayer& layer, CUlComplexFrameBuffer& destination,
                        const CUlComplexFrameBuffer& source, std::span<const float> coverage);
    static SLayerPlan PlanLayerRun(const COperator::CLayer& layer);
    static bool BindLookupTables(COperator::CLayer& layer);
    static bool BindLayerTextures(COperator::CLayer& layer, EGradingType type);
    bool RunAdaptiveLut(COperator::CLayer& layer, const SLayerPlan& plan,
                        CUlComplexFrameBuffer& destination, const CUlComplexFrameBuffer& source,
                        std::span<const float> coverage);
    /// The key, blurred, limits the correction, the sharpening and the key display.
    bool RunSecondaryLayer(COperator::CLayer& layer, const SLayerPlan& plan,
                           CUlComplexFrameBuffer& destination, const CUlComplexFrameBuffer& source,
                           std::span<const float> coverage);
    void AnswerReadouts(const CUlComplexFrameBuffer& frame);

    uint32_t mRenderId = 0;
    std::array<uint32_t, 2> mRenderSize{};
    std::array<uint32_t, 2> mFrameSize{};
    IUlCompDataProvider* mProvider = nullptr;
    uint32_t mLastError = 0;
    uint32_t mErrorDetail = 0;
    CUlString mMessageText;
    std::atomic<bool> mAbort = false;
    uint32_t mPassCount = 0;

    std::array<std::array<CUlThread*, 2>, kFrameCacheSlots> mFrameCacheKeys{};
    std::array<CUlThread*, kFrameCacheSlots> mCurrentKeys{};
    std::array<std::array<std::unique_ptr<CUlComplexFrameBuffer>, 2>, kFrameCacheSlots>
        mFrameCacheFrames;
    std::array<CUlComplexFrameBuffer*, kFrameCacheSlots> mCurrentFrames{};

    CUlGradingParamStorage* mReadoutGrading = nullptr;
    uint32_t mReadoutLayer = 0;
    std::deque<SVecColorID> mReadoutRequests;
    std::deque<SVecColorID> mReadoutResults;

    /// Named by the layers' textures, which leave it when they die: it outlives the operators.
    CUlLutTexture::Index mTextures;
    /// In order of last use, the most recent last.
    std::vector<std::unique_ptr<SCalibrationLUT>> mCalibrationLuts;
    CUlIndex<COperator> mOperators;
    std::vector<std::unique_ptr<COperator>> mOwnedOperators;
    /// Notifications come on the thread that changes or destroys a grading, which need not be the
    /// one that renders: registry edits and renders take turns.
    std::recursive_mutex mRegistryLock;
    std::array<uint32_t, 2> mInputSize{};

    struct CMaskBuffer
    {
        bool used = true;
        uint32_t width = 0, height = 0;
        std::vector<float> coverage;
    };
    /// By the masks' names, compared with case.
    std::map<std::string, CMaskBuffer, std::less<>> mMaskBuffers;
};

} // namespace Kestrine
