// Whole runs of the host over 1080p movies, beside ffmpeg making the same pixel layout.
#include "bench/support/Compare.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <fstream>

namespace {

using namespace Testing;

constexpr char kProRes[] = "-c:v prores -profile:v 3";
constexpr char kDNxHD[] = "-c:v dnxhd -b:v 185M -pix_fmt yuv422p";

/// Five frames, repeated without encoding them again.
class LongMovie
{
public:
    LongMovie(const char* encoding, int frames)
    {
        constexpr int kDifferentFrames = 5;
        const auto clip = MakeMovie(mFolder / "clip.mov", {1920, 1080, kDifferentFrames}, encoding);
        Ffmpeg({"-stream_loop", std::to_string(frames / kDifferentFrames - 1), "-i", clip},
               "-c copy", {Path()});
    }

    std::string Path() const { return mFolder / "long.mov"; }
    std::filesystem::path Folder() const { return mFolder / ""; }

    std::vector<std::string> PlayCommand() const
    {
        return {BinFolder() / "solvane", "--no-fallback", "frames", Path(), "-o", "/dev/null"};
    }

private:
    ScratchFolder mFolder;
};

Bench::Times RaceOnAllCores(const char* encoding, const std::string& layout)
{
    const LongMovie movie(encoding, 500);
    return Bench::Race([&] { ToolOutput(movie.PlayCommand()); },
                       [&] {
                           Ffmpeg({"-i", movie.Path()}, layout + " -f null", {"-"});
                       });
}

Bench::Times RaceOnOneThread(const char* encoding, const std::string& layout)
{
    const LongMovie movie(encoding, 200);
    std::vector<std::string> command = movie.PlayCommand();
    command.push_back("--sync");
    return Bench::Race([&] { ToolOutput(command); },
                       [&] {
                           Ffmpeg({"-threads", "1", "-i", movie.Path()},
                                  "-threads 1 -filter_threads 1 " + layout + " -f null", {"-"});
                       });
}

} // namespace

COMPARISON("Play 500 frames of 1080p ProRes 422 HQ", "ffmpeg, all cores", 1.0)
{
    return RaceOnAllCores(kProRes, "-c:v v210");
}

COMPARISON("Play 500 frames of 1080p DNxHD", "ffmpeg, all cores", 1.0)
{
    return RaceOnAllCores(kDNxHD, "-pix_fmt uyvy422");
}

COMPARISON("Step through 200 frames of 1080p ProRes 422 HQ", "ffmpeg, one thread", 0.85)
{
    return RaceOnOneThread(kProRes, "-c:v v210");
}

COMPARISON("Step through 200 frames of 1080p DNxHD", "ffmpeg, one thread", 0.85)
{
    return RaceOnOneThread(kDNxHD, "-pix_fmt uyvy422");
}

COMPARISON("Play 400 frames of 1080p v210", "reading the file", 0.7)
{
    const LongMovie movie("-c:v v210", 400);
    return Bench::Race([&] { ToolOutput(movie.PlayCommand()); },
                       [&] {
                           ToolOutput({"dd", "if=" + movie.Path(), "of=/dev/null", "bs=1M"});
                       });
}

/// A smooth 33-point cube in the movie's folder.
std::filesystem::path WriteGradingCube(const LongMovie& movie)
{
    const auto cube = movie.Folder() / "look.cube";
    std::ofstream out(cube);
    out << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                out << std::min(1.0, 0.7 * r * r / 1024.0 + 0.2 * g / 32.0 + 0.05) << ' '
                    << 0.9 * g / 32.0 - 0.1 * b / 32.0 + 0.1 << ' '
                    << std::min(1.0, 0.8 * std::sqrt(b / 32.0) + 0.1 * r / 32.0) << '\n';
    return cube;
}

void Grade(const LongMovie& movie, const std::filesystem::path& cube, const char* engine)
{
    ToolOutput({BinFolder() / "solvane", "--no-fallback", "grade", movie.Path(), "--look", cube,
                "--engine", engine, "-o", "/dev/null"});
}

COMPARISON("Grade 200 frames of 1080p ProRes 422 HQ with a 33-point cube",
           "ffmpeg and lut3d, all cores", 1.0)
{
    const LongMovie movie(kProRes, 200);
    const auto cube = WriteGradingCube(movie);
    return Bench::Race([&] { Grade(movie, cube, "cpu"); },
                       [&] {
                           Ffmpeg({"-i", movie.Path()},
                                  "-vf lut3d=file=" + cube.string() + ":interp=trilinear -f null",
                                  {"-"});
                       });
}

// Only shown: PoCL runs the kernels on the same processor as the CPU engine.
COMPARISON("Grade 200 frames of 1080p ProRes 422 HQ with a 33-point cube through OpenCL",
           "the same through the CPU engine", 0)
{
    const LongMovie movie(kProRes, 200);
    const auto cube = WriteGradingCube(movie);
    return Bench::Race([&] { Grade(movie, cube, "opencl"); }, [&] { Grade(movie, cube, "cpu"); });
}

COMPARISON("Play 200 frames of 1080p H.264 with grain through the movie client",
           "ffmpeg, all cores", 1.0)
{
    // Every frame encoded and different from the others, its grain too, with B frames and a key
    // frame every 60: the client's server reads on.
    const ScratchFolder folder;
    const std::string path = MakeMovie(
        folder / "h264.mov", {1920, 1080, 200},
        "-vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -bf 2 -g 60 -pix_fmt yuv420p");
    return Bench::Race(
        [&] {
            ToolOutput({BinFolder() / "solvane", "frames", path, "-o", "/dev/null"});
        },
        [&] {
            Ffmpeg({"-i", path}, "-pix_fmt yuv420p -f null", {"-"});
        });
}
