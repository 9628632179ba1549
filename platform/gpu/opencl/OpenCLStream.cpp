// The stream of an OpenCL device: one in-order command queue.
#include "platform/gpu/opencl/OpenCLSupport.h"

#include <boost/make_shared.hpp>

namespace HX {
namespace {

using Size3 = std::array<size_t, 3>;

cl_mem AsMemory(void* handle)
{
    return static_cast<cl_mem>(handle);
}

// Marks a point in the queue: complete once all commands enqueued before it have finished.
class OpenCLEvent final : public Event
{
public:
    explicit OpenCLEvent(cl_command_queue queue)
    {
        cl_event marker = nullptr;
        // An empty wait list makes the marker wait for everything enqueued earlier.
        if (OpenCL().clEnqueueMarkerWithWaitList(queue, 0, nullptr, &marker) == CL_SUCCESS) {
            mMarker.reset(marker);
            // Without the flush the marker could stay unsubmitted, and a caller that only polls
            // IsComplete might never see it finish.
            OpenCL().clFlush(queue);
        } else {
            // Without a marker the only way to keep the promise is to wait now.
            mStatus = Check(OpenCL().clFinish(queue), "clFinish");
        }
    }

    bool IsComplete() const override
    {
        cl_int state = CL_COMPLETE;
        if (mMarker) {
            OpenCL().clGetEventInfo(mMarker.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof state,
                                    &state, nullptr);
        }
        // States count down from CL_QUEUED (3) to CL_COMPLETE (0), and a command that ended in an
        // error has a negative state, so failure counts as complete too. Wait is what reports it.
        return state <= CL_COMPLETE;
    }

    KVL::Status Wait() const override
    {
        const cl_event marker = mMarker.get();
        return marker ? Check(OpenCL().clWaitForEvents(1, &marker), "clWaitForEvents") : mStatus;
    }

private:
    OpenCLObject<cl_event> mMarker;
    KVL::Status mStatus = KVL::kOk;
};

// Sets a kernel's arguments in order, from index 0. Arguments are state of the cl_kernel itself,
// so the encoder holds the stream's binding lock for its whole life. Launch2D does not take that
// lock: keep the encoder alive until the launch is enqueued, or another thread may change the
// arguments in between.
class OpenCLEncoder final : public KernelEncoder
{
public:
    OpenCLEncoder(cl_kernel kernel, std::shared_ptr<std::recursive_mutex> binding)
        : mKernel(kernel), mBinding(std::move(binding)), mLock(*mBinding)
    {}

    KVL::Status SetValue(const void* value, size_t size) override
    {
        // The index moves on even when the call fails, so later arguments keep their places.
        return Check(OpenCL().clSetKernelArg(mKernel, mNextIndex++, size, value), "clSetKernelArg");
    }

    KVL::Status SetBuffer(void* buffer, size_t offset) override
    {
        // A cl_mem argument is passed as the address of the handle and cannot carry an offset. A
        // refused offset uses up no index.
        return offset == 0 ? SetValue(&buffer, sizeof buffer) : KVL::kInvalidArgument;
    }

    KVL::Status SetImage(void* image) override { return SetValue(&image, sizeof image); }

private:
    cl_kernel mKernel;
    cl_uint mNextIndex = 0;
    std::shared_ptr<std::recursive_mutex> mBinding;
    // Declared after mBinding, so it unlocks before the encoder's share of the mutex is dropped,
    // even if the stream is already gone.
    std::lock_guard<std::recursive_mutex> mLock;
};

class OpenCLStream final : public Stream
{
public:
    explicit OpenCLStream(std::shared_ptr<OpenCLContext> context)
        : mContext(std::move(context)), mQueue(mContext->queue.get())
    {}

    void* GetCommandQueue() const override { return mQueue; }

    boost::shared_ptr<Event> GetCompletionEvent() override
    {
        return boost::make_shared<OpenCLEvent>(mQueue);
    }

    KVL::Status CopyHostToDevice(const void* source, void* destination, size_t bytes, size_t offset,
                                 bool asynchronous) override
    {
        // An asynchronous write returns before the bytes are read, so the source must stay valid
        // and unchanged until the command completes, for instance until an event taken afterwards
        // does.
        return Check(OpenCL().clEnqueueWriteBuffer(mQueue, AsMemory(destination), !asynchronous,
                                                   offset, bytes, source, 0, nullptr, nullptr),
                     "clEnqueueWriteBuffer");
    }

