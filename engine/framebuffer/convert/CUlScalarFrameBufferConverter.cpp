/*
 * Narrows 16-bit intensity frames to 8 bits by leaving the walk over the rows to
 * ConvertRowsWithKernel and the work on each row to a kernel.
 */
#include "engine/framebuffer/convert/CUlScalarFrameBufferConverter.h"

#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/convert/ConvertRows.h"

bool CUlScalarFrameBufferConverter::CanConvert(const Format& source,
                                               const Format& destination) const
{
    return source.type == PixelType::Intensity && destination.type == PixelType::Intensity &&
           source.precision == SamplePrecision::Int16 && !source.bigEndian &&
           destination.precision == SamplePrecision::Int8;
}

bool CUlScalarFrameBufferConverter::Convert(const Frame& source, Frame& destination) const
{
    // The format test short-circuits, so an unsuited pair is refused before destination is
    // touched.
    return CanConvert(source.GetFormat(), destination.GetFormat()) &&
           ConvertRowsWithKernel(source, destination,
                                 Kestrine::ConverterKernels().ConvertGray16ToGray8);
}
