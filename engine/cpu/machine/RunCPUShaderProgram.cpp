/*
 * Runs a list of named steps over a source frame and leaves the result in a destination of the
 * same size. The names are first resolved to kernels; then a ProgramRun gets the source into
 * floats, allocates its buffers and binds each step before the first is run. Steps before the last
 * compute whole pictures into two alternating buffers. The last one writes its rows into the
 * destination, or through a small ring of rows if the destination has another format or is still
 * being read. Each final row is mixed with the source on the way.
 */
#include "engine/cpu/machine/RunCPUShaderProgram.h"

#include "engine/cpu/machine/BoundStep.h"
#include "engine/cpu/machine/MixKernels.h"
#include "engine/foundation/memory/AlignedMalloc.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"

using namespace Kestrine;

namespace {

using Frame = CUlComplexFrameBuffer;

constexpr uint32_t kInputUnit = 0;
constexpr uint32_t kSourceUnit = 1;
/// Kept for the second intermediate picture in programs of three or more steps.
constexpr uint32_t kSpareUnit = 7;

// Tells whether the frame's memory can be read or written directly as floats. Channel order
// matters only where there is colour.
bool HoldsFloats(const Frame& frame, PixelType type)
{
    const SFrameBufferFormat& format = frame.GetFormat();
    return format.type == type && format.precision == SamplePrecision::Float32 &&
           !format.bigEndian && (!format.HasColor() || format.channelOrder == ChannelOrder::RGB);
}

/// Whether a float destination is turned top to bottom. Whoever lends memory goes on reading it in
/// the old order, so such a frame is not.
bool TakesTopToBottomOrder(const Frame& frame)
{
    constexpr uint32_t kLeastWidth = 16;
    constexpr uint32_t kRowAlignment = kVMRegisterFloats * sizeof(float);
    constexpr uintptr_t kDataAlignment = 32;
    return frame.GetWidth() >= kLeastWidth && frame.GetLineStride() % kRowAlignment == 0 &&
           reinterpret_cast<uintptr_t>(frame.GetConstData()) % kDataAlignment == 0 &&
           frame.GetSharedBuffer()->OwnsMemory();
}

bool NeedsDebayer(const Frame& source, const CUlString& firstStep)
{
    // Unlike the lookup of steps, this search minds case.
    return source.GetSourceDescription().mIsRawBayer &&
           firstStep.Find("DeBayer") == CUlString::kNotFound &&
           firstStep.Find("RAW") == CUlString::kNotFound;
}

/// Null when the computed rows stay as they are.
MixRowKernel ChooseMixKernel(const SShaderRunOptions& options)
{
    // Higher modes count as inverted too, which also keeps the index within the table below.
    constexpr uint32_t kInverted = 2;
    const uint32_t alphaMode = std::min(options.alphaMode, kInverted);
    const uint32_t maskMode = options.mask.empty() ? 0 : std::min(options.maskMode, kInverted);
    if (options.skipMix || (options.opacity == 1 && alphaMode == 0 && maskMode == 0))
        return nullptr;

    const SMixKernels& k = MixKernels();
    // Rows go by alpha mode and columns by mask mode.
    const MixRowKernel byMode[3][3] = {
        {k.MixRowOpacity, k.MixRowMask, k.MixRowInvMask},
        {k.MixRowAlpha, k.MixRowAlphaMask, k.MixRowAlphaInvMask},
        {k.MixRowInvAlpha, k.MixRowInvAlphaMask, k.MixRowInvAlphaInvMask}};
    return byMode[alphaMode][maskMode];
}

/// One run. All that can fail happens in `Prepare`, before any pixel is written.
class ProgramRun
{
public:
    ProgramRun(CUlCPUShaderVM& vm, Frame& destination, const Frame& source,
               std::span<const SNativeKernel* const> kernels, const SShaderRunOptions& options)
        : mVM(vm), mDestination(destination), mSource(&source), mKernels(kernels),
          mWidth(source.GetWidth()), mHeight(source.GetHeight()),
          mRowFloats(size_t{mWidth} * kVMComponents), mMix(ChooseMixKernel(options))
    {
        mVM.mOptions = options;
        // A mask that will not be used is dropped here, so `Prepare` does not turn down a run for
        // its size.
        if (options.maskMode == 0 || !mMix)
            mVM.mOptions.mask = {};
    }

