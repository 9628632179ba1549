/*
 * Blurs a plane with a recursive filter that runs over each line twice, forward and backward, and
 * sums the two results. Rows are filtered first, from source to destination, and then columns, in
 * place in the destination. Both directions share one line routine, since a view of the plane
 * turns from rows to columns by swapping its two steps. One scratch buffer, on the stack or from
 * the platform, serves the whole call.
 */
#include "engine/cpu/blur/RecursiveGaussianBlur.h"

#include "platform/foundation/DericheFilter.h"
#include "platform/pixels/Pixwell.h"

#include <algorithm>
#include <cstddef>

namespace Kestrine {
namespace {

using KVL::DericheFilter;

// The gathered input line, its causal result and its anticausal result.
constexpr size_t kScratchLines = 3;
// 65536 floats, so planes whose longer side is at most 21845 samples need no allocation.
constexpr size_t kStackScratchFloats = 0x40000 / sizeof(float);

class TransientMemoryBlock
{
public:
    /// Allocates only if there is no `existing` buffer.
    TransientMemoryBlock(void* existing, size_t bytes)
        : mData(existing ? existing : PW_AllocateTransientMemoryBlock(bytes, &mBlock, &mToken))
    {}

    ~TransientMemoryBlock()
    {
        // Stays null when an existing buffer was passed in, so the caller's stack array is never
        // handed to the platform to free.
        if (mBlock)
            PW_FreeTransientMemoryBlock(mBlock, mToken);
    }

    TransientMemoryBlock(const TransientMemoryBlock&) = delete;
    TransientMemoryBlock& operator=(const TransientMemoryBlock&) = delete;

    void* GetData() const { return mData; }

private:
    void* mBlock = nullptr;
    void* mToken = nullptr;
    void* mData;
};

/// The rows or the columns of a plane. Steps count floats.
template <class Sample>
struct Lines
{
    Sample* first;
    ptrdiff_t lineStep;
    ptrdiff_t sampleStep;

    Lines Across() const { return {first, sampleStep, lineStep}; }
    Sample* operator[](ptrdiff_t line) const { return first + line * lineStep; }
};

template <class Sample>
Lines<Sample> RowsOf(Sample* plane, int32_t stride)
{
    // The divisor is signed so that a negative stride stays negative; dividing by a plain sizeof
    // would convert it to unsigned. A stride of 7680 bytes gives a line step of 1920.
    return {plane, stride / ptrdiff_t{sizeof(float)}, 1};
}

/// One direction of the filter, starting from zeros.
class Recursion
{
public:
    Recursion(DericheFilter::Weights input, DericheFilter::Weights feedback)
        : mInput(input), mFeedback(feedback)
    {}

    float Step(float x)
    {
        const float y = mInput[0] * x + mInput[1] * mX1 - mFeedback[0] * mY1 - mFeedback[1] * mY2;
        mX1 = x;
        // The older output must be saved before mY1 is overwritten.
        mY2 = mY1;
        mY1 = y;
        // In a key's empty areas the results would linger among the denormal numbers, which cost
        // a hundred times as much.
        if (std::abs(y) < kNegligible && std::abs(mY2) < kNegligible) [[unlikely]]
            mY1 = mY2 = 0;
        return y;
    }

private:
    static constexpr float kNegligible = 1e-30f;

    DericheFilter::Weights mInput;
    DericheFilter::Weights mFeedback;
    float mX1 = 0, mY1 = 0, mY2 = 0;
};

void BlurCausalPass(float* output, const DericheFilter& filter, const float* input, int32_t count)
{
    Recursion recursion(filter.causal, filter.feedback);
#pragma GCC unroll 4
    for (int32_t i = 0; i < count; ++i)
        output[i] = recursion.Step(input[i]);
}

void BlurAnticausalPass(float* output, const DericheFilter& filter, const float* input,
                        int32_t count)
{
    Recursion recursion(filter.anticausal, filter.feedback);
    // The causal pass already counts the current sample, so this one covers only later samples.
    // With four samples, output[3] is 0 and output[2] is the first result, from input[3].
    output[count - 1] = 0;
#pragma GCC unroll 4
    for (int32_t i = count - 1; i > 0; --i)
        output[i - 1] = recursion.Step(input[i]);
}

/// Each line is gathered first, so that columns are filtered in contiguous memory too.
void BlurLines(Lines<const float> from, Lines<float> to, int32_t lineCount, int32_t length,
               const DericheFilter& filter, float* scratch)
{
    float* const input = scratch;
    float* const causal = input + length;
    float* const anticausal = causal + length;
    for (int32_t line = 0; line < lineCount; ++line) {
        // The whole line is copied before any of it is written, which is what lets source and
        // destination be the same plane.
        for (int32_t i = 0; i < length; ++i)
            input[i] = from[line][i * from.sampleStep];
        BlurCausalPass(causal, filter, input, length);
        BlurAnticausalPass(anticausal, filter, input, length);
        for (int32_t i = 0; i < length; ++i)
            to[line][i * to.sampleStep] = causal[i] + anticausal[i];
    }
}

void CopyPlane(Lines<const float> from, Lines<float> to, int32_t width, int32_t height)
{
    const size_t rowBytes = width * sizeof(float);
    // Rows without padding on both sides go in a single copy; otherwise the padding must be left
    // alone, row by row.
    if (from.lineStep == width && to.lineStep == width) {
        PW_CopyMemory(to.first, from.first, rowBytes * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
        PW_CopyMemory(to[y], from[y], rowBytes);
}

} // namespace

bool RecursiveGaussianBlur(const float* source, int32_t sourceStride, float* destination,
                           int32_t destinationStride, int32_t width, int32_t height, double sigma,
                           int32_t passes)
{
    if (width <= 0 || height <= 0)
        return true;
    Lines<const float> from = RowsOf(source, sourceStride);
    const Lines<float> to = RowsOf(destination, destinationStride);
    // Written as a negation so that a NaN sigma also copies the plane.
    if (!(sigma > 0)) {
        CopyPlane(from, to, width, height);
        return true;
    }

    float onStack[kStackScratchFloats];
    // Sized for the longer side because rows and columns share it: 4096 by 2160 takes 3 * 4096
    // floats.
    const size_t scratchFloats = kScratchLines * std::max(width, height);
    const TransientMemoryBlock block(scratchFloats <= kStackScratchFloats ? onStack : nullptr,
                                     scratchFloats * sizeof(float));
    auto* const scratch = static_cast<float*>(block.GetData());
    if (!scratch)
        return false;

    const DericheFilter filter = KVL::MakeDericheFilter(sigma);
    if (passes & kBlurHorizontally) {
        BlurLines(from, to, height, width, filter, scratch);
        // The column pass must continue from the row result; when only columns are blurred, it
        // still reads the source.
        from = RowsOf<const float>(destination, destinationStride);
    }
    if (passes & kBlurVertically)
        BlurLines(from.Across(), to.Across(), width, height, filter, scratch);
    return true;
}

} // namespace Kestrine
