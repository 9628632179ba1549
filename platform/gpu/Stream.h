// A device's queue of work. Operations run in the order in which they were enqueued.
//
// Memory, images, kernels and queues are the back end's native handles: on OpenCL a cl_mem, a
// cl_kernel and a cl_command_queue.
#pragma once

#include "platform/foundation/Status.h"
#include "platform/mediatypes/PixelFormat.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>

namespace HX {

/// Marks a point in a stream.
class Event
{
public:
    virtual ~Event() = default;

    /// Also true when the work before it has failed.
    virtual bool IsComplete() const = 0;
    virtual KVL::Status Wait() const = 0;
};

/// Binds a kernel's arguments one after the other, from the first.
///
/// A kernel's arguments are shared by all its users. While an encoder lives, no other thread gets
/// one from the same stream: keep it from before the first argument, however that is bound, until
/// the launch.
class KernelEncoder
{
public:
    virtual ~KernelEncoder() = default;

    virtual KVL::Status SetValue(const void* value, size_t size) = 0;
    /// The buffer may be null. OpenCL knows no offset but 0.
    virtual KVL::Status SetBuffer(void* buffer, size_t offset) = 0;
    virtual KVL::Status SetImage(void* image) = 0;
};

/// Binds values, and OpenCL's buffers and images, in order until one fails.
template <class... Values>
KVL::Status SetValues(KernelEncoder& encoder, const Values&... values)
{
    KVL::Status status = KVL::kOk;
    ((status = KVL::Failed(status) ? status : encoder.SetValue(&values, sizeof values)), ...);
    return status;
}

/// Rows in a device buffer.
struct BufferRows
{
    void* buffer = nullptr;
    size_t offset = 0; ///< in bytes, as is the pitch
    size_t pitch = 0;
};

struct Extent
{
    size_t width = 1, height = 1, depth = 1;
};

class Stream
{
public:
    virtual ~Stream() = default;

    virtual void* GetCommandQueue() const = 0;

    /// Completes when everything enqueued so far has. Never null.
    virtual boost::shared_ptr<Event> GetCompletionEvent() = 0;

    /// An asynchronous copy reads `source` later: it must stay valid, and mapped, until the copy
    /// has run. An unmap that is enqueued after the copy is early enough.
    virtual KVL::Status CopyHostToDevice(const void* source, void* destination, size_t bytes,
                                         size_t destinationOffset, bool asynchronous) = 0;
    /// Waits for the data.
    virtual KVL::Status CopyDeviceToHost(void* source, void* destination, size_t bytes,
                                         size_t sourceOffset) = 0;
    virtual KVL::Status CopyRows(const BufferRows& source, const BufferRows& destination,
                                 size_t rowBytes, size_t rowCount) = 0;
    /// The pixels follow one another without padding.
    virtual KVL::Status CopyToImage(void* source, size_t offset, void* image, Extent extent) = 0;

    /// The buffer's first `bytes` in host memory, once the work before has run; null where the back
    /// end cannot map. Writing discards what the buffer held. Until the unmap, which is enqueued,
    /// nothing else may use the buffer.
    virtual void* MapBuffer(void* /*buffer*/, size_t /*bytes*/, bool /*forWriting*/)
    {
        return nullptr;
    }
    virtual void UnmapBuffer(void* /*buffer*/, void* /*mapped*/) {}

    /// `argumentCapacity` is a hint for back ends that collect the arguments.
    virtual boost::shared_ptr<KernelEncoder> GetKernelEncoder(void* kernel,
                                                              int argumentCapacity) = 0;

    /// The grid counts blocks. `sharedBytes` is block-shared memory, which only CUDA can add at
    /// launch.
    virtual KVL::Status Launch2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX,
                                 uint32_t blockY, size_t sharedBytes) = 0;
};

} // namespace HX
