/*
 * Uploads a LUT texture's tables, then chooses the kernel step by their shape and binds them as
 * images under that step's name, which the caller reads back to find the kernel.
 */
#include "engine/gpu/engine/LutImages.h"

namespace Kestrine {

bool BindLut(const HX::DevicePtr& device, DIdARAvivivi& texture, SBoundLut& bound)
{
    if (!texture.UploadTextureTables(device))
        return false;
    const uint32_t size = texture.GetSize();
    // Tested before the plain cube, since a cube with a shaper meets both conditions; the shaper
    // keeps its own size.
    if (IsCube(texture) && texture.GetSubLut()) {
        bound.step = "COMPOP_LUT1D3D";
        return bound.a.Bind(device, "COMPOP_LUT1D3D", "texture1_1D", texture.GetDeviceSubTable(),
                            texture.GetSubLut()->GetSize()) &&
               bound.b.Bind(device, "COMPOP_LUT1D3D", "texture2_3D", texture.GetDeviceTable(), size,
                            size, size);
    }
    if (IsCube(texture)) {
        bound.step = "COMPOP_LUT3D";
        return bound.a.Bind(device, "COMPOP_LUT3D", "texture1_3D", texture.GetDeviceTable(), size,
                            size, size);
    }
    bound.step = "COMPOP_LUT1D";
    return bound.a.Bind(device, "COMPOP_LUT1D", "texture1_1D", texture.GetDeviceTable(), size);
}

} // namespace Kestrine
