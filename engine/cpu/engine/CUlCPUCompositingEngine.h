// The renderer of compositing programs on the CPU. It lives across renders and keeps what they
// share: the operators made from gradings, the LUT files that programs name, the frame-cache
// slots of the caller's workers and the queues of colour readouts.
#pragma once

#include "engine/composite/layers/LayerPlan.h"
#include "engine/composite/operators/CUlCompositingEngineBase.h"
#include "engine/composite/program/CUlOperandInstance.h"
#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/mask/framing/CUl2DTransform.h"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <vector>

class CUlThread;

namespace Kestrine {

class CUl3DLUT;
class CUlComplexFrameBuffer;
class CUlGradingParamStorage;

class CUlCPUCompositingEngine : public IUlCompositingEngine,
                                public CUlCompositingEngineBase<CUlCPUCompositingEngine>
{
public:
    static constexpr uint32_t kFrameCacheSlots = 5;
    static constexpr uint32_t kEngineKind = 3;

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
        /// Not the provider's, and its own frame, if any, shared with no other operand.
        bool MayChangeInPlace() const
        {
            return !mProviderOwned && (!mOwnFrame || OwnsFrameAlone());
        }
        void TakeFrame(std::shared_ptr<CUlComplexFrameBuffer> frame);

        const CUlFrameBuffer* mFrame = nullptr;
        std::shared_ptr<CUlComplexFrameBuffer> mOwnFrame;
        const CUl3DLUT* mLut = nullptr;
        CUl2DTransform mPending;
        bool mProviderOwned = false;
    };

    /// One entry of a stack. Copies share the operand and copy the deferred operators.
    using COperandInstance = CUlOperandInstance<COperand, COperator>;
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

    /// With `writes`, the renders that follow write their last grading layer straight into a
    /// complex output of the picture's size in float RGBA, in its channel and row order, where it
    /// shares no pixel with the frames that the layer reads; the output does not take the engine's
    /// frame then. A render that fails may leave such an output partly written.
    void SetWritesIntoOutput(bool writes) { mWritesIntoOutput = writes; }

    /// Whether a render of `program` from `provider`, with writes into the output set, writes its
    /// result into an output of `output`'s size and format whose pixels are its own: a source and
    /// one grading step after it, which the rule above lets its last layer write.
    /// `readoutGrading` is the readouts' target. Builds the grading's layers as the render would,
    /// and renders nothing.
    bool WritesIntoOutput(const CUlString& program, IUlCompDataProvider& provider,
                          const CUlFrameBuffer& output,
                          const CUlGradingParamStorage* readoutGrading, double scale);

    /// Row by row, on the render thread; the operands come off the top of `stack` and the result
    /// goes back on. False for a failure, which the render reports as a failed pass.
    bool RunOperatorPass(COperator& op, double amount, double scale, OperandStack& stack);

private:
    class CRender;
    friend class CRender;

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
    /// The layer after which `frame` holds the operator's result, when that layer may write it;
    /// none when the readouts are answered from `op`'s grading, `readoutGrading`. With
    /// `outputApart`, the output stands for one of `frame`'s size and format with pixels of its
    /// own, none of them the source's, whatever `frame` lies over.
    static const COperator::CLayer* FindLayerForOutput(const COperator& op, double scale,
                                                       const CUlComplexFrameBuffer& source,
                                                       const CUlComplexFrameBuffer& frame,
                                                       const CUlGradingParamStorage* readoutGrading,
                                                       bool outputApart = false);

    uint32_t mRenderId = 0;
    std::array<uint32_t, 2> mRenderSize{};
    std::array<uint32_t, 2> mFrameSize{};
    IUlCompDataProvider* mProvider = nullptr;
    uint32_t mLastError = 0;
    uint32_t mErrorDetail = 0;
    CUlString mMessageText;
    std::atomic<bool> mAbort = false;
    uint32_t mPassCount = 0;
    bool mWritesIntoOutput = false;
    /// The caller's output, lent to the operator that the render runs last.
    CUlComplexFrameBuffer* mLentOutput = nullptr;

    std::array<std::array<CUlThread*, 2>, kFrameCacheSlots> mFrameCacheKeys{};
    std::array<CUlThread*, kFrameCacheSlots> mCurrentKeys{};
    std::array<std::array<std::unique_ptr<CUlComplexFrameBuffer>, 2>, kFrameCacheSlots>
        mFrameCacheFrames;
    std::array<CUlComplexFrameBuffer*, kFrameCacheSlots> mCurrentFrames{};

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
