/*
 * Copies a LUT's table and its sub-LUT's into buffers on one device, and keeps them until another
 * device is asked for.
 */
#include "engine/gpu/device/textures/DIdARAvivivi.h"

#include "platform/gpu/Images.h"

namespace Kestrine {
namespace {

GPUDeviceBuffer UploadTable(const HX::DevicePtr& device, const CUl3DLUT& lut, bool asCube = false)
{
    const std::span table(lut.GetTable(), size_t{lut.GetEntryCount()} * CUl3DLUT::kChannels);
    // A cube that did not load has no entries, and gets no buffer: its side alone would pass.
    if (asCube && !table.empty() && device->ReadsCubesFromBuffers()) {
        const auto header = HX::MakeCubeBufferHeader(lut.GetSize());
        // The header and the entries go into one buffer, header first.
        return UploadToDevice(device, {std::as_bytes(std::span(header)), std::as_bytes(table)});
    }
    return UploadToDevice(device, {std::as_bytes(table)});
}

} // namespace

bool DIdARAvivivi::UploadTextureTables(const HX::DevicePtr& device)
{
    if (GetDeviceTable() && mDeviceTable.GetDevice() == device)
        return true;
    mDeviceTable = UploadTable(device, *this, GetTarget() == kTextureTarget3D);
    mDeviceSubTable = {};
    if (GetDeviceTable() && GetSubLut()) {
        mDeviceSubTable = UploadTable(device, *GetSubLut());
        // Dropping the main table as well makes the check at the top fail next time, so half a
        // pair is not taken for a finished upload.
        if (!GetDeviceSubTable())
            mDeviceTable = {};
    }
    return GetDeviceTable() != nullptr;
}

} // namespace Kestrine
