// Drawing a mask's coverage into a device buffer, from triangles or from collected spans.
#include "engine/gpu/device/GPUBuffers.h"
#include "engine/gpu/device/KernelLaunch.h"
#include "engine/gpu/mask/SDeviceSetup.h"

namespace Kestrine {
namespace {

using SDeviceSetup = CContour::SDeviceSetup;
using SVertexPair = CContour::SVertexPair;

constexpr const char* kModule = "ShadingMask";
/// The data of an animated mask has another size in every frame.
constexpr size_t kUploadSizeStep = 256 * 1024;

// Both tables go into one buffer, `first` ahead of `second`, so a launch passes a single handle.
// The order is part of what the kernels expect.
template <class First, class Second>
GPUDeviceBuffer UploadTables(const HX::DevicePtr& device, const First& first, const Second& second)
{
    return UploadToDevice(device,
                          {std::as_bytes(std::span(first)), std::as_bytes(std::span(second))},
                          kUploadSizeStep);
}

SMaskVertex Inner(const SVertexPair& pair)
{
    return {pair.inner, 1, pair.falloffExponent, pair.falloffWeight};
}

SMaskVertex Outer(const SVertexPair& pair)
{
    return {pair.outer, pair.outerRamp, pair.falloffExponent, pair.falloffWeight};
}

// The band between two neighbouring pairs is a quad, cut into inner a, outer a, inner b and outer
// a, outer b, inner b. Where a pair is not detached its inner point serves for both, so one
// triangle or both fall away. The index wraps round to join the last pair to the first.
void AddFeatherTriangles(SDeviceSetup& setup, const std::vector<SVertexPair>& outline)
{
    for (size_t i = 0; i < outline.size(); ++i) {
        const SVertexPair& a = outline[i];
        const SVertexPair& b = outline[(i + 1) % outline.size()];
        if (a.detached)
            setup.SetupMaskTriangle({Inner(a), Outer(a), Inner(b)});
        if (b.detached)
            setup.SetupMaskTriangle({a.detached ? Outer(a) : Inner(a), Outer(b), Inner(b)});
    }
}

} // namespace

// Keeps the last setup and builds another only when size or mapping differ. The comparison does
// not look at the outline's points.
const SDeviceSetup& CContour::PrepareDeviceTriangles(uint32_t width, uint32_t height,
                                                     CUlVector2 scale, CUlVector2 offset)
{
    if (!mDeviceSetup || !mDeviceSetup->WasMadeFor(width, height, scale, offset)) {
        auto setup = std::make_shared<SDeviceSetup>(width, height, scale, offset);
        AddFeatherTriangles(*setup, BuildRasterOutline());
        // Inner triangles carry positions only. The defaults of SMaskVertex give them ramp,
        // exponent and weight 1.
        for (const auto& [a, b, c] : GetRasterTriangles())
            setup->SetupMaskTriangle({{{a}, {b}, {c}}});
        mDeviceSetup = std::move(setup);
    }
    return *mDeviceSetup;
}

KVL::Status CContour::RasterizeOnDevice(const HX::DevicePtr& device, void* output, uint32_t width,
                                        uint32_t height, CUlVector2 scale, CUlVector2 offset,
                                        bool symmetric)
{
    if (!output || width == 0 || height == 0)
        return KVL::kInvalidArgument;
    // A symmetric mask is computed for just over half of each axis: a width of 1920 gives 961
    // columns, a width of 5 gives 4.
    const auto computed = [&](uint32_t size) { return symmetric ? (size + 1) / 2 + 1 : size; };
    const uint32_t columns = computed(width), rows = computed(height);
    // The tiles cover the computed region, not the full frame, so the launch below has to use the
    // same `columns` and `rows`.
    const SDeviceSetup& setup = PrepareDeviceTriangles(columns, rows, scale, offset);
    const GPUDeviceBuffer data = UploadTables(device, setup.GetBins(), setup.GetTriangles());
    if (!data.GetHandle())
        return KVL::kFailure;

    const std::array region{0u, 0u, columns, rows}, frame{0u, 0u, width, height};
    // Zeros tell the kernel that there is nothing to mirror.
    const std::array symmetry{symmetric ? width : 0, symmetric ? height : 0};
    static KernelHandleCache cache;
    return LaunchOverPixels(
        device, cache.Find(device, kModule, "RasterizationKernel"), columns, rows,
        KernelArgumentList(output, data.GetHandle(), width, region, frame, symmetry,
                           setup.GetTilesAcross(), setup.GetTileCount(), setup.GetLayerCount()));
}

KVL::Status CUlShadingMask::RasterizeOnDevice(const HX::DevicePtr& device, void* output,
                                              uint32_t width, uint32_t height, CUlVector2 scale,
                                              CUlVector2 offset, bool symmetric)
{
    // The render size is adopted before the outlines are prepared, and both come before the
    // contour is drawn. Only the front contour is launched. A mask without contours goes through
    // the same launch with a default one, instead of returning early with the buffer unwritten.
    AdoptRenderSize(width, height);
    PrepareRasterOutlines();
    CContour none;
    CContour& first = mData->mContours.empty() ? none : *mData->mContours.front();
    return first.RasterizeOnDevice(device, output, width, height, scale, offset, symmetric);
}

KVL::Status CUlShadingMask::RasterizeSpansOnDevice(const HX::DevicePtr& device, void* output)
{
    // The table is moved out of the member even if the call then fails, so spans have to be
    // collected again before each call.
    const SSpanTable table = std::exchange(mSpanTable, {});
    if (!output || table.width == 0 || table.height == 0)
        return KVL::kInvalidArgument;
    const GPUDeviceBuffer data = UploadTables(device, table.rowStarts, table.spans);
    if (!data.GetHandle())
        return KVL::kFailure;

    static KernelHandleCache cache;
    return LaunchOverPixels(device, cache.Find(device, kModule, "ShadingMaskKernel"), table.width,
                            table.height,
                            KernelArgumentList(output, data.GetHandle(), float(table.toX),
                                               float(table.fromX), table.width, table.height));
}

} // namespace Kestrine
