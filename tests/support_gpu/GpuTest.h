// Runs kernels on a real OpenCL device. Whatever goes wrong throws, so a machine without a device
// fails the tests and does not skip them.
#pragma once

#include "platform/gpu/DeviceBlock.h"
#include "platform/gpu/GPUFrames.h"
#include "platform/gpu/Images.h"
#include "platform/gpu/OpenCL.h"
#include "tests/support_formulas/Picture.h"

#include <gtest/gtest.h>
#include <optional>
#include <span>

namespace Testing {

/// They stay open until the last test has run.
const HX::DevicePtr& Gpu();
const HX::DevicePtr& GpuWithoutHalfFrames();
/// Samples cubes as images, as a graphics card does, where Gpu() may read them from buffers.
const HX::DevicePtr& GpuWithCubeImages();
/// Also copies frames between the host and the device, where Gpu() maps them.
const HX::DevicePtr& GpuLikeAGraphicsCard();

void Require(KVL::Status status);

template <class Element>
class GpuArray
{
public:
    explicit GpuArray(const std::vector<Element>& content, const HX::DevicePtr& device = Gpu())
        : mDevice(device), mSize(content.size()), mBlock(*device, mSize * sizeof(Element))
    {
        if (mSize != 0) {
            Require(device->GetDeviceStream()->CopyHostToDevice(content.data(), Get(),
                                                                mSize * sizeof(Element), 0, false));
        }
    }

    /// Null for an empty array.
    void* Get() const { return mBlock.Get(); }

    std::vector<Element> Read() const
    {
        std::vector<Element> content(mSize);
        Require(mDevice->GetDeviceStream()->CopyDeviceToHost(Get(), content.data(),
                                                             mSize * sizeof(Element), 0));
        return content;
    }

private:
    HX::DevicePtr mDevice;
    size_t mSize;
    HX::DeviceBlock mBlock;
};

std::vector<float> ToFloats(std::span<const Formulas::Vec> vectors);

/// A table's entries as its device buffer holds them: a cube on a device that reads cubes from
/// buffers has its side ahead of them.
std::vector<float> ToTableFloats(const Formulas::Picture& table,
                                 const HX::DevicePtr& device = Gpu());

/// A table keeps the order of its components; a frame is stored as B, G, R, A. On a device that
/// reads cubes from buffers a cube is that buffer.
HX::DeviceImage MakeTableImage(const Formulas::Picture& table, const HX::DevicePtr& device = Gpu());
HX::DeviceImage MakeFrameImage(Formulas::Picture frame, const HX::DevicePtr& device = Gpu());

/// A frame as shader kernels take it: its image, or on a device that reads frames from buffers
/// its buffer, whose rows are padded with pixels that no kernel may read; then its shape.
class KernelFrame
{
public:
    explicit KernelFrame(const Formulas::Picture& frame, const HX::DevicePtr& device = Gpu());

    void* Get() const { return mBuffer ? mBuffer->Get() : mImage.get(); }
    const cl_int4& GetShape() const { return mShape; }

private:
    HX::DeviceImage mImage;
    std::optional<GpuArray<float>> mBuffer;
    cl_int4 mShape;
};

/// A device frame of 32-bit floats, and back; row 0 is the first stored.
TV::VideoFrameRef MakeDeviceFrame(Formulas::Picture picture, const HX::DevicePtr& device = Gpu());
Formulas::Picture ReadDeviceFrame(const TV::VideoFrameRef& frame);

/// One launch: `KernelCall("Program", "Entry").Add(a, b).Run(width, height)`.
class KernelCall
{
public:
    KernelCall(const std::string& program, const std::string& entry,
               const HX::DevicePtr& device = Gpu());

    template <class... Values>
    KernelCall& Add(const Values&... values)
    {
        Require(HX::SetValues(*mEncoder, values...));
        return *this;
    }

    /// The range is rounded up in both directions, so the kernel has to keep to its frame.
    void Run(int width, int height);

private:
    HX::DevicePtr mDevice;
    HX::OpenCLObject<cl_kernel> mKernel;
    boost::shared_ptr<HX::KernelEncoder> mEncoder;
};

/// A destination frame with padding after each row and a spare row at its end.
class OutputFrame
{
public:
    OutputFrame(int width, int height, bool half, const HX::DevicePtr& device = Gpu());

    void* Get() const { return mBytes.Get(); }
    /// As R, G, B, A. Fails the test when the padding has been written.
    Formulas::Picture Read() const;

    const int width, height, pitch;
    const int format; ///< as the kernels take it: 0 for half, 1 for single precision

private:
    GpuArray<uint8_t> mBytes;
};

/// Every channel within `tolerance` times (1 + its expected magnitude); a NaN never is.
testing::AssertionResult PicturesAgree(const Formulas::Picture& actual,
                                       const Formulas::Picture& expected, double tolerance);

} // namespace Testing
