/*
 * Blurs a float plane in place with one OpenCL kernel, launched first along the rows and then
 * along the columns. The kernel's text is offered through a loader in this same file and fetched
 * by name as a built program. Both passes use the same scratch plane, and the second reads the
 * result of the first, so they rely on the stream running work in order.
 */
#include "platform/gpu/SingleChannelBlur.h"

#include "platform/core/AllocationFailures.h"
#include "platform/foundation/DericheFilter.h"
#include "platform/gpu/DeviceBlock.h"
#include "platform/gpu/OpenCLModules.h"
#include "platform/gpu/opencl/OpenCLSupport.h"

namespace HX {
namespace {

constexpr const char* kModuleName = "HX.SingleChannelBlur";

// A work-item filters one row or column: forward into the scratch plane, then backward, adding the
// two. Products and sums stay apart, or wide blurs would drift from the CPU's.
constexpr const char* kModuleText = R"cl(
#pragma OPENCL FP_CONTRACT OFF

__kernel void BlurLines(__global float* plane, __global float* scratch, int lineCount, int lineStep,
                        int length, int sampleStep, float2 n, float2 m, float2 d)
{
    if (get_global_id(0) >= lineCount)
        return;
    plane += get_global_id(0) * lineStep;
    scratch += get_global_id(0) * lineStep;

    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < length; ++i)
    {
        const float x = plane[i * sampleStep];
        const float y = n.x * x + n.y * x1 - d.x * y1 - d.y * y2;
        scratch[i * sampleStep] = y;
        x1 = x, y2 = y1, y1 = y;
    }

    x1 = y1 = y2 = 0;
    for (int i = length - 1; i >= 0; --i)
    {
        const float y = m.x * x1 + m.y * x2 - d.x * y1 - d.y * y2;
        x2 = x1, x1 = plane[i * sampleStep], y2 = y1, y1 = y;
        plane[i * sampleStep] = scratch[i * sampleStep] + y;
    }
}
)cl";

const OpenCLModuleLoader kLoader([](OpenCLModuleSources& sources) {
    sources.AddKernel(kModuleName);
    sources.AddKernelString(kModuleText);
});

/// Steps count floats.
struct Lines
{
    // Sample i of line k lies at k * lineStep + i * sampleStep. With 8 floats per row, the pixel
    // at x 2, y 3 has index 3 * 8 + 2 * 1 = 26 as part of a row, and 2 * 1 + 3 * 8 = 26 as part of
    // a column.
    int32_t count, lineStep, length, sampleStep;
};

KVL::Status BlurLines(const Device& device, cl_kernel kernel, void* plane, void* scratch,
                      Lines lines, float sigma)
{
    // Written as a negation so that a NaN sigma also skips the axis.
    if (!(sigma > 0)) {
        return KVL::kOk;
    }
    const KVL::DericheFilter filter = KVL::MakeDericheFilter(sigma);
    const auto stream = device.GetDeviceStream();
    // Stays alive until the function returns, and so past the launch, as KernelEncoder requires.
    const auto encoder = stream->GetKernelEncoder(kernel, 0);
    // The order must match the kernel's parameters; the last three become its n, m and d.
    if (const KVL::Status status =
            SetValues(*encoder, plane, scratch, lines.count, lines.lineStep, lines.length,
                      lines.sampleStep, filter.causal, filter.anticausal, filter.feedback);
        KVL::Failed(status)) {
        return status;
    }
    // The line count is rounded up to whole blocks: 1080 lines give (1080 + 63) / 64 = 17 blocks,
    // or 1088 work-items. The 8 surplus ones return at the kernel's first test.
    const uint32_t block = device.GetDeviceClass() == DeviceClass::Other ? 1 : 64;
    return stream->Launch2D(kernel, (uint32_t(lines.count) + block - 1) / block, 1, block, 1, 0);
}

} // namespace

KVL::Status SingleChannelBlur(const DevicePtr& device, void* plane, int32_t pitch,
                              zelmediatypes::PixelFormat format, int32_t width, int32_t height,
                              float sigmaX, float sigmaY, bool, void*)
{
    const int32_t rowStep = pitch / int32_t(sizeof(float));
    // The kernel indexes with 32-bit ints, so the plane's floats must fit that range: 65536 per
    // row times 32768 rows is one too many. A negative pitch fails against the width, and one that
    // is no multiple of 4 cannot be stepped in floats.
    if (!device || device->GetDeviceApi() != DeviceApi::OpenCL || !plane || width < 1 ||
        height < 1 || rowStep < width || pitch % int32_t(sizeof(float)) != 0 ||
        int64_t{rowStep} * height > INT32_MAX ||
        format.GetDepth() != zelmediatypes::SampleDepth::Float32) {
        return KVL::kInvalidArgument;
    }
    const auto program = static_cast<cl_program>(device->FindModule(kModuleName));
    if (!program) {
        return KVL::kFailure;
    }
    cl_int error = CL_SUCCESS;
    // A kernel object made for this call keeps its arguments apart from those of concurrent calls.
    const OpenCLObject<cl_kernel> kernel(OpenCL().clCreateKernel(program, "BlurLines", &error));
    if (!kernel) {
        return Check(error, "clCreateKernel");
    }
    // Has the plane's pitch because the kernel applies the same steps to both.
    const DeviceBlock scratch(*device, size_t(pitch) * size_t(height));
    if (!scratch.Get()) {
        vodurav::utility::NoteFailedAllocation();
        return KVL::kOutOfMemory;
    }

    const KVL::Status status =
        BlurLines(*device, kernel.get(), plane, scratch.Get(), {height, rowStep, width, 1}, sigmaX);
    if (KVL::Failed(status)) {
        return status;
    }
    // Lines and samples trade places, so each column is now a line. If this pass fails, the row
    // pass may already have been enqueued.
    return BlurLines(*device, kernel.get(), plane, scratch.Get(), {width, 1, height, rowStep},
                     sigmaY);
}

} // namespace HX