    KVL::Status CopyDeviceToHost(void* source, void* destination, size_t bytes,
                                 size_t offset) override
    {
        return Check(OpenCL().clEnqueueReadBuffer(mQueue, AsMemory(source), CL_TRUE, offset, bytes,
                                                  destination, 0, nullptr, nullptr),
                     "clEnqueueReadBuffer");
    }

    KVL::Status CopyRows(const BufferRows& source, const BufferRows& destination, size_t rowBytes,
                         size_t rowCount) override
    {
        // The byte offset serves as the x origin, so row r starts at offset + r * pitch: with
        // offset 100 and pitch 64, row 2 starts at byte 228. The region is in bytes, rows and
        // slices.
        const Size3 from = {source.offset, 0, 0}, to = {destination.offset, 0, 0};
        const Size3 region = {rowBytes, rowCount, 1};
        return Check(OpenCL().clEnqueueCopyBufferRect(mQueue, AsMemory(source.buffer),
                                                      AsMemory(destination.buffer), from.data(),
                                                      to.data(), region.data(), source.pitch, 0,
                                                      destination.pitch, 0, 0, nullptr, nullptr),
                     "clEnqueueCopyBufferRect");
    }

    KVL::Status CopyToImage(void* source, size_t offset, void* image, Extent extent) override
    {
        // The region is in pixels, while the offset is in bytes. The call takes no pitch, so rows
        // must lie tightly packed in the buffer; a 2D image needs a depth of 1.
        const Size3 origin = {}, region = {extent.width, extent.height, extent.depth};
        return Check(OpenCL().clEnqueueCopyBufferToImage(mQueue, AsMemory(source), AsMemory(image),
                                                         offset, origin.data(), region.data(), 0,
                                                         nullptr, nullptr),
                     "clEnqueueCopyBufferToImage");
    }

    void* MapBuffer(void* buffer, size_t bytes, bool forWriting) override
    {
        cl_int error = CL_SUCCESS;
        // The blocking map also waits for earlier commands in the in-order queue. Mapping for
        // writing discards the old contents, so the caller must write every byte it wants to be
        // defined.
        void* mapped =
            OpenCL().clEnqueueMapBuffer(mQueue, AsMemory(buffer), CL_TRUE,
                                        forWriting ? CL_MAP_WRITE_INVALIDATE_REGION : CL_MAP_READ,
                                        0, bytes, 0, nullptr, nullptr, &error);
        return KVL::Failed(Check(error, "clEnqueueMapBuffer")) ? nullptr : mapped;
    }

    void UnmapBuffer(void* buffer, void* mapped) override
    {
        Check(
            OpenCL().clEnqueueUnmapMemObject(mQueue, AsMemory(buffer), mapped, 0, nullptr, nullptr),
            "clEnqueueUnmapMemObject");
    }

    boost::shared_ptr<KernelEncoder> GetKernelEncoder(void* kernel, int) override
    {
        return boost::make_shared<OpenCLEncoder>(static_cast<cl_kernel>(kernel), mBinding);
    }

    KVL::Status Launch2D(void* kernel, uint32_t gridX, uint32_t gridY, uint32_t blockX,
                         uint32_t blockY, size_t sharedBytes) override
    {
        if (sharedBytes != 0) {
            return KVL::kInvalidArgument;
        }
        const size_t block[] = {blockX, blockY};
        // OpenCL counts work items, not groups: a grid of 10 by 4 with blocks of 16 by 8 gives a
        // range of 160 by 32. The products are taken in size_t, since block holds size_t.
        const size_t range[] = {gridX * block[0], gridY * block[1]};
        return Check(OpenCL().clEnqueueNDRangeKernel(mQueue, static_cast<cl_kernel>(kernel), 2,
                                                     nullptr, range, block, 0, nullptr, nullptr),
                     "clEnqueueNDRangeKernel");
    }

private:
    std::shared_ptr<OpenCLContext> mContext;
    // Borrowed from mContext, which keeps the queue alive and must be declared first, since the
    // constructor reads the queue through it.
    cl_command_queue mQueue;
    // Recursive, so one thread may hold several encoders of this stream at once; shared, so an
    // encoder can outlive the stream.
    std::shared_ptr<std::recursive_mutex> mBinding = std::make_shared<std::recursive_mutex>();
};

} // namespace

boost::shared_ptr<Stream> MakeOpenCLStream(std::shared_ptr<OpenCLContext> context)
{
    return boost::make_shared<OpenCLStream>(std::move(context));
}

} // namespace HX
