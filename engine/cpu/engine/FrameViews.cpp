/*
 * Gives a pass a complex view of any frame, wrapping or debayering it where needed and leaving
 * ownership of whatever it makes in the caller's holder.
 */
#include "engine/cpu/engine/FrameViews.h"

namespace Kestrine {

const CUlComplexFrameBuffer* AsComplex(const CUlFrameBuffer& frame,
                                       std::unique_ptr<CUlComplexFrameBuffer>& holder)
{
    const CUlComplexFrameBuffer* complex = nullptr;
    if (frame.IsKindOf(CUlComplexFrameBuffer::GetTypeID())) {
        complex = static_cast<const CUlComplexFrameBuffer*>(&frame);
    } else {
        holder = std::make_unique<CUlComplexFrameBuffer>(frame);
        complex = holder.get();
    }
    // Read as pixels, Bayer samples would give a wrong picture.
    if (complex->GetSourceDescription().mIsRawBayer) {
        // Developed before holder is replaced, because complex may point at the wrapper that
        // holder owns.
        auto developed = complex->DebayerOnCPU(nullptr, nullptr);
        holder = std::move(developed);
        return holder.get();
    }
    return complex;
}

} // namespace Kestrine
