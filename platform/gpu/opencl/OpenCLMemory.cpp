// The pool of buffers and images of an OpenCL device.
//
// A block can be handed out again while enqueued work still uses it: the device has one in-order
// queue, and all that the new user does with the block, mapping included, goes through that queue.
#include "platform/gpu/opencl/OpenCLSupport.h"
#include "platform/mediatypes/FrameLayout.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <list>
#include <unordered_map>

namespace HX {
namespace {

using zelmediatypes::PixelFormat;
using zelmediatypes::PixelLayout;
using zelmediatypes::SampleDepth;

// Bounds the search when sizes keep changing, as those of an animated mask's triangles do.
constexpr size_t kMostIdleBlocks = 256;

/// Blocks of equal shape can stand in for each other. A buffer is a row of bytes.
struct Shape
{
    cl_mem_object_type type = CL_MEM_OBJECT_BUFFER;
    size_t width = 0, height = 1, depth = 1;
    size_t elementBytes = 1;
    cl_channel_type channelType = 0;

    size_t Bytes() const { return width * height * depth * elementBytes; }
    bool operator==(const Shape&) const = default;
};

struct Block
{
    OpenCLObject<cl_mem> memory;
    Shape shape;
    boost::shared_ptr<Event> busyUntil;

    void WaitUntilFree()
    {
        if (busyUntil) {
            busyUntil->Wait();
            busyUntil.reset();
        }
    }
};

/// 0 for a format that an image cannot hold.
cl_channel_type GetChannelType(PixelFormat format)
{
    switch (format.GetLayout()) {
    case PixelLayout::BGRA8:
        return CL_UNORM_INT8;
    case PixelLayout::BGRA16:
        return format.GetDepth() == SampleDepth::Float16 ? CL_HALF_FLOAT : CL_UNORM_INT16;
    case PixelLayout::BGRA32f:
        return CL_FLOAT;
    default:
        return 0;
    }
}

class OpenCLMemory final : public MemoryManager
{
public:
    OpenCLMemory(std::shared_ptr<OpenCLContext> context, cl_mem_flags bufferFlags, size_t poolBytes)
        : mContext(std::move(context)), mBufferFlags(bufferFlags), mPoolBytes(poolBytes)
    {}

    ~OpenCLMemory() override { Trim(0); }

    void* Allocate(size_t bytes, uint32_t) override { return Take({.width = bytes}); }

    void* CreateImage2D(size_t width, size_t height, PixelFormat format) override
    {
        return TakeImage({CL_MEM_OBJECT_IMAGE2D, width, height, 1}, format);
    }

    void* CreateImage3D(size_t width, size_t height, size_t depth, PixelFormat format) override
    {
        return TakeImage({CL_MEM_OBJECT_IMAGE3D, width, height, depth}, format);
    }

    void Free(void* handle, const boost::shared_ptr<Event>& after) override
    {
        {
            const std::lock_guard lock(mMutex);
            auto lent = mLent.extract(handle);
            if (!lent) {
                return;
            }
            lent.mapped().busyUntil = after;
            mIdleBytes += lent.mapped().shape.Bytes();
            mIdle.push_back(std::move(lent.mapped()));
        }
        Trim(mPoolBytes);
    }

private:
    void* TakeImage(Shape shape, PixelFormat format)
    {
        shape.elementBytes = size_t(zelmediatypes::GetBytesPerPixel(format));
        shape.channelType = GetChannelType(format);
        return shape.channelType != 0 ? Take(shape) : nullptr;
    }

    void* Take(const Shape& shape)
    {
        if (shape.Bytes() == 0) {
            return nullptr;
        }
        Block block = TakeIdle(shape);
        block.WaitUntilFree();
        // A first try that the idle blocks leave no room for is made good by the second, and
        // only the second leaves the mark of memory that ran out.
        if (!block.memory) {
            block = {Create(shape, false), shape};
        }
        if (!block.memory) {
            Trim(0);
            block.memory = Create(shape, true);
        }
        void* handle = block.memory.get();
        if (handle) {
            const std::lock_guard lock(mMutex);
            mLent.emplace(handle, std::move(block));
        }
        return handle;
    }

    /// The one freed first, whose event is the likeliest to have completed.
    Block TakeIdle(const Shape& shape)
    {
        const std::lock_guard lock(mMutex);
        const auto found = std::find_if(mIdle.begin(), mIdle.end(),
                                        [&](const Block& block) { return block.shape == shape; });
        return found == mIdle.end() ? Block() : RemoveIdle(found);
    }

    Block RemoveIdle(std::list<Block>::iterator position)
    {
        Block block = std::move(*position);
        mIdle.erase(position);
        mIdleBytes -= block.shape.Bytes();
        return block;
    }

    /// Releases the blocks that have been idle longest.
    void Trim(size_t bytesToKeep)
    {
        std::vector<Block> surplus;
        {
            const std::lock_guard lock(mMutex);
            while (mIdleBytes > bytesToKeep || mIdle.size() > kMostIdleBlocks) {
                surplus.push_back(RemoveIdle(mIdle.begin()));
            }
        }
        for (Block& block : surplus) {
            block.WaitUntilFree();
        }
    }

    OpenCLObject<cl_mem> Create(const Shape& shape, bool last) const
    {
        const cl_context context = mContext->context.get();
        cl_int error = CL_SUCCESS;
        OpenCLObject<cl_mem> memory;
        if (shape.type == CL_MEM_OBJECT_BUFFER) {
            memory.reset(OpenCL().clCreateBuffer(context, CL_MEM_READ_WRITE | mBufferFlags,
                                                 shape.width, nullptr, &error));
            mContext->buffersCreated += memory != nullptr;
        } else {
            // RGBA is the order that leaves the channels where they are.
            const cl_image_format format = {CL_RGBA, shape.channelType};
            const cl_image_desc description = {shape.type, shape.width, shape.height, shape.depth};
            memory.reset(OpenCL().clCreateImage(
                context, CL_MEM_READ_ONLY | (mBufferFlags & CL_MEM_ALLOC_HOST_PTR), &format,
                &description, nullptr, &error));
            mContext->imagesCreated += memory != nullptr;
        }
        if (last) {
            Check(error, "allocating device memory");
        } else if (error != CL_SUCCESS) {
            gTrace.Write("allocating device memory failed with error {}, before the idle blocks "
                         "were released",
                         error);
        }
        return memory;
    }

    std::shared_ptr<OpenCLContext> mContext;
    cl_mem_flags mBufferFlags;
    size_t mPoolBytes;

    std::mutex mMutex;
    std::unordered_map<void*, Block> mLent;
    std::list<Block> mIdle;
    size_t mIdleBytes = 0;
};

} // namespace

boost::shared_ptr<MemoryManager> MakeOpenCLMemory(std::shared_ptr<OpenCLContext> context,
                                                  cl_mem_flags bufferFlags, size_t poolBytes)
{
    return boost::make_shared<OpenCLMemory>(std::move(context), bufferFlags, poolBytes);
}

} // namespace HX
