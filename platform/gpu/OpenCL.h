// The OpenCL entry points, loaded on first use. Nothing links against OpenCL; calls read
// `HX::OpenCL().clCreateKernel(...)`.
#pragma once

#include "platform/foundation/Status.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <memory>

namespace HX {

// clang-format off
#define HX_OPENCL_ENTRIES(X)                                                                     \
    X(clGetPlatformIDs) X(clGetDeviceIDs) X(clGetDeviceInfo)                                     \
    X(clCreateContext) X(clReleaseContext)                                                       \
    X(clCreateCommandQueue) X(clReleaseCommandQueue) X(clFlush) X(clFinish)                      \
    X(clCreateBuffer) X(clCreateImage) X(clReleaseMemObject)                                     \
    X(clCreateProgramWithSource) X(clBuildProgram) X(clGetProgramBuildInfo) X(clReleaseProgram)  \
    X(clCreateKernel) X(clSetKernelArg) X(clReleaseKernel) X(clEnqueueNDRangeKernel)             \
    X(clEnqueueReadBuffer) X(clEnqueueWriteBuffer) X(clEnqueueCopyBufferRect)                    \
    X(clEnqueueCopyBufferToImage) X(clEnqueueMapBuffer) X(clEnqueueUnmapMemObject)               \
    X(clEnqueueMarkerWithWaitList) X(clGetEventInfo) X(clWaitForEvents) X(clReleaseEvent)
// clang-format on

struct OpenCLEntries
{
#define HX_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
    HX_OPENCL_ENTRIES(HX_DECLARE_ENTRY)
#undef HX_DECLARE_ENTRY

    /// Either all entries are there or none. They are whenever an OpenCL device exists.
    bool IsLoaded() const
    {
        return clGetPlatformIDs != nullptr;
    }
};

const OpenCLEntries& OpenCL();

/// KVL::kOutOfMemory for the three ways in which OpenCL says so, KVL::kFailure for other errors.
KVL::Status StatusOfOpenCLError(cl_int error);

struct OpenCLRelease
{
    void operator()(cl_context object) const { OpenCL().clReleaseContext(object); }
    void operator()(cl_command_queue object) const { OpenCL().clReleaseCommandQueue(object); }
    void operator()(cl_mem object) const { OpenCL().clReleaseMemObject(object); }
    void operator()(cl_program object) const { OpenCL().clReleaseProgram(object); }
    void operator()(cl_kernel object) const { OpenCL().clReleaseKernel(object); }
    void operator()(cl_event object) const { OpenCL().clReleaseEvent(object); }
};

/// Owns one reference to an OpenCL object.
template <class Handle>
using OpenCLObject = std::unique_ptr<std::remove_pointer_t<Handle>, OpenCLRelease>;

/// A number from clGetDeviceInfo, or `fallback` when the query fails.
template <class Value>
Value GetOpenCLDeviceInfo(cl_device_id device, cl_device_info query, Value fallback = {})
{
    Value value{};
    const cl_int error = OpenCL().clGetDeviceInfo(device, query, sizeof value, &value, nullptr);
    return error == CL_SUCCESS ? value : fallback;
}

} // namespace HX
