// solvane grade MOVIE [--look FILE] [--engine cpu|opencl] [--pick LIST] -o OUT
//
// The frames come from the importer as they do for `frames`; each is graded by the engine with the
// movie's camera look or a look, LUT or CDL file. Every worker thread has an engine and a copy of
// the look of its own, since a render moves the look to the frame's time.
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/gpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "host/driver/FrameStream.h"
#include "host/driver/ImportError.h"
#include "host/output/FrameWriter.h"
#include "host/output/Progress.h"
#include "host/output/UsageError.h"
#include "host/solvane/Commands.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/stills/Stills.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace Solvane {
namespace {

using Kestrine::CGrading;
using Kestrine::CUlComplexFrameBuffer;

/// The engine grades in 32-bit float, and the frames go out in the same format.
constexpr SvPixelFormat kGradedFormat = SvPixelFormat::BGRA_4444_32f;

/// Room for a look with a baked cube of 129 points to an edge, and for a collection of thousands
/// of colour corrections. A LUT file may be as large as the engine reads.
constexpr uintmax_t kMaxLookFileSize = 64 << 20;
constexpr uintmax_t kMaxCdlFileSize = 16 << 20;

/// Refuses what no look, LUT or colour decision list can be before reading it: a folder, a device
/// or a pipe (which could block or never end), and a file larger than its kind can be: `maxSize`.
std::string ReadLookBytes(const std::string& path, uintmax_t maxSize)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        throw std::runtime_error(path + ": cannot be read: there is no such file");
    }
    if (error) {
        throw std::runtime_error(path + ": cannot be read: " + error.message());
    }
    if (fs::is_directory(status)) {
        throw std::runtime_error(path + ": is a folder, not a look, LUT or colour decision list");
    }
    if (!fs::is_regular_file(status)) {
        throw std::runtime_error(path + ": is not a regular file but a device, pipe or socket");
    }
    const uintmax_t size = fs::file_size(path, error);
    if (!error && size > maxSize) {
        throw std::runtime_error(fmt::format("{}: holds {} bytes, more than its kind of file can "
                                             "({} MiB)",
                                             path, size, maxSize >> 20));
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(error ? 0 : size, '\0');
    if (!in || !in.read(bytes.data(), std::streamsize(bytes.size()))) {
        throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
    }
    return bytes;
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

/// A ".look" file, a colour decision list, or else a LUT file of any kind the engine reads.
std::unique_ptr<CGrading> LoadLookFile(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    const bool isCdl = extension == ".cdl" || extension == ".cc" || extension == ".ccc";
    const std::string bytes = ReadLookBytes(path, extension == ".look" ? kMaxLookFileSize
                                                  : isCdl              ? kMaxCdlFileSize
                                                          : Kestrine::CUl3DLUT::kMaxFileSize);
    std::unique_ptr<CGrading> look;
    // What is wrong with a file of a format that was recognised.
    std::string why;
    if (extension == ".look") {
        // Two kinds go by this name: the look document, which the look command writes as the
        // importer hands it over, and the look file of layers and a baked table. The reader of
        // the second takes any other document for an empty look, which would grade nothing.
        look = CGrading::ReadLookXml(bytes);
        if (!look) {
            look = CGrading::CreateFromLookText(CUlString(bytes), CUlString(path));
        }
    } else if (isCdl) {
        look = CGrading::CreateFromCdl(CUlString(bytes), &why);
    } else {
        look = CGrading::CreateFromLut(bytes.data(), bytes.size(),
                                       CUlString(std::filesystem::path(path).filename().string()),
                                       &why);
    }
    if (!look) {
        throw std::runtime_error(
            path + ": " + (why.empty() ? "holds no look, LUT or colour decision list" : why));
    }
    return look;
}

std::unique_ptr<CGrading> LoadCameraLook(const Movie& movie, const std::string& path)
{
    ImportResult answer = ImportResult::Ok;
    const auto settings = movie.GetSourceSettings(&answer);
    if (answer == ImportResult::Unsupported) {
        throw ImportError(path, "a camera look is already in the pictures, or not on offer",
                          answer);
    }
    Check(answer, path, "cannot read the camera look");
    std::unique_ptr<CGrading> look;
    if (settings) {
        look = CGrading::ReadLookXml(std::string_view(
            reinterpret_cast<const char*>(settings->data.data()), settings->data.size()));
    }
    if (!look) {
        throw ImportError(path, "there is no usable camera look; give one with --look", answer);
    }
    return look;
}

/// One engine and one copy of the look, and the frames that go between the host and the engine.
class Grader
{
public:
    /// With a device the look renders on it; without, on the CPU.
    Grader(const CGrading& look, const HX::DevicePtr& device) : mLook(look)
    {
        if (device) {
            mDeviceEngine = std::make_unique<Kestrine::DIvOROreveredevoDiduzi>(device);
        }
    }

    TV::VideoFrameRef Grade(const TV::VideoFrameRef& decoded, double time)
    {
        const TV::VideoFrameRef source = InGradedFormat(decoded);
        const SvRect bounds = source->GetBounds();
        const auto width = uint32_t(bounds.Width()), height = uint32_t(bounds.Height());
        const zelmediatypes::PixelFormat format = source->GetPixelFormat();
        const Kestrine::SFrameBufferFormat engineFormat(PixelType::RGBA, SamplePrecision::Float32,
                                                        ChannelOrder::RGB, false, true);
        if (!mFrame || mFrame->GetWidth() != width || mFrame->GetHeight() != height) {
            mFrame = CUlComplexFrameBuffer::Create(width, height, engineFormat);
            mGraded = CUlComplexFrameBuffer::Create(width, height, engineFormat);
            if (!mFrame || !mGraded) {
                throw std::bad_alloc();
            }
        }
        CopyRows(source, *mFrame, true);
        const Kestrine::SGradingRender render{
            .look = mLook, .time = time, .frame = *mFrame, .output = *mGraded};
        if (mDeviceEngine && !Kestrine::RenderGrading(*mDeviceEngine, render)) {
            throw std::runtime_error("the OpenCL engine cannot render the look");
        }
        if (!mDeviceEngine && !Kestrine::RenderGrading(mEngine, render)) {
            throw std::runtime_error(fmt::format("the engine cannot render the look (error {})",
                                                 mEngine.GetLastError()));
        }
        TV::VideoFrameRef graded;
        if (KVL::Failed(QB::CreateVideoFrame(format, bounds.Width(), bounds.Height(),
                                             source->GetPixelAspectRatio(), graded))) {
            throw std::bad_alloc();
        }
        CopyRows(graded, *mGraded, false);
        return graded;
    }

private:
    static TV::VideoFrameRef InGradedFormat(const TV::VideoFrameRef& frame)
    {
        constexpr zelmediatypes::PixelFormat wanted = TV::SDKToBEPixelFormat(kGradedFormat);
        if (frame->GetPixelFormat() == wanted) {
            return frame;
        }
        TV::VideoFrameRef converted = QB::ConvertVideoFrame(frame, wanted);
        if (!converted) {
            throw std::runtime_error("a frame does not convert to 32-bit float BGRA");
        }
        return converted;
    }

    /// Between a host frame, whose rows are blue first and may run from the bottom up, and the
    /// engine's, read and written by picture row in red, green, blue and alpha.
    static void CopyRows(const TV::VideoFrameRef& host, CUlComplexFrameBuffer& frame, bool in)
    {
        uint8_t* hostBytes = QB::GetFrameBytes(host).data();
        const auto hostStride = size_t(host.Query<TV::IPixelLayout>()->GetLineStride());
        const bool bottomUp = host->GetPixelFormat().IsBottomUp();
        const uint32_t width = frame.GetWidth(), height = frame.GetHeight();
        std::vector<float> rgba(size_t(width) * 4);
        for (uint32_t y = 0; y < height; ++y) {
            auto* hostRow =
                reinterpret_cast<float*>(hostBytes + (bottomUp ? height - 1 - y : y) * hostStride);
            if (!in)
                frame.ReadPixels(y, 0, width, rgba.data());
            for (size_t x = 0; x < width; ++x) {
                float* from = in ? hostRow + 4 * x : rgba.data() + 4 * x;
                float* to = in ? rgba.data() + 4 * x : hostRow + 4 * x;
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
            if (in)
                frame.WritePixels(y, 0, width, rgba.data());
        }
    }

    CGrading mLook;
    Kestrine::CUlCPUCompositingEngine mEngine;
    std::unique_ptr<Kestrine::DIvOROreveredevoDiduzi> mDeviceEngine;
    std::unique_ptr<CUlComplexFrameBuffer> mFrame, mGraded;
};

/// Worker threads, each with a grader, taking frames in the order they are given.
class GradingPool
{
public:
    GradingPool(const CGrading& look, unsigned threads, const HX::DevicePtr& device)
    {
        for (unsigned i = 0; i < threads; ++i) {
            mWorkers.emplace_back([this, &look, device] { Work(look, device); });
        }
    }

    ~GradingPool()
    {
        {
            const std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        for (std::thread& worker : mWorkers) {
            worker.join();
        }
    }

    std::future<TV::VideoFrameRef> Submit(TV::VideoFrameRef frame, double time)
    {
        std::packaged_task<TV::VideoFrameRef(Grader&)> task(
            [frame = std::move(frame), time](Grader& grader) { return grader.Grade(frame, time); });
        auto result = task.get_future();
        {
            const std::lock_guard lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_one();
        return result;
    }

private:
    void Work(const CGrading& look, const HX::DevicePtr& device)
    {
        std::optional<Grader> grader;
        {
            // Copying a look reads it; one copy at a time.
            const std::lock_guard lock(mMutex);
            grader.emplace(look, device);
        }
        for (;;) {
            std::packaged_task<TV::VideoFrameRef(Grader&)> task;
            {
                std::unique_lock lock(mMutex);
                mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
                if (mTasks.empty()) {
                    return;
                }
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            task(*grader);
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::packaged_task<TV::VideoFrameRef(Grader&)>> mTasks;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};

class GradeCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override
    {
        arguments.Movie(mMovie);
        arguments.Optional("--look", mLookFile,
                           "A .look, LUT or CDL file (default: the movie's camera look)");
        arguments.Optional("--engine", mEngine, "cpu, or opencl (default: cpu)");
        arguments.Pick(mPick);
        arguments.Output(mOutput, "NAME.png, with %d for the frame number; any other name, or "
                                  "-, gets raw frames in 32-bit float BGRA");
    }

    void Run(const Plugin& plugin) override
    {
        if (mEngine != "cpu" && mEngine != "opencl") {
            throw UsageError("--engine: '" + mEngine + "' is neither cpu nor opencl");
        }
        HX::DevicePtr device;
        if (mEngine == "opencl" && !(device = HX::GetOpenCLDevice(0))) {
            throw std::runtime_error("there is no OpenCL device to grade on");
        }
        const Movie movie(plugin, mMovie);
        const std::unique_ptr<CGrading> look =
            mLookFile.empty() ? LoadCameraLook(movie, mMovie) : LoadLookFile(mLookFile);
        const std::vector<SvPixelFormat> offered = movie.GetPixelFormats();
        const bool offersFloat = std::ranges::find(offered, kGradedFormat) != offered.end();
        const FrameFormat format =
            movie.ChooseFrameFormat(offersFloat ? kGradedFormat : SvPixelFormat::Any);
        const FramePick pick = mPick.value_or(FramePick::All(movie.GetFrameCount()));
        const FileInfoRecord& info = movie.GetInfo();
        const double secondsPerFrame =
            info.timeScale > 0 ? double(info.sampleDuration) / info.timeScale : 0;

        FrameStream stream(movie, pick, format);
        const bool hasAlpha = info.alpha == AlphaCode::Straight;
        const auto writer = FrameWriter::Create({mOutput, mMovie, pick.GetCount(), hasAlpha});
        Progress progress("grade", pick.GetCount());
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        GradingPool pool(*look, threads, device);
        std::deque<std::pair<int32_t, std::future<TV::VideoFrameRef>>> pending;
        const auto writeFirst = [&] {
            auto [number, graded] = std::move(pending.front());
            pending.pop_front();
            writer->Write(number, graded.get());
            progress.Advance();
        };
        while (const auto frame = stream.Next()) {
            pending.emplace_back(frame->number,
                                 pool.Submit(frame->picture, frame->number * secondsPerFrame));
            if (pending.size() >= 2 * size_t(threads)) {
                writeFirst();
            }
        }
        while (!pending.empty()) {
            writeFirst();
        }
        writer->Finish();
    }

private:
    std::string mMovie;
    std::string mLookFile;
    std::string mEngine = "cpu";
    std::optional<FramePick> mPick;
    std::string mOutput;
};

} // namespace

std::unique_ptr<Command> MakeGradeCommand()
{
    return std::make_unique<GradeCommand>();
}

} // namespace Solvane
