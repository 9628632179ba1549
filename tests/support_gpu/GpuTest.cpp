/*
 * Opens OpenCL devices on demand, carries pictures to and from them, launches kernels and compares
 * the results. Frames swap red and blue on the way in and again on the way out, while tables keep
 * their component order. A launch covers more than the requested size, so an output frame is
 * filled with a marker byte beforehand and its surplus is checked afterwards. Failed library calls
 * become exceptions through Require.
 */
#include "tests/support_gpu/GpuTest.h"

#include "platform/core/Trace.h"
#include "platform/gpu/GPUPixelFormats.h"

#include <CL/cl_half.h>

namespace Testing {
namespace {

using Formulas::Picture;
using Formulas::Vec;

constexpr uint8_t kUnwritten = 0x5A;
// Makes the pitch differ from the width, so a kernel that confuses the two gives a wrong picture.
constexpr int kPaddingPixels = 3;

// Owns the devices for the whole run. TearDown drops them once the tests are over, and not as late
// as the destruction of static objects.
struct OpenDevices : testing::Environment
{
    void SetUp() override { vodurav::debug::SetTraceLevel("GPU", 0); }
    void TearDown() override { usual = withoutHalf = withCubeImages = likeACard = nullptr; }

    HX::DevicePtr usual, withoutHalf, withCubeImages, likeACard;
};

// googletest owns the environment and deletes it. Registering it while statics are initialised
// puts it in place before the tests run.
auto& gDevices = *static_cast<OpenDevices*>(testing::AddGlobalTestEnvironment(new OpenDevices));

// Opens the device at the first request and returns the stored one afterwards. The options count
// only at that first request, so each slot belongs to one set of options.
const HX::DevicePtr& Open(HX::DevicePtr& device, const HX::OpenCLDeviceOptions& options)
{
    if (!device && !(device = HX::CreateOpenCLDevice(0, options))) {
        throw std::runtime_error("these tests need an OpenCL device: install pocl-opencl-icd");
    }
    return device;
}

size_t SampleBytes(int format)
{
    return format == 0 ? sizeof(cl_half) : sizeof(float);
}

Picture SwapRedAndBlue(Picture picture)
{
    for (Vec& pixel : picture.pixels) {
        std::swap(pixel.x, pixel.z);
    }
    return picture;
}

// Copies the bytes because a byte buffer may not be read through a pointer to another type, nor
// need it be aligned for one.
template <class Sample>
Sample Load(const uint8_t* bytes)
{
    Sample sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

} // namespace

const HX::DevicePtr& Gpu()
{
    return Open(gDevices.usual, {});
}

const HX::DevicePtr& GpuWithoutHalfFrames()
{
    return Open(gDevices.withoutHalf, {.halfFrames = false});
}

const HX::DevicePtr& GpuWithCubeImages()
{
    return Open(gDevices.withCubeImages, {.cubeImages = true});
}

const HX::DevicePtr& GpuLikeAGraphicsCard()
{
    return Open(gDevices.likeACard, {.cubeImages = true, .copyFrames = true});
}

void Require(KVL::Status status)
{
    if (KVL::Failed(status)) {
        throw std::runtime_error(fmt::format("the GPU library answered {:#x}", uint32_t(status)));
    }
}

// Four floats for each Vec without gaps, w included, so entry i starts at float 4 * i.
std::vector<float> ToFloats(std::span<const Vec> vectors)
{
    std::vector<float> floats;
    for (const Vec& v : vectors) {
        floats.insert(floats.end(), {float(v.x), float(v.y), float(v.z), float(v.w)});
    }
    return floats;
}

std::vector<float> ToTableFloats(const Picture& table, const HX::DevicePtr& device)
{
    std::vector<float> floats = ToFloats(table.pixels);
    // A flat table has depth 1 and never gets a header. The header is built from the width alone,
    // so a cube needs equal sides.
    if (table.depth > 1 && device->ReadsCubesFromBuffers()) {
        const auto header = HX::MakeCubeBufferHeader(uint32_t(table.width));
        floats.insert(floats.begin(), header.begin(), header.end());
    }
    return floats;
}

HX::DeviceImage MakeTableImage(const Picture& table, const HX::DevicePtr& device)
{
    constexpr auto kFormat = HX::kPixelFormat_GPU_BGRA_4444_32f;
    const auto memory = device->GetDeviceMemory();
    if (table.depth > 1 && device->ReadsCubesFromBuffers()) {
        const std::vector<float> floats = ToTableFloats(table, device);
        const size_t bytes = floats.size() * sizeof(float);
        // The deleter carries `memory` along, since the block outlives this call and has to go
        // back to where it was allocated.
        HX::DeviceImage buffer(memory->Allocate(bytes, 0),
                               [memory](void* block) { memory->Free(block, {}); });
        Require(device->GetDeviceStream()->CopyHostToDevice(floats.data(), buffer.get(), bytes, 0,
                                                            false));
        return buffer;
    }
    HX::Texture texture;
    texture.image = HX::DeviceImage(
        table.depth > 1 ? memory->CreateImage3D(table.width, table.height, table.depth, kFormat)
                        : memory->CreateImage2D(table.width, table.height, kFormat),
        [memory](void* image) { memory->Free(image, {}); });

    // The entries go to a device buffer first and from there into the image, with rows of width *
    // 16 bytes and no padding.
    const GpuArray<float> pixels(ToFloats(table.pixels), device);
    Require(HX::CopyBufferToImage(device, pixels.Get(), 0, table.width * sizeof(cl_float4), kFormat,
                                  texture, table.width, table.height, table.depth));
    return texture.image;
}

HX::DeviceImage MakeFrameImage(Picture frame, const HX::DevicePtr& device)
{
    return MakeTableImage(SwapRedAndBlue(std::move(frame)), device);
}

KernelFrame::KernelFrame(const Picture& frame, const HX::DevicePtr& device)
{
    constexpr int kPadding = 3;
    // In pixels: a frame 37 wide has a pitch of 40 in a buffer and 37 as an image.
    const int pitch = device->ReadsFramesFromBuffers() ? frame.width + kPadding : frame.width;
    mShape = {{pitch, frame.width, frame.height, 1}};
    if (!device->ReadsFramesFromBuffers()) {
        mImage = MakeFrameImage(frame, device);
        return;
    }
    const std::vector<float> pixels = ToFloats(SwapRedAndBlue(frame).pixels);
    // The padding holds a huge value, so a kernel that reads past the end of a row spoils its
    // result visibly.
    std::vector<float> rows(size_t(pitch) * frame.height * 4, 1e6f);
    // Spreads the tight rows to the pitch. At width 37 and pitch 40, row 2 is read from float 296
    // and written at float 320.
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(pixels.begin() + ptrdiff_t(y) * frame.width * 4, frame.width * 4,
                    rows.begin() + ptrdiff_t(y) * pitch * 4);
    mBuffer.emplace(rows, device);
}

TV::VideoFrameRef MakeDeviceFrame(Picture picture, const HX::DevicePtr& device)
{
    TV::VideoFrameRef frame;
    Require(HX::CreateGPUVideoFrame(frame, device, HX::kPixelFormat_GPU_BGRA_4444_32f,
                                    picture.width, picture.height, {}));
    Require(HX::UploadRows(frame, ToFloats(SwapRedAndBlue(picture).pixels).data(),
                           picture.width * sizeof(cl_float4)));
    return frame;
}

Picture ReadDeviceFrame(const TV::VideoFrameRef& frame)
{
    // The right and bottom edges serve as width and height, which holds for bounds that start at
    // 0, 0.
    const SvRect bounds = frame->GetBounds();
    std::vector<cl_float4> stored(bounds.right * bounds.bottom);
    Require(HX::DownloadRows(frame, stored.data(), bounds.right * sizeof(cl_float4)));
    return Picture::Make(bounds.right, bounds.bottom, [&](int x, int y) {
        const float* pixel = stored[y * bounds.right + x].s;
        // Stored as B, G, R, A, so red is component 2.
        return Vec(pixel[2], pixel[1], pixel[0], pixel[3]);
    });
}

KernelCall::KernelCall(const std::string& program, const std::string& entry,
                       const HX::DevicePtr& device)
    : mDevice(device)
{
    // An unknown program and an unknown entry end in the same exception below, as both leave
    // mKernel null.
    if (const auto built = static_cast<cl_program>(device->FindModule(program))) {
        mKernel.reset(HX::OpenCL().clCreateKernel(built, entry.c_str(), nullptr));
    }
    if (!mKernel) {
        throw std::runtime_error("no kernel " + entry + " in " + program);
    }
    mEncoder = device->GetDeviceStream()->GetKernelEncoder(mKernel.get(), 0);
}

void KernelCall::Run(int width, int height)
{
    // Always the same block: PoCL compiles a kernel again for each new one.
    constexpr int kBlockWidth = 64;
    // The division rounds down and one block is added, so at least one column too many is
    // launched: width 37 runs 64 columns, and width 64 runs 128. There is also one row too many,
    // which is what the spare row of an output buffer catches.
    Require(mDevice->GetDeviceStream()->Launch2D(mKernel.get(), width / kBlockWidth + 1, height + 1,
                                                 kBlockWidth, 1, 0));
}

// The members declared before mBytes are initialised first, which its size relies on. A half frame
// of 37 by 19 has pitch 40 and takes 40 * 20 * 4 * 2 = 6400 bytes.
OutputFrame::OutputFrame(int width, int height, bool half, const HX::DevicePtr& device)
    : width(width), height(height), pitch(width + kPaddingPixels), format(half ? 0 : 1),
      mBytes(std::vector<uint8_t>(pitch * (height + 1) * 4 * SampleBytes(format), kUnwritten),
             device)
{}

Picture OutputFrame::Read() const
{
    std::vector<uint8_t> bytes = mBytes.Read();
    const size_t sampleBytes = SampleBytes(format);
    const Picture picture = Picture::Make(width, height, [&](int x, int y) {
        // The callback has a side effect: it reads a pixel and then puts the marker back in
        // `bytes`. It must run once for each pixel, since a second read would find the marker.
        uint8_t* pixel = &bytes[(y * pitch + x) * 4 * sampleBytes];
        const Vec stored = Formulas::PerChannel([&](int i) {
            const uint8_t* sample = pixel + i * sampleBytes;
            return format == 0 ? cl_half_to_float(Load<cl_half>(sample)) : Load<float>(sample);
        });
        std::fill_n(pixel, 4 * sampleBytes, kUnwritten);
        return Vec(stored.z, stored.y, stored.x, stored.w);
    });
    // With the frame's own pixels reset, every byte must hold the marker again. One that does not
    // lies in the row padding or the spare row.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), kUnwritten), std::ssize(bytes))
        << "the kernel wrote outside its frame";
    return picture;
}

testing::AssertionResult PicturesAgree(const Picture& actual, const Picture& expected,
                                       double tolerance)
{
    // `expected` alone sets the range that is compared.
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            for (int i = 0; i < 4; ++i) {
                const double is = actual.At(x, y)[i], should = expected.At(x, y)[i];
                // Close to 0 the tolerance is absolute, for large values relative: at 0.001 an
                // expected 3 may be off by 0.004. Written as a negated <= so that a NaN fails; two
                // equal infinities fail as well, because their difference is NaN.
                if (!(std::abs(is - should) <= tolerance * (1 + std::abs(should)))) {
                    return testing::AssertionFailure() << fmt::format(
                               "{} at ({}, {}) is {:.9g}, not {:.9g}", "RGBA"[i], x, y, is, should);
                }
            }
        }
    }
    return testing::AssertionSuccess();
}

} // namespace Testing
