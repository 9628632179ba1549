// The renderer of compositing programs on a GPU device, over host video frames in device memory.
// It reads the same programs as the CPU engine and builds its layers from the same templates, and
// runs each layer as a chain of kernels. It lives across renders and keeps the operators made from
// gradings, the LUT files that programs name and the queues of colour readouts.
#pragma once

#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/foundation/object/CUlTypedNotify.h"
#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/textures/CUlGPUTexture.h"
#include "platform/framework/IVideoFrame.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class IUlCompDataProvider;
struct BasicSuite;

namespace Kestrine {

class CUl3DLUT;
class CUlGradingParamStorage;

class CUlGPUCompositingEngine : public CUlTypedNotify
{
public:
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

    /// "*lut", "*fade", or an operator made from a grading of the provider.
    class COperator
    {
    public:
        class CLayer;

        COperator(CUlGPUCompositingEngine* engine, CUlGradingParamStorage* grading,
                  uint32_t operandCount, CUlString name);
        ~COperator();

        CUlGPUCompositingEngine* mEngine;
        CUlGradingParamStorage* mGrading; ///< null for a built-in
        uint32_t mOperandCount;
        CUlString mName; ///< empty for a grading
        /// Set by a render that uses the operator; the end of a render drops the unused ones.
        bool mUsed = false;
        /// A grading's layers, built on its first run and kept for later renders.
        std::vector<std::unique_ptr<CLayer>> mLayers;
        /// What the layers were built from. An edit of a grading sends no notification, so each
        /// run compares.
        CUlString mBuiltFrom;
    };

    /// A frame or a LUT that stack entries share. A borrowed frame is the provider's: only read.
    class COperand : public CUlSharedObject
    {
    public:
        COperand(TV::VideoFrameRef frame, bool borrowed)
            : mFrame(std::move(frame)), mBorrowed(borrowed)
        {}
        explicit COperand(CUlSharedRef<CUlGPUTexture> texture) : mTexture(std::move(texture)) {}

        TV::VideoFrameRef mFrame;
        CUlSharedRef<CUlGPUTexture> mTexture;
        bool mBorrowed = false;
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
            return operand && operand->mFrame && !operand->mBorrowed && operand->GetRefCount() <= 1;
        }
    };
    using OperandStack = std::vector<COperandInstance>;

    /// A render's sequence id when there is no sequence.
    static constexpr uint32_t kNoSequence = 0x7FFFFFFF;

    explicit CUlGPUCompositingEngine(HX::DevicePtr device);
    CUlGPUCompositingEngine(const CUlGPUCompositingEngine&) = delete;
    CUlGPUCompositingEngine& operator=(const CUlGPUCompositingEngine&) = delete;
    virtual ~CUlGPUCompositingEngine();

    /// Runs `program` and, on success, points `frame` at the frame of its result; a program that
    /// leaves nothing or a placeholder leaves it as it was. On failure `frame` is left as it was,
    /// and no frame of the provider is ever written. Masks map to the sequence's frame, or
    /// without one to `frame`.
    bool RenderCompositingProgram(const CUlString& program, IUlCompDataProvider* provider,
                                  TV::VideoFrameRef& frame, uint32_t sequenceId, double scale,
                                  uint32_t algorithmVersion);

    /// Through it a render asks the host for the sequence's frame, to which masks are mapped;
    /// without it, or without a sequence, masks map to the rendered frame itself.
    void SetBasicSuite(const BasicSuite* basic) { mBasicSuite = basic; }

    const HX::DevicePtr& GetDevice() const { return mDevice; }
    uint32_t GetAlgorithmVersion() const { return mAlgorithmVersion; }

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
    bool BindLayerTexture(COperator::CLayer& layer, uint32_t unit, uint32_t target,
                          const CUlString& lutName);

    /// The coverage of the layer's mask over `frame`, drawn into `buffer`, which gets memory for
    /// that size the first time; an empty mask covers nothing. Null for a layer without a mask,
    /// or when drawing fails.
    void* GetMaskBuffer(const COperator::CLayer& layer, GPUDeviceBuffer& buffer,
                        const TV::VideoFrameRef& frame);

    /// The operands come off the top of `stack` and the result goes back on. False for a failure,
    /// which fails the render.
    bool RunOperatorPass(COperator& op, IUlCompDataProvider* provider, double amount, double scale,
                         OperandStack& stack);

    /// Null when there is none under that name.
    COperator* FindOperator(std::string_view name) const { return mOperators.Find(name); }
    size_t GetOperatorCount() const { return mOwnedOperators.size(); }

    // CUlTypedNotify: a grading that changes or dies loses its operator.

    void OnChanged(CUlRunTimeTypeInfo* object) override { OnDeleted(object); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override;

private:
    class CRender;
    friend class CRender;

    COperator* AddOperator(CUlGradingParamStorage* grading, uint32_t operandCount,
                           const CUlString& name);
    void RemoveOperator(COperator* op);
    /// Drops what the render did not use, but the gradings' operators and the built-ins.
    void SweepOperators();
    const CUl3DLUT* GetCalibrationLut(const CUlString& name);
    void MapFrame(const TV::VideoFrameRef& frame, uint32_t sequenceId, double scale);

    bool RunFade(double amount, OperandStack& stack);
    bool RunLut(OperandStack& stack);
    void BuildLayers(COperator& op, IUlCompDataProvider* provider, double scale);
    bool RunLayers(COperator& op, double scale, OperandStack& stack);
    bool RunGradingPass(COperator::CLayer& layer, TV::VideoFrameRef& destination,
                        const TV::VideoFrameRef& source, void* mask);
    void AnswerReadouts(const TV::VideoFrameRef& frame);

    HX::DevicePtr mDevice;
    const BasicSuite* mBasicSuite = nullptr;
    uint32_t mAlgorithmVersion = 0;
    /// The frame's size and offset in the units in which masks are mapped.
    double mFrameWidth = 0, mFrameHeight = 0, mFrameOffsetX = 0, mFrameOffsetY = 0;

    CUlGradingParamStorage* mReadoutGrading = nullptr;
    uint32_t mReadoutLayer = 0;
    std::deque<SVecColorID> mReadoutRequests;
    std::deque<SVecColorID> mReadoutResults;

    /// Named by the layers' textures, which leave it when they die: it outlives the operators.
    CUlLutTexture::Index mTextures;
    std::mutex mTextureMutex;
    /// In order of last use, the most recent last.
    std::vector<std::unique_ptr<SCalibrationLUT>> mCalibrationLuts;
    CUlIndex<COperator> mOperators;
    std::vector<std::unique_ptr<COperator>> mOwnedOperators;
    /// Notifications come on the thread that changes or destroys a grading, which need not be the
    /// one that renders: registry edits and renders take turns.
    std::recursive_mutex mRegistryLock;
};

} // namespace Kestrine