    // Also runs after a failed `Prepare`. The options and units refer to memory that belongs to
    // the caller or to this run, so the machine must not keep them.
    ~ProgramRun()
    {
        mVM.mOptions = {};
        ReleaseUnits();
    }

    bool Prepare()
    {
        const std::span<const float> mask = mVM.mOptions.mask;
        // The order matters. The destination is made unique before `PrepareSource` compares its
        // memory with the source's. `BindSteps` needs the final source and the intermediates, and
        // `PrepareOutput` asks the last step for its reach, which is known only once that step is
        // bound.
        return (mask.empty() || mask.size() >= uint64_t{mWidth} * mHeight) &&
               (mVM.mBusy || mDestination.MakeUnique()) && PrepareSource() &&
               AllocateIntermediates() && BindSteps() && PrepareOutput();
    }

    void Execute()
    {
        // There is at least one step, since the caller returns early on an empty list; otherwise
        // this would wrap.
        const size_t last = mKernels.size() - 1;
        // Each step finishes the whole picture before the next starts, because the next may read
        // rows below its own. These results are not mixed with the source.
        for (size_t i = 0; i < last; ++i)
            for (uint32_t y = 0; y < mHeight; ++y)
                ShadeRow(mSteps[i], y, GetIntermediate(i) + y * mRowFloats);
        if (mRing)
            RunThroughRing(mSteps[last]);
        else
            RunIntoDestination(mSteps[last]);
    }

private:
    bool PrepareSource();
    bool AllocateIntermediates();
    bool BindSteps();
    bool BindSource(uint32_t unit);
    void ReleaseUnits();
    bool PrepareOutput();
    void RunIntoDestination(const BoundStep& step);
    void RunThroughRing(const BoundStep& step);
    void ShadeRow(const BoundStep& step, uint32_t y, float* output);
    void MixRowWithSource(float* output, uint32_t y);

    /// Where step `index` puts its result for the next one.
    float* GetIntermediate(size_t index) const { return mIntermediates[index % 2].get(); }

    // Each step has a state of its own, so the whole program can be bound before anything runs.
    std::array<BoundStep, kMaxShaderSteps> mSteps;
    CUlCPUShaderVM& mVM;
    Frame& mDestination;
    const Frame* mSource; ///< The caller's, or `mSourceCopy`.
    const std::span<const SNativeKernel* const> mKernels;
    const uint32_t mWidth;
    const uint32_t mHeight;
    // Members are initialized in the order of declaration, so this must stay below `mWidth`, from
    // which it is computed.
    const size_t mRowFloats;
    const MixRowKernel mMix;

