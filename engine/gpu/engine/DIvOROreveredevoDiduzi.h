// The renderer of compositing programs on a GPU device, over host video frames in device memory.
// It reads the same programs as the CPU engine and builds its layers from the same templates, and
// runs each layer as a chain of kernels. It lives across renders and keeps the operators made from
// gradings, the LUT files that programs name and the queues of colour readouts.
#pragma once

#include "engine/composite/operators/CUlCompositingEngineBase.h"
#include "engine/composite/program/CUlOperandInstance.h"
#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/textures/DIdARAvivivi.h"
#include "platform/framework/IVideoFrame.h"

#include <memory>
#include <mutex>
#include <vector>

class IUlCompDataProvider;
struct BasicSuite;

namespace Kestrine {

class CUl3DLUT;
class CUlGradingParamStorage;

class DIvOROreveredevoDiduzi : public CUlCompositingEngineBase<DIvOROreveredevoDiduzi>
{
public:
    /// A frame or a LUT that stack entries share. A borrowed frame is the provider's: only read.
    class COperand : public CUlSharedObject
    {
    public:
        COperand(TV::VideoFrameRef frame, bool borrowed)
            : mFrame(std::move(frame)), mBorrowed(borrowed)
        {}
        explicit COperand(CUlSharedRef<DIdARAvivivi> texture) : mTexture(std::move(texture)) {}

        /// A frame that is not the provider's.
        bool MayChangeInPlace() const { return mFrame && !mBorrowed; }

        TV::VideoFrameRef mFrame;
        CUlSharedRef<DIdARAvivivi> mTexture;
        bool mBorrowed = false;
    };

    /// One entry of a stack. Copies share the operand and copy the deferred operators.
    using COperandInstance = CUlOperandInstance<COperand, COperator>;
    using OperandStack = std::vector<COperandInstance>;

    /// A render's sequence id when there is no sequence.
    static constexpr uint32_t kNoSequence = 0x7FFFFFFF;

    explicit DIvOROreveredevoDiduzi(HX::DevicePtr device);
    DIvOROreveredevoDiduzi(const DIvOROreveredevoDiduzi&) = delete;
    DIvOROreveredevoDiduzi& operator=(const DIvOROreveredevoDiduzi&) = delete;
    virtual ~DIvOROreveredevoDiduzi();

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

    /// The coverage of the layer's mask over `frame`, drawn into `buffer`, which gets memory for
    /// that size the first time; an empty mask covers nothing. Null for a layer without a mask,
    /// or when drawing fails.
    void* GetMaskBuffer(const COperator::CLayer& layer, GPUDeviceBuffer& buffer,
                        const TV::VideoFrameRef& frame);

    /// The operands come off the top of `stack` and the result goes back on. False for a failure,
    /// which fails the render.
    bool RunOperatorPass(COperator& op, IUlCompDataProvider* provider, double amount, double scale,
                         OperandStack& stack);

private:
    class CRender;
    friend class CRender;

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
};

} // namespace Kestrine
