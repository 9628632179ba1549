// solvane grade MOVIE [--look FILE] [--engine cpu|opencl] [--pick LIST] -o OUT
//
// The frames come from the importer as they do for `frames`; each is graded by the engine with the
// movie's camera look or a look, LUT or CDL file. Every worker thread has an engine and a copy of
// the look of its own, since a render moves the look to the frame's time.
#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/cpu/engine/RenderGrading.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/kernels/ConverterKernels.h"
#include "engine/gpu/engine/RenderGrading.h"
#include "engine/look/grading/CGrading.h"
#include "host/driver/FrameStream.h"
#include "host/driver/ImportError.h"
#include "host/output/FrameWriter.h"
#include "host/output/Progress.h"
#include "host/output/UsageError.h"
#include "host/solvane/Commands.h"
#include "platform/core/AllocationFailures.h"
#include "platform/core/Bands.h"
#include "platform/frames/VideoFrames.h"
#include "platform/framework/PixelFormats.h"
#include "platform/stills/Stills.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <ranges>
#include <system_error>
#include <thread>

namespace Solvane {
namespace {

using Kestrine::CGrading;
using Kestrine::CUlComplexFrameBuffer;

/// The engine grades in 32-bit float, and the frames go out in the same format.
constexpr SvPixelFormat kGradedFormat = SvPixelFormat::BGRA_4444_32f;

/// A frame that memory ran short for, in the words of every other command.
constexpr const char* kNoMemory = "the memory for it cannot be had";

/// The float frames of the grading, whatever the number of processors: a 1080p float frame
/// takes 32 MiB, and memory, not the grading, is what more cores would exhaust. The workers are as
/// many as fit, on any machine, so that grading a movie takes the same memory on 4 cores as on 15.
constexpr size_t kGradingBudget = size_t{576} << 20;
/// Beside the frame that it grades, a worker holds the engine's result; the conversion goes
/// through scratch of a few rows only. The frame more that is counted keeps the workers at five
/// for 1080p: eight graded no faster, since the passes over float frames are then bound by the
/// memory's speed, and held 200 MiB more.
constexpr size_t kFramesPerWorker = 2;
/// Graded frames that may wait to be written beyond one for each worker, so that the workers go
/// on while the frame whose turn it is still grades. A second graded no faster, and held a float
/// frame more where the cores were many enough to fill it: the peak then followed the cores.
constexpr size_t kFramesAhead = 1;
/// Decoded frames that wait for a worker, so that reading goes on while all of them grade.
constexpr size_t kWaiting = 4;
/// Rows to a band of the exchange of red and blue, which runs over several threads: a frame's
/// exchange, bound by memory, is then not bound to one core's share of it.
constexpr int32_t kSwapBandRows = 64;
/// Requests for decoded frames that run ahead of the grading: a fixed number, as the decoding
/// keeps up with the workers, and one for each processor would let the peak follow the cores.
constexpr size_t kRequestsAhead = 8;

/// Each worker also holds its own copies of the look's tables, which for a large cube outweigh
/// its frames: the workers are as many as their frames and tables fit.
constexpr size_t kTableBytesForWorkers = size_t{1} << 30;
constexpr size_t kTableCopiesPerWorker = 2;
/// For small frames and tables: more would only wait for the reading.
constexpr size_t kMostWorkers = 16;
/// The keys and layers of each worker's copy of the look, which a look of thousands of keys makes
/// tens of MiB: copied one at a time and released at once by every worker, they took longer than
/// the grading. A look of a few keys stays far below it.
constexpr size_t kGradingBytesForWorkers = size_t{32} << 20;

struct SPoolSize
{
    unsigned workers;
    /// Graded frames that may be held at once, those that grade and those that wait to be
    /// written.
    size_t slots;
};

SPoolSize SizePool(const FrameFormat& format, const CGrading& look)
{
    const size_t frameBytes = size_t(format.width) * format.height * 4 * sizeof(float);
    // Each worker takes its frames and a slot; the slots ahead come on top.
    const size_t framesFit = frameBytes > 0 ? kGradingBudget / frameBytes : SIZE_MAX;
    const size_t workersFit =
        framesFit > kFramesAhead ? (framesFit - kFramesAhead) / (kFramesPerWorker + 1) : 0;
    size_t tableBytes = 0;
    for (const Kestrine::CUl3DLUT* lut : look.GetLuts()) {
        for (const Kestrine::CUl3DLUT* table = lut; table; table = table->GetSubLut()) {
            tableBytes += table->GetTableSize();
        }
    }
    const size_t tablesFit =
        kTableBytesForWorkers / std::max<size_t>(1, kTableCopiesPerWorker * tableBytes);
    const size_t gradingsFit =
        kGradingBytesForWorkers / std::max<size_t>(1, look.mGrading->GetMemorySize());
    const auto workers = unsigned(
        std::clamp<size_t>(std::min({workersFit, tablesFit, gradingsFit}), 1, kMostWorkers));
    return {workers, workers + kFramesAhead};
}

/// Room for a look with a baked cube of 129 points to an edge, and for a collection of thousands
/// of colour corrections. A LUT file may be as large as the engine reads.
constexpr uintmax_t kMaxLookFileSize = 64 << 20;
constexpr uintmax_t kMaxCdlFileSize = 16 << 20;

/// Closes the file that it holds.
struct SDescriptor
{
    explicit SDescriptor(int descriptor) : value(descriptor) {}
    SDescriptor(const SDescriptor&) = delete;
    SDescriptor& operator=(const SDescriptor&) = delete;
    ~SDescriptor()
    {
        if (value >= 0) {
            ::close(value);
        }
    }
    int value;
};

/// Refuses what no look, LUT or colour decision list can be before reading it: a folder, a device
/// or a pipe (which could block or never end), and a file larger than its kind can be: `maxSize`.
/// The file is examined once it is open, so that what is examined is what is read; the open does
/// not wait for the other end of a pipe.
std::string ReadLookBytes(const std::string& path, uintmax_t maxSize)
{
    const auto refuse = [&](std::string_view cause) {
        return std::runtime_error(fmt::format("{}: {}", path, cause));
    };
    const auto refuseForError = [&] {
        return refuse(errno == ENOENT ? "cannot be read: there is no such file"
                                      : fmt::format("cannot be read: {}", std::strerror(errno)));
    };
    const SDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat facts
    {};
    if (file.value < 0 || ::fstat(file.value, &facts) != 0) {
        throw refuseForError();
    }
    if (S_ISDIR(facts.st_mode)) {
        throw refuse("is a folder, not a look, LUT or colour decision list");
    }
    if (!S_ISREG(facts.st_mode)) {
        throw refuse("is not a regular file but a device, pipe or socket");
    }
    const auto size = static_cast<uintmax_t>(facts.st_size);
    if (size > maxSize) {
        throw refuse(fmt::format("holds {} bytes, more than its kind of file can ({} MiB)", size,
                                 maxSize >> 20));
    }
    if (size == 0) {
        throw refuse("is empty");
    }
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t read = ::read(file.value, bytes.data() + done, bytes.size() - done);
        if (read == 0) {
            break;
        }
        if (read < 0 && errno != EINTR) {
            throw refuseForError();
        }
        done += read > 0 ? size_t(read) : 0;
    }
    bytes.resize(done);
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
        // importer hands it over, and the look file of layers and a baked table.
        look = CGrading::ReadLookOfEitherKind(bytes, CUlString(path), &why);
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

/// What stops the engine from rendering a look, by the code and the detail that it leaves.
std::string ExplainRenderError(uint32_t error, uint32_t detail)
{
    // The engine renders a checkerboard for a layer whose LUT it cannot have, and reports only
    // that detail: the LUT may be missing, or its file may be there and not read.
    if (error == IUlCompositingEngine::kRenderOK && detail != 0)
        return fmt::format("the look names a LUT that it does not carry and that no LUT file "
                           "provides, or whose file cannot be read (engine error detail {})",
                           detail);
    const char* cause = "the engine cannot render the look";
    if (error == IUlCompositingEngine::kTemplateMissing)
        cause = "the look names a shader that no shader template provides";
    else if (error == IUlCompositingEngine::kLutNotLoadable)
        cause = "a calibration LUT that the look names cannot be loaded";
    return fmt::format("{} (engine error {})", cause, error);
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
    std::string why;
    if (settings) {
        look = CGrading::ReadLookXml(settings->Data(), &why);
    }
    if (!look) {
        // The importer answered Ok: with nothing, or with a look that the engine does not read.
        throw ImportError(path,
                          settings ? fmt::format("cannot read the camera look: the engine does not "
                                                 "read the look that the importer gave ({}); give "
                                                 "one with --look",
                                                 why)
                                   : "cannot read the camera look: the movie carries none that "
                                     "can be used; give one with --look",
                          answer);
    }
    return look;
}

/// Each worker grades with a copy of the look and its tables, and its engine makes a texture of
/// each: a cube of 256 points takes 256 MiB, which one copy to each of 16 cores would make 8 GiB.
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

