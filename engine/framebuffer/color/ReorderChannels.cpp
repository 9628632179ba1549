/*
 * Picks the row kernel for a pixel size and hands it, with the bytes per pixel, to one helper that
 * either exchanges red and blue or copies the bytes as they are.
 */
#include "engine/framebuffer/color/ReorderChannels.h"

#include "engine/framebuffer/kernels/ConverterKernels.h"

#include <cstring>

using namespace Kestrine;

namespace {

void Reorder(void* destination, const void* source, uint32_t count, size_t bytesPerPixel,
             bool exchange, RowKernel swapRedBlue)
{
    // The kernel also runs when both pointers are equal, since the exchange is still due then. A
    // plain copy is skipped in that case, because memcpy does not allow overlapping ranges.
    if (exchange)
        swapRedBlue(destination, source, count);
    else if (count != 0 && destination != source)
        std::memcpy(destination, source, count * bytesPerPixel);
}

} // namespace

void ReorderChannels24(uint8_t* destination, ChannelOrder destinationOrder, const uint8_t* source,
                       ChannelOrder sourceOrder, uint32_t count)
{
    Reorder(destination, source, count, 3, destinationOrder != sourceOrder,
            ConverterKernels().SwapRedBlue24);
}

void ReorderChannels32(uint8_t* destination, ChannelOrder destinationOrder, const uint8_t* source,
                       ChannelOrder sourceOrder, uint32_t count)
{
    Reorder(destination, source, count, 4, destinationOrder != sourceOrder,
            ConverterKernels().SwapRedBlue32);
}

void ReorderChannelsFloat(float* destination, ChannelOrder destinationOrder, const float* source,
                          ChannelOrder sourceOrder, uint32_t count, uint32_t channels)
{
    const SConverterKernels& kernels = ConverterKernels();
    // The byte size follows `channels` exactly, but the kernel choice treats every value other
    // than 3 as four channels.
    Reorder(destination, source, count, channels * sizeof(float), destinationOrder != sourceOrder,
            channels == 3 ? kernels.SwapRedBlueRGBF32 : kernels.SwapRedBlueF32);
}