    std::unique_ptr<Frame> mSourceCopy;
    std::array<AlignedPtr<float>, 2> mIntermediates;
    AlignedPtr<float> mWideSourceRow; ///< A one-channel source's row as RGBA, for the mix.
    /// Finished rows on their way to a destination that cannot take them at once.
    AlignedPtr<float> mRing;
    uint32_t mRingRows = 0;
};

bool ProgramRun::PrepareSource()
{
    const bool hasColor = mSource->GetFormat().HasColor();
    // One channel is kept only if the source has no colour and the first step takes one channel. A
    // colour source becomes RGBA regardless, and a first step that takes one channel then fails to
    // bind.
    const bool oneChannel = !hasColor && mKernels[0]->info.channels == 1;
    const PixelType type = oneChannel ? PixelType::Intensity : PixelType::RGBA;
    // Two frames over one memory may lay their rows out differently.
    const bool aliased =
        mSource != &mDestination && mSource->GetConstData() == mDestination.GetConstData();
    if (HoldsFloats(*mSource, type) && !aliased)
        return true;

    mSourceCopy = Frame::Create(mWidth, mHeight, {type, SamplePrecision::Float32});
    if (!mSourceCopy)
        return false;
    if (!hasColor && !oneChannel) {
        for (uint32_t y = 0; y < mHeight; ++y)
            mSource->ReadPixels(y, 0, mWidth, reinterpret_cast<float*>(mSourceCopy->GetRows()[y]));
    } else if (!mSource->ConvertInto(*mSourceCopy) || !mSourceCopy->MakeUnique()) {
        return false;
    }
    // From here on the source is no longer the destination, so an in-place run that needed a copy
    // can write its rows directly.
    mSource = mSourceCopy.get();
    return true;
}

bool ProgramRun::AllocateIntermediates()
{
    // One step needs no buffer, two need one, and longer programs need both. Step 2 reads buffer 1
    // and writes buffer 0, whose content step 1 has finished with.
    for (size_t i = 0; i < std::min(mKernels.size() - 1, mIntermediates.size()); ++i) {
        mIntermediates[i] = AllocateAligned<float>(mRowFloats * mHeight);
        if (!mIntermediates[i])
            return false;
    }
    return true;
}

bool ProgramRun::BindSource(uint32_t unit)
{
    const ptrdiff_t stride = mSource->GetLineStride();
    // Row 0 is the top of the picture; in a frame stored bottom to top the next row down lies at a
    // lower address, hence the negative step.
    return mVM.BindPicture(unit, mWidth, mHeight, mSource->GetFormat().GetChannelCount(),
                           mSource->GetConstRows()[0], mSource->IsTopToBottom() ? stride : -stride);
}

void ProgramRun::ReleaseUnits()
{
    mVM.UnbindTexture(kInputUnit);
    if (mKernels.size() >= 2)
        mVM.UnbindTexture(kSourceUnit);
    if (mKernels.size() >= 3)
        mVM.UnbindTexture(kSpareUnit);
}

bool ProgramRun::BindSteps()
{
    // Clears what the caller may have bound, so in a longer program the first step finds unit 1
    // empty. A program of one step leaves unit 1 alone, and its step may read a picture that the
    // caller put there.
    ReleaseUnits();
    if (!BindSource(kInputUnit) || !mSteps[0].Bind(mVM, *mKernels[0]))
        return false;
    for (size_t i = 1; i < mKernels.size(); ++i) {
        // Later steps read the previous result on unit 0 and the source on unit 1. The
        // intermediates are packed RGBA rows from top to bottom.
        if (!mVM.BindPicture(kInputUnit, mWidth, mHeight, kVMComponents, GetIntermediate(i - 1),
                             mRowFloats * sizeof(float)) ||
            !BindSource(kSourceUnit) || !mSteps[i].Bind(mVM, *mKernels[i]))
            return false;
    }
    return true;
}

bool ProgramRun::PrepareOutput()
{
    // The mix kernels take RGBA, so a source without colour is widened row by row.
    // `MixRowWithSource` takes the presence of this buffer as the sign to do so.
    if (mMix && !mSource->GetFormat().HasColor()) {
        mWideSourceRow = AllocateAligned<float>(mRowFloats);
        if (!mWideSourceRow)
            return false;
    }

    // In place, a row may be overwritten only when no later row and no mix will read it.
    const bool inPlace = mSource == &mDestination;
    const uint32_t delay = inPlace ? mSteps[mKernels.size() - 1].GetReach() : 0;
    if (HoldsFloats(mDestination, PixelType::RGBA) && !(inPlace && (mMix || delay > 0)))
        return true;
    // With a reach of 2 in place, three rows are held. A destination that merely has another
    // format has no delay and needs one row, from which it is converted.
    mRingRows = delay + 1;
    mRing = AllocateAligned<float>(mRowFloats * mRingRows);
    return mRing != nullptr;
}

void ProgramRun::RunIntoDestination(const BoundStep& step)
{
    // This must come before any row address is taken. It is left out in place, because the steps
    // are already bound to the rows in their present order.
    if (mSource != &mDestination && !mVM.mBusy && TakesTopToBottomOrder(mDestination))
        mDestination.SetTopToBottom(true);
    for (uint32_t y = 0; y < mHeight; ++y) {
        // The frame is unique by now, or is meant to be written though shared.
        auto* row = reinterpret_cast<float*>(const_cast<uint8_t*>(mDestination.GetConstRows()[y]));
        ShadeRow(step, y, row);
        MixRowWithSource(row, y);
    }
}

void ProgramRun::RunThroughRing(const BoundStep& step)
{
    const uint32_t delay = mRingRows - 1;
    const auto ringRow = [&](uint32_t y) { return mRing.get() + y % mRingRows * mRowFloats; };
    // With a delay of 2 and 5 rows, y = 2 computes row 2 and then writes row 0, which no later row
    // reads. Row 3 can then take over row 0's place in the ring. At y = 5 and 6 nothing is
    // computed, and rows 3 and 4 are written out.
    for (uint32_t y = 0; y < mHeight + delay; ++y) {
        if (y < mHeight) {
            ShadeRow(step, y, ringRow(y));
            MixRowWithSource(ringRow(y), y);
        }
        if (y >= delay)
            mDestination.WritePixels(y - delay, 0, mWidth, ringRow(y - delay), true);
    }
}

void ProgramRun::ShadeRow(const BoundStep& step, uint32_t y, float* output)
{
    // The rounding mode is changed for the step alone, so mixing and the writing of pixels run in
    // the caller's mode.
    mVM.BeginVMRow();
    step.ShadeRow(y, mWidth, output);
    mVM.EndVMRow();
}

void ProgramRun::MixRowWithSource(float* output, uint32_t y)
{
    if (!mMix)
        return;
    // In place, row y of the source is still untouched here, because the ring writes it out only
    // after this mix.
    const auto* source = reinterpret_cast<const float*>(mSource->GetConstRows()[y]);
    if (mWideSourceRow) {
        mSource->ReadPixels(y, 0, mWidth, mWideSourceRow.get());
        source = mWideSourceRow.get();
    }
    const std::span<const float> mask = mVM.mOptions.mask;
    mMix(output, source, mask.empty() ? nullptr : &mask[size_t{y} * mWidth], mWidth,
         mVM.mOptions.opacity);
}

} // namespace

