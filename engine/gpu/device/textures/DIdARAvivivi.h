// The GPU renderer's LUT texture: the LUT, and copies of its tables on a device.
#pragma once

#include "engine/composite/textures/CUlLutTexture.h"
#include "engine/gpu/device/GPUBuffers.h"

namespace Kestrine {

class DIdARAvivivi final : public CUlLutTexture
{
public:
    using CUlLutTexture::CUlLutTexture;

    /// Enqueues the copies unless the tables are on that device already. After a failure the
    /// texture has neither table there, and the next call tries again.
    bool UploadTextureTables(const HX::DevicePtr& device);

    /// Device buffers for TableImage. Null before the upload; the second also without a sub-LUT.
    /// A cube's table is laid out for kernels to read on a device that reads cubes from buffers.
    void* GetDeviceTable() const { return mDeviceTable.GetHandle(); }
    void* GetDeviceSubTable() const { return mDeviceSubTable.GetHandle(); }

private:
    GPUDeviceBuffer mDeviceTable;
    GPUDeviceBuffer mDeviceSubTable;
};

} // namespace Kestrine
