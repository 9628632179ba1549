#include "engine/gpu/device/KernelArgumentList.h"

#include "engine/gpu/device/PixelFormatQueries.h"
#include "engine/gpu/device/cuda/CUDADriver.h"
#include "platform/gpu/OpenCL.h"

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

} // namespace

void KernelArgumentList::Add(zelmediatypes::PixelFormat format)
{
    Add(GetPrecisionFlag(format));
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
