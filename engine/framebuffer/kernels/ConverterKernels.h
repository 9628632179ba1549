// The vector loops that convert one row between precisions and channel orders. They take any count
// and any alignment, and touch nothing outside the pixels counted.
//
// "BGRA" in a name means that the first and third channel change places. An added alpha is 255.
#pragma once

#include "engine/foundation/simd/SimdBuild.h"

#include <cstdint>

namespace Kestrine {

/// `count` is in pixels. A kernel whose pixels do not grow may work in place.
using RowKernel = void (*)(void* destination, const void* source, uint32_t count);

struct SConverterKernels
{
    SimdBuild build;

    RowKernel SwapRedBlue24;
    RowKernel SwapRedBlue32;
    RowKernel SwapRedBlueF32;
    RowKernel SwapRedBlueRGBF32;

    RowKernel ConvertRGB8ToRGBA8;
    RowKernel ConvertRGB8ToBGRA8;
    RowKernel ConvertRGBA8ToRGB8;
    RowKernel ConvertRGBA8ToBGR8;

    // These keep the high eight bits of each sample.
    RowKernel UnpackRGB10LEToRGBA8;
    RowKernel UnpackRGB10LEToBGRA8;
    RowKernel UnpackRGB10BEToRGBA8;
    RowKernel UnpackRGB10BEToBGRA8;
    RowKernel ConvertRGB16ToRGBA8;
    RowKernel ConvertRGB16ToBGRA8;
    RowKernel ConvertRGBA16ToRGBA8;
    RowKernel ConvertRGBA16ToBGRA8;
    RowKernel ConvertGray16ToGray8;

    // These clamp to 0..1, NaN to 0, and round to the nearest code, ties to even.
    RowKernel ConvertRGBAF32ToRGBA8;
    RowKernel ConvertRGBAF32ToRGB8;
    RowKernel PackRGBAF32ToRGB10LE;
    RowKernel PackRGBAF32ToRGB10BE;
    /// All four samples of each pixel, three to a word; the last word is filled up with zeros.
    RowKernel PackF32ToPacked10LE;
    RowKernel PackF32ToPacked10BE;
};

KESTRINE_KERNEL_TABLE(SConverterKernels, ConverterKernels)

} // namespace Kestrine
