// Conversions of whole pictures between layouts, beside ffmpeg's scaler making the same layout.
#include "bench/support/Compare.h"
#include "platform/pixels/Pixwell.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Testing;

/// The resident memory that the process has reached since the peak was last reset, in MiB.
double ResidentPeak()
{
    // The line gives kibibytes after its six-character label: 204800 becomes 200 MiB. The result
    // is 0 where the system has no such file.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

void ResetResidentPeak()
{
    // On Linux, writing 5 here lowers the recorded peak to the current resident size. The
    // temporary stream closes at the end of the statement, so the reset is done before the job
    // starts.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

COMPARISON("Convert 200 1080p 4:2:0 frames with grain from BT.709 to BT.601", "ffmpeg's scaler", 0)
{
    constexpr int kWidth = 1920, kHeight = 1080, kFrames = 200;
    // A 4:2:0 frame has a full plane and two quarter planes, 1.5 bytes a pixel: 3,110,400 bytes
    // here.
    constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;
    const ScratchFolder folder;
    const auto raw = folder / "frames.yuv";
    // Distinct pictures, each with grain of its own, which the scaler's tables cannot make cheap.
    Ffmpeg({"-f", "lavfi", "-i",
            fmt::format("testsrc2=s={}x{}:r=25,noise=alls=24:allf=t+u", kWidth, kHeight)},
           fmt::format("-frames:v {} -pix_fmt yuv420p -f rawvideo", kFrames), {raw.string()});
    std::vector<char> from(kFrameBytes), into(kFrameBytes);
    const auto ours = [&] {
        // Opened anew each round, so reading starts at the first frame again. Like ffmpeg, our
        // side reads the pictures from the file while timed.
        std::ifstream frames(raw, std::ios::binary);
        for (int frame = 0; frame < kFrames; ++frame) {
            if (!frames.read(from.data(), std::streamsize(kFrameBytes)) ||
                !PW_ConvertInBands(from.data(), kWidth, kPWFormat_YUV420_Frame_8u | kPW709,
                                   into.data(), kWidth, kPWFormat_YUV420_Frame_8u, kWidth, kHeight))
                throw std::runtime_error("a frame failed");
        }
    };
    // Race only sees the memory of programs started through Bench::Run, while our side works in
    // this process. Its peak is therefore taken by hand, and put into the result after the race.
    // It covers the whole process, and the last round's value stands.
    double oursPeak = 0;
    Bench::Times times = Bench::Race(
        [&] {
            ResetResidentPeak();
            ours();
            oursPeak = ResidentPeak();
        },
        [&] {
            Bench::Run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                        fmt::format("{}x{}", kWidth, kHeight), "-i", raw.string(), "-vf",
                        "scale=in_color_matrix=bt709:out_color_matrix=bt601:flags=bicubic,"
                        "format=yuv420p",
                        "-f", "null", "-"});
        });
    times.oursPeak = oursPeak;
    return times;
}