    /// The picture is graded from a frame of its own: the frame that the decoded one was converted
    /// into, red first, or a red-first copy when the decoder gave float frames, which its cache may
    /// still hold. The result goes into a frame blue first, which the engine writes itself where
    /// it can.
    TV::VideoFrameRef Grade(const TV::VideoFrameRef& decoded, double time)
    {
        constexpr zelmediatypes::PixelFormat wanted = TV::SDKToBEPixelFormat(kGradedFormat);
        const SvRect bounds = decoded->GetBounds();
        const auto makeFrame = [&] {
            TV::VideoFrameRef frame;
            if (KVL::Failed(QB::CreateVideoFrame(wanted, bounds.Width(), bounds.Height(),
                                                 decoded->GetPixelAspectRatio(), frame))) {
                throw std::runtime_error("the memory for a 32-bit float frame cannot be had");
            }
            return frame;
        };
        TV::VideoFrameRef redFirst;
        if (decoded->GetPixelFormat() != wanted) {
            // Converted red first, in the engine's order, with no pass of its own for that.
            KVL::Status why = KVL::kOk;
            redFirst = QB::ConvertToRedFirstFloat(decoded, &why);
            if (!redFirst) {
                throw std::runtime_error(why == KVL::kOutOfMemory
                                             ? "the memory for a 32-bit float frame cannot be had"
                                             : "the frame does not convert to 32-bit float BGRA");
            }
        } else {
            redFirst = makeFrame();
            SwapRows(decoded, redFirst);
        }
        // The device engine has read the whole source before it writes, so its result may go over
        // the source's pixels. The CPU engine reads rows while it writes others: a frame apart
        // is made only for a look that it writes there, and the result of any other is exchanged
        // over the source's frame after the render, with no frame more than the engine's own.
        const std::unique_ptr<CUlComplexFrameBuffer> source =
            LendToEngine(redFirst, ChannelOrder::RGB);
        const bool apart =
            !mDeviceEngine && Kestrine::WritesIntoOutput(
                                  mEngine, {.look = mLook,
                                            .time = time,
                                            .frame = *source,
                                            .output = *LendToEngine(redFirst, ChannelOrder::BGR),
                                            .writeIntoOutput = true});
        TV::VideoFrameRef graded = apart ? makeFrame() : redFirst;
        const bool written = apart || mDeviceEngine;
        const std::unique_ptr<CUlComplexFrameBuffer> output =
            LendToEngine(graded, written ? ChannelOrder::BGR : ChannelOrder::RGB);
        {
            const Kestrine::SGradingRender render{.look = mLook,
                                                  .time = time,
                                                  .frame = *source,
                                                  .output = *output,
                                                  .writeIntoOutput = written};
            // What the rendering thread could not allocate tells a render short of memory from
            // one that failed otherwise: the engines' own codes name only the step that failed.
            const vodurav::utility::AllocationWatch memory;
            if (mDeviceEngine && !Kestrine::RenderGrading(*mDeviceEngine, render)) {
                throw std::runtime_error(
                    memory.SawFailure() ? kNoMemory : "the OpenCL engine cannot render the look");
            }
            if (!mDeviceEngine && !Kestrine::RenderGrading(mEngine, render)) {
                if (memory.SawFailure()) {
                    throw std::runtime_error(kNoMemory);
                }
                throw std::runtime_error(
                    ExplainRenderError(mEngine.GetLastError(), mEngine.GetLastErrorDetail()));
            }
        }
        CopyOut(*output, graded);
        return graded;
    }

private:
    /// Blue first into red first, or back: from one host frame into another of the same size and
    /// format, or into itself.
    static void SwapRows(const TV::VideoFrameRef& from, const TV::VideoFrameRef& to)
    {
        const uint8_t* fromBytes = QB::GetFrameBytes(from).data();
        uint8_t* toBytes = QB::GetFrameBytes(to).data();
        const auto fromStride = size_t(from.Query<TV::IPixelLayout>()->GetLineStride());
        const auto toStride = size_t(to.Query<TV::IPixelLayout>()->GetLineStride());
        const SvRect bounds = to->GetBounds();
        vodurav::threads::ForEachBand(
            bounds.Height(), kSwapBandRows, [&](int32_t first, int32_t end) {
                for (int32_t y = first; y < end; ++y) {
                    SwapRedAndBlue(reinterpret_cast<const float*>(fromBytes + y * fromStride),
                                   reinterpret_cast<float*>(toBytes + y * toStride),
                                   size_t(bounds.Width()));
                }
            });
    }

