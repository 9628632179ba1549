/*
 * Copies rows from a device buffer into an image. Both overloads lead to CopyRowsToImage, which
 * copies directly when the rows are contiguous and otherwise packs them into a temporary device
 * block first, because Stream::CopyToImage accepts no padding.
 */
#include "platform/gpu/Images.h"

#include "platform/core/AllocationFailures.h"
#include "platform/gpu/DeviceBlock.h"
#include "platform/mediatypes/FrameLayout.h"

namespace HX {
namespace {

KVL::Status CopyRowsToImage(const DevicePtr& device, const BufferRows& source,
                            zelmediatypes::PixelFormat format, void* image, Extent extent)
{
    const size_t rowBytes = extent.width * size_t(zelmediatypes::GetBytesPerPixel(format));
    // A pitch below the row size would make rows overlap. For 100 pixels of 16 bytes it must be at
    // least 1600; exactly 1600 takes the direct path, and 1792 is packed.
    if (!device || !source.buffer || !image || rowBytes == 0 || source.pitch < rowBytes) {
        return KVL::kInvalidArgument;
    }
    const auto stream = device->GetDeviceStream();
    if (source.pitch == rowBytes) {
        return stream->CopyToImage(source.buffer, source.offset, image, extent);
    }

    // Slices follow one another at the same pitch, so a volume is just more rows: 33 slices of 33
    // rows make 1089.
    const size_t rowCount = extent.height * extent.depth;
    // The block returns to its pool when this function ends, perhaps before the copies have run.
    // MemoryManager::Free allows that for work already on the stream.
    const DeviceBlock packed(*device, rowBytes * rowCount);
    if (!packed.Get()) {
        vodurav::utility::NoteFailedAllocation();
        return KVL::kOutOfMemory;
    }
    const KVL::Status status =
        stream->CopyRows(source, {packed.Get(), 0, rowBytes}, rowBytes, rowCount);
    return KVL::Failed(status) ? status : stream->CopyToImage(packed.Get(), 0, image, extent);
}

} // namespace

KVL::Status CopyBufferToImage(const DevicePtr& device, void* source, size_t offset, size_t pitch,
                              zelmediatypes::PixelFormat format, const DeviceImage& image,
                              size_t width, size_t height, bool convertColor, bool convertAlpha)
{
    if (convertColor || convertAlpha) {
        return KVL::kInvalidArgument;
    }
    return CopyRowsToImage(device, {source, offset, pitch}, format, image.get(),
                           {width, height, 1});
}

KVL::Status CopyBufferToImage(const DevicePtr& device, void* source, size_t offset, size_t pitch,
                              zelmediatypes::PixelFormat format, const Texture& texture,
                              size_t width, size_t height, size_t depth)
{
    return CopyRowsToImage(device, {source, offset, pitch}, format, texture.image.get(),
                           {width, height, depth});
}

} // namespace HX
