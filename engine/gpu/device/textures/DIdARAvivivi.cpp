#include "engine/gpu/device/textures/DIdARAvivivi.h"

namespace Kestrine {
namespace {

GPUDeviceBuffer UploadTable(const HX::DevicePtr& device, const CUl3DLUT& lut)
{
    const std::span table(lut.GetTable(), size_t{lut.GetEntryCount()} * CUl3DLUT::kChannels);
    return UploadToDevice(device, {std::as_bytes(table)});
}

} // namespace

bool DIdARAvivivi::UploadTextureTables(const HX::DevicePtr& device)
{
    if (GetDeviceTable() && mDeviceTable.GetDevice() == device)
        return true;
    mDeviceTable = UploadTable(device, *this);
    mDeviceSubTable = {};
    if (GetDeviceTable() && GetSubLut()) {
        mDeviceSubTable = UploadTable(device, *GetSubLut());
        if (!GetDeviceSubTable())
            mDeviceTable = {};
    }
    return GetDeviceTable() != nullptr;
}

} // namespace Kestrine