    /// A host frame of float pixels in that order, as the engine's frame: the engine reads and
    /// writes them where they lie.
    static std::unique_ptr<CUlComplexFrameBuffer> LendToEngine(const TV::VideoFrameRef& host,
                                                               ChannelOrder order)
    {
        const std::span<uint8_t> bytes = QB::GetFrameBytes(host);
        const auto stride = uint32_t(host.Query<TV::IPixelLayout>()->GetLineStride());
        const SvRect bounds = host->GetBounds();
        const Kestrine::SFrameBufferFormat format(PixelType::RGBA, SamplePrecision::Float32, order,
                                                  false, !host->GetPixelFormat().IsBottomUp(), 0,
                                                  stride);
        const auto borrowed =
            Kestrine::MakeSharedRef<Kestrine::CUlSharedBuffer>(bytes.data(), bytes.size(), 0);
        return std::make_unique<CUlComplexFrameBuffer>(borrowed.Get(), uint32_t(bounds.Width()),
                                                       uint32_t(bounds.Height()), format);
    }

    /// Into a host frame, whose rows are blue first and may run from the bottom up, from the
    /// engine's, read by picture row. The rows that the engine wrote in the host's place and
    /// order are left as they are; the others may be the same pixels in another order.
    static void CopyOut(const CUlComplexFrameBuffer& frame, const TV::VideoFrameRef& host)
    {
        uint8_t* hostBytes = QB::GetFrameBytes(host).data();
        const auto hostStride = size_t(host.Query<TV::IPixelLayout>()->GetLineStride());
        const bool bottomUp = host->GetPixelFormat().IsBottomUp();
        const uint32_t width = frame.GetWidth(), height = frame.GetHeight();
        const Kestrine::SFrameBufferFormat& format = frame.GetFormat();
        // The engine's rows, indexed by picture row, in place when they hold what the host wants.
        const bool floats = format.type == PixelType::RGBA &&
                            format.precision == SamplePrecision::Float32 && !format.bigEndian;
        const bool direct = floats && format.channelOrder == ChannelOrder::RGB;
        const bool blueFirst = floats && format.channelOrder == ChannelOrder::BGR;
        const auto hostRowAt = [&](uint32_t y) {
            return hostBytes + (bottomUp ? height - 1 - y : y) * hostStride;
        };
        if (blueFirst && std::ranges::all_of(std::views::iota(0u, height), [&](uint32_t y) {
                return frame.GetConstRows()[y] == hostRowAt(y);
            })) {
            return;
        }
        vodurav::threads::ForEachBand(
            int32_t(height), kSwapBandRows, [&](int32_t first, int32_t end) {
                std::vector<float> rgba(direct ? 0 : size_t(width) * 4);
                for (auto y = uint32_t(first); y < uint32_t(end); ++y) {
                    const float* engineRow = rgba.data();
                    if (direct)
                        engineRow = reinterpret_cast<const float*>(frame.GetConstRows()[y]);
                    else
                        frame.ReadPixels(y, 0, width, rgba.data());
                    SwapRedAndBlue(engineRow, reinterpret_cast<float*>(hostRowAt(y)), width);
                }
            });
    }

