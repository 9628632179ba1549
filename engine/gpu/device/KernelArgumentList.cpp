#include "engine/gpu/device/KernelArgumentList.h"

#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/gpu/device/cuda/CUDADriver.h"
#include "platform/gpu/OpenCL.h"

#include <algorithm>

namespace Kestrine {
namespace {

using Arguments = std::span<const KernelArgumentList::Argument>;

KVL::Status BindOnCUDA(void* kernel, Arguments arguments)
{
    const CUDADriver* driver = GetCUDADriver();
    if (!driver)
        return KVL::kFailure;
    uint32_t offset = 0;
    for (const auto& argument : arguments) {
        offset = (offset + argument.size - 1) / argument.size * argument.size;
        if (const CUresult error =
                driver->cuParamSetv(kernel, offset, argument.bytes, argument.size))
            return MapDeviceErrorCode(error);
        offset += argument.size;
    }
    return MapDeviceErrorCode(driver->cuParamSetSize(kernel, offset));
}

KVL::Status BindOnOpenCL(void* kernel, Arguments arguments)
{
    cl_uint index = 0;
    for (const auto& argument : arguments) {
        if (const cl_int error = HX::OpenCL().clSetKernelArg(
                static_cast<cl_kernel>(kernel), index++, argument.size, argument.bytes))
            return HX::StatusOfOpenCLError(error);
    }
    return KVL::kOk;
}

KVL::Status BindOnMetal(HX::KernelEncoder& encoder, Arguments arguments)
{
    for (const auto& argument : arguments) {
        if (argument.kind == KernelArgumentList::Kind::Buffer)
            encoder.SetBuffer(argument.handle, 0);
        else if (argument.kind == KernelArgumentList::Kind::Image)
            encoder.SetImage(argument.handle);
    }
    return KVL::kFailure;
}

KernelArgumentList AppendBasic(KernelArgumentList arguments, const BasicKernelArguments& basic)
{
    arguments.Append(basic.outDest, basic.inParameters, basic.texture0_RECT, basic.inDestPitch,
                     basic.inDeviceFormat, basic.inWidth, basic.inHeight);
    return arguments;
}

KernelArgumentList AppendBlend(KernelArgumentList arguments, const BlendKernelArguments& blend)
{
    arguments.Append(blend.outDest, blend.texture0_RECT, blend.texture1_RECT, blend.inDestPitch,
                     blend.inDeviceFormat, blend.inWidth, blend.inHeight, blend.fOpacity);
    return arguments;
}

} // namespace

void KernelArgumentList::Add(zelmediatypes::PixelFormat format)
{
    Add(GetPrecisionFlag(format));
}

void KernelArgumentList::Add(const FrameArgument& frame)
{
    if (frame.buffer)
        Add(frame.buffer);
    else
        Add(frame.image);
    if (frame.shape)
        Add(*frame.shape);
}

void KernelArgumentList::Prepend(const HX::DeviceImage& image)
{
    Add(image);
    std::rotate(mArguments.begin(), mArguments.end() - 1, mArguments.end());
}

KernelArgumentList KernelArgsBasic(const BasicKernelArguments& basic)
{
    return AppendBasic(KernelArgumentList(), basic);
}

KernelArgumentList KernelArgsTexture(const HX::DeviceImage& texture,
                                     const BasicKernelArguments& basic)
{
    return AppendBasic(KernelArgumentList(texture), basic);
}

KernelArgumentList KernelArgsTwoTextures(const HX::DeviceImage& first,
                                         const HX::DeviceImage& second,
                                         const BasicKernelArguments& basic)
{
    return AppendBasic(KernelArgumentList(first, second), basic);
}

KernelArgumentList KernelArgsTwoTextures(const HX::DeviceImage& first,
                                         const KernelArgumentList& textureArguments)
{
    KernelArgumentList arguments = textureArguments;
    arguments.Prepend(first);
    return arguments;
}

KernelArgumentList KernelArgsBranch(void* paiBrVector, const BasicKernelArguments& basic)
{
    return AppendBasic(KernelArgumentList(paiBrVector), basic);
}

KernelArgumentList KernelArgsTextureBranch(const HX::DeviceImage& texture, void* paiBrVector,
                                           const BasicKernelArguments& basic)
{
    return AppendBasic(KernelArgumentList(texture, paiBrVector), basic);
}

KernelArgumentList KernelArgsBlend(const BlendKernelArguments& blend)
{
    return AppendBlend(KernelArgumentList(), blend);
}

KernelArgumentList KernelArgsMaskBlend(void* pfMaskBuffer, const BlendKernelArguments& blend)
{
    return AppendBlend(KernelArgumentList(pfMaskBuffer), blend);
}

KernelArgumentList KernelArgsKey(const HX::DeviceImage& texture2_2D, void* paiBrVector,
                                 void* outDest, void* inParameters,
                                 const FrameArgument& texture0_RECT,
                                 zelmediatypes::PixelFormat inDeviceFormat, int32_t inWidth,
                                 int32_t inHeight)
{
    return KernelArgumentList(texture2_2D, paiBrVector, outDest, inParameters, texture0_RECT,
                              inDeviceFormat, inWidth, inHeight);
}

KVL::Status MarshalKernelArguments(const HX::Device& device, void* kernel,
                                   HX::KernelEncoder& encoder, const KernelArgumentList& arguments)
{
    switch (device.GetDeviceApi()) {
    case HX::DeviceApi::CUDA:
        return BindOnCUDA(kernel, arguments.GetArguments());
    case HX::DeviceApi::OpenCL:
        return BindOnOpenCL(kernel, arguments.GetArguments());
    case HX::DeviceApi::Metal:
        return BindOnMetal(encoder, arguments.GetArguments());
    }
    return KVL::kFailure;
}

} // namespace Kestrine