bool RunCPUShaderProgram(CUlCPUShaderVM& vm, Frame* destination, const Frame* source,
                         std::span<const CUlString> steps, const SShaderRunOptions& options)
{
    if (!destination || !source || destination->GetWidth() != source->GetWidth() ||
        destination->GetHeight() != source->GetHeight() || steps.size() > kMaxShaderSteps)
        return false;
    // An empty program succeeds and leaves the destination as it is, even if the frames hold no
    // data.
    if (steps.empty())
        return true;
    if (!source->GetConstData() || !destination->GetConstData())
        return false;
    // A program that does not start on the mosaic itself runs on its colour picture.
    std::unique_ptr<Frame> debayered;
    if (NeedsDebayer(*source, steps[0])) {
        debayered = source->DebayerOnCPU(nullptr, nullptr);
        if (!debayered)
            return false;
        // The picture is owned outside the run and declared before it, so it outlives the run that
        // points to it.
        source = debayered.get();
    }

    std::array<const SNativeKernel*, kMaxShaderSteps> kernels{};
    for (size_t i = 0; i < steps.size(); ++i) {
        // The kernels come from the same build as the operation table, because the machine sets
        // its rounding for that build.
        kernels[i] = FindNativeKernel(steps[i].GetHash(true), vm.GetOpTable().build);
        if (!kernels[i])
            return false;
    }

    ProgramRun run(vm, *destination, *source, std::span(kernels).first(steps.size()), options);
    if (!run.Prepare())
        return false;
    run.Execute();
    return true;
}
