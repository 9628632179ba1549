// Buffers and images of a device. What is freed is kept for the next request of the same shape,
// because fresh memory costs far more than filling it. The content of a new block is undefined.
#pragma once

#include "platform/gpu/Stream.h"

namespace HX {

/// Every operation may be called from any thread. A failed request gives null.
class MemoryManager
{
public:
    virtual ~MemoryManager() = default;

    /// No flags are defined; pass 0.
    virtual void* Allocate(size_t bytes, uint32_t flags) = 0;

    /// Of four channels, which a kernel reads in the order in which they are stored.
    virtual void* CreateImage2D(size_t width, size_t height, zelmediatypes::PixelFormat format) = 0;
    virtual void* CreateImage3D(size_t width, size_t height, size_t depth,
                                zelmediatypes::PixelFormat format) = 0;

    /// Takes back a buffer or an image. Work already on the device's stream may go on using it, and
    /// no new user gets it before `after`, if there is one, has completed.
    virtual void Free(void* handle, const boost::shared_ptr<Event>& after) = 0;
};

} // namespace HX