    /// `from` may be `to`.
    static void SwapRedAndBlue(const float* from, float* to, size_t pixels)
    {
        Kestrine::ConverterKernels().SwapRedBlueF32(to, from, uint32_t(pixels));
    }

    CGrading mLook;
    Kestrine::CUlCPUCompositingEngine mEngine;
    std::unique_ptr<Kestrine::DIvOROreveredevoDiduzi> mDeviceEngine;
};

/// Worker threads, each with a grader, taking frames in the order they are given. A graded frame
/// holds its slot until it is written, so that the frames that wait for an earlier one to go out
/// stay within `slots` however slow the reading or the writing.
class GradingPool
{
public:
    GradingPool(const CGrading& look, unsigned threads, size_t slots, const HX::DevicePtr& device)
        : mFreeSlots(slots)
    {
        try {
            for (unsigned i = 0; i < threads; ++i) {
                mWorkers.emplace_back([this, &look, device] { Work(look, device); });
            }
        } catch (...) {
            // Short of memory or threads: the workers already started must end before their
            // handles go, or the process is ended.
            Stop();
            throw;
        }
    }

    ~GradingPool() { Stop(); }

    std::future<TV::VideoFrameRef> Submit(TV::VideoFrameRef frame, double time)
    {
        Task task(
            [frame = std::move(frame), time](Grader* grader, const std::exception_ptr& failure) {
                if (!grader) {
                    std::rethrow_exception(failure);
                }
                return grader->Grade(frame, time);
            });
        auto result = task.get_future();
        {
            const std::lock_guard lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_one();
        return result;
    }

    /// A graded frame went out.
    void Written()
    {
        {
            const std::lock_guard lock(mMutex);
            ++mFreeSlots;
        }
        mWake.notify_one();
    }

private:
    using Task = std::packaged_task<TV::VideoFrameRef(Grader*, const std::exception_ptr&)>;

    void Stop()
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

    void Work(const CGrading& look, const HX::DevicePtr& device)
    {
        std::optional<Grader> grader;
        std::exception_ptr failure;
        try {
            // Copying a look reads it; one copy at a time.
            const std::lock_guard lock(mMutex);
            grader.emplace(look, device);
        } catch (...) {
            // A worker that has no grader fails the frames that it takes, so that the failure
            // reaches the command instead of ending the process.
            failure = std::current_exception();
        }
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mMutex);
                mWake.wait(lock,
                           [this] { return mStopping || (!mTasks.empty() && mFreeSlots > 0); });
                // Every frame was written before a normal end; after a failure nobody waits.
                if (mStopping) {
                    return;
                }
                task = std::move(mTasks.front());
                mTasks.pop_front();
                --mFreeSlots;
            }
            task(grader ? &*grader : nullptr, failure);
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Task> mTasks;
    size_t mFreeSlots;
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
        const vodurav::utility::AllocationWatch memory;
        if (mEngine == "opencl" && !(device = HX::GetOpenCLDevice(0)) && memory.SawFailure()) {
            throw std::runtime_error(fmt::format(
                "{}: cannot grade: the memory for the OpenCL device cannot be had", mMovie));
        }
        if (mEngine == "opencl" && !device) {
            throw std::runtime_error(
                fmt::format("{}: cannot grade: there is no OpenCL device; install a driver for "
                            "one (PoCL is enough), or grade with --engine cpu",
                            mMovie));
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

        FrameStream stream(movie, pick, format, {.requestsAhead = kRequestsAhead});
        const bool hasAlpha = info.alpha == AlphaCode::Straight;
        const auto writer = FrameWriter::Create({mOutput, mMovie, pick.GetCount(), hasAlpha});
        Progress progress("grade", pick.GetCount());
        const SPoolSize size = SizePool(format, *look);
        const unsigned threads = size.workers;
        const std::unique_ptr<GradingPool> pool = StartGradingPool(*look, size, device);
        std::deque<std::pair<int32_t, std::future<TV::VideoFrameRef>>> pending;
        // A grader's failure tells the cause alone; the line gets the movie, the frame and the
        // look.
        const std::string lookName = mLookFile.empty() ? std::string("its camera look") : mLookFile;
        const auto takeGraded = [&](int32_t number, std::future<TV::VideoFrameRef>& graded) {
            const auto fail = [&](std::string_view cause) {
                return std::runtime_error(fmt::format("{}: cannot grade frame {} with {}: {}",
                                                      mMovie, number, lookName, cause));
            };
            try {
                return graded.get();
            } catch (const std::bad_alloc&) {
                throw fail(kNoMemory);
            } catch (const std::runtime_error& error) {
                throw fail(error.what());
            }
        };
        const auto writeFirst = [&] {
            auto [number, graded] = std::move(pending.front());
            pending.pop_front();
            writer->Write(number, takeGraded(number, graded));
            pool->Written();
            progress.Advance();
        };
        while (const auto frame = stream.Next()) {
            pending.emplace_back(frame->number,
                                 pool->Submit(frame->picture, frame->number * secondsPerFrame));
            // A graded frame goes out as soon as its turn comes, and gives its memory back.
            while (!pending.empty() && (pending.size() >= threads + kWaiting ||
                                        pending.front().second.wait_for(std::chrono::seconds(0)) ==
                                            std::future_status::ready)) {
                writeFirst();
            }
        }
        while (!pending.empty()) {
            writeFirst();
        }
        writer->Finish();
    }

private:
    std::unique_ptr<GradingPool> StartGradingPool(const CGrading& look, const SPoolSize& size,
                                                  const HX::DevicePtr& device) const
    {
        try {
            return std::make_unique<GradingPool>(look, size.workers, size.slots, device);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {}
        // A thread that cannot start is short of memory for its stack.
        throw std::runtime_error(fmt::format(
            "{}: cannot grade: the memory for the grading threads cannot be had", mMovie));
    }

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
