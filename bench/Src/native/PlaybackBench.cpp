// Whole runs of the host over 1080p movies, beside ffmpeg making the same pixel layout, on all
// cores and on one thread, with the peak memory of each side.
//
// Every movie is made from 200 distinct frames under moving grain: repeated clean pictures would
// let the intra codecs spend few bits and flatter their decoders.
#include "bench/Src/native/GrainMovie.h"
#include "bench/support/Compare.h"

#include <cmath>
#include <fstream>

namespace {

using namespace Testing;

constexpr char kProRes[] = "-c:v prores -profile:v 3";
constexpr char kDNxHD[] = "-c:v dnxhd -b:v 185M -pix_fmt yuv422p";
constexpr char kXdcam[] = "-vf format=yuv422p,noise=alls=12:allf=t+u -c:v mpeg2video -tag:v xd5e "
                          "-g 12 -bf 2 -sc_threshold 1e9 -b:v 50M -maxrate 50M -bufsize 17M";

Bench::Times RacePlay(const GrainMovie& movie, bool synchronous, const std::string& layout)
{
    return Bench::Race([&] { Bench::Run(movie.PlayCommand(synchronous)); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, layout)); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kOneThread, layout)); });
}

/// One frame at a time, beside ffmpeg on one thread first.
Bench::Times RaceSteps(const GrainMovie& movie, const std::string& layout)
{
    return Bench::Race([&] { Bench::Run(movie.PlayCommand(true)); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kOneThread, layout)); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, layout)); });
}

} // namespace

COMPARISON2("Play 500 frames of 1080p ProRes 422 HQ", "ffmpeg, all cores", 1.0,
            "ffmpeg, one thread", 0)
{
    return RacePlay(GrainMovie(kProRes, 500), false, "-c:v v210");
}

COMPARISON2("Play 500 frames of 1080p DNxHD", "ffmpeg, all cores", 1.0, "ffmpeg, one thread", 0)
{
    return RacePlay(GrainMovie(kDNxHD, 500), false, "-pix_fmt uyvy422");
}

COMPARISON2("Step through 200 frames of 1080p ProRes 422 HQ", "ffmpeg, one thread", 0.85,
            "ffmpeg, all cores", 0)
{
    return RaceSteps(GrainMovie(kProRes, 200), "-c:v v210");
}

COMPARISON2("Step through 200 frames of 1080p DNxHD", "ffmpeg, one thread", 0.85,
            "ffmpeg, all cores", 0)
{
    return RaceSteps(GrainMovie(kDNxHD, 200), "-pix_fmt uyvy422");
}

COMPARISON("Play 400 frames of 1080p v210", "reading the file", 0.7)
{
    const GrainMovie movie("-c:v v210", 400);
    return Bench::Race([&] { Bench::Run(movie.PlayCommand()); },
                       [&] {
                           Bench::Run({"dd", "if=" + movie.Path(), "of=/dev/null", "bs=1M"});
                       });
}

// Long GOP, every frame encoded: 4:2:2 at 50 Mbit/s in GOPs of 12 with B frames. The
// longer movie shows whether memory grows with the length of play.
COMPARISON2("Play 200 frames of 1080p XDCAM 4:2:2 long GOP", "ffmpeg, all cores", 1.0,
            "ffmpeg, one thread", 1.2)
{
    return RacePlay(GrainMovie(kXdcam, 200), false, "-pix_fmt yuyv422");
}

COMPARISON2("Play 800 frames of 1080p XDCAM 4:2:2 long GOP", "ffmpeg, all cores", 1.0,
            "ffmpeg, one thread", 1.2)
{
    return RacePlay(GrainMovie(kXdcam, 800, 800), false, "-pix_fmt yuyv422");
}

/// A smooth 33-point cube in the movie's folder.
std::filesystem::path WriteGradingCube(const GrainMovie& movie)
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

std::vector<std::string> GradeCommand(const GrainMovie& movie, const std::filesystem::path& cube,
                                      const char* engine)
{
    return {BinFolder() / "solvane",
            "--no-fallback",
            "grade",
            movie.Path(),
            "--look",
            cube,
            "--engine",
            engine,
            "-o",
            "/dev/null"};
}

// The peer grades in 32-bit float, as we do.
COMPARISON2("Grade 200 frames of 1080p ProRes 422 HQ with a 33-point cube",
            "ffmpeg, float and lut3d, all cores", 1.3, "ffmpeg, float and lut3d, one thread", 0)
{
    const GrainMovie movie(kProRes, 200);
    const auto cube = WriteGradingCube(movie);
    const std::string filter =
        "-vf format=gbrpf32le,lut3d=file=" + cube.string() + ":interp=trilinear";
    return Bench::Race([&] { Bench::Run(GradeCommand(movie, cube, "cpu")); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, filter)); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kOneThread, filter)); });
}

// PoCL runs the kernels on the same processor as the CPU engine: at most twice its time.
COMPARISON("Grade 200 frames of 1080p ProRes 422 HQ with a 33-point cube through OpenCL",
           "the same through the CPU engine", 0.5)
{
    const GrainMovie movie(kProRes, 200);
    const auto cube = WriteGradingCube(movie);
    return Bench::Race([&] { Bench::Run(GradeCommand(movie, cube, "opencl")); },
                       [&] { Bench::Run(GradeCommand(movie, cube, "cpu")); });
}

COMPARISON2("Play 200 frames of 1080p H.264 with grain through the movie client",
            "ffmpeg, all cores", 1.0, "ffmpeg, one thread", 0)
{
    // Every frame encoded and different from the others, its grain too, with B frames and a key
    // frame every 60: the client's server reads on.
    const GrainMovie movie("-vf noise=alls=12:allf=t+u -c:v libx264 -preset veryfast -bf 2 -g 60 "
                           "-pix_fmt yuv420p",
                           200, 200);
    const std::string layout = "-pix_fmt yuv420p";
    return Bench::Race(
        [&] {
            Bench::Run({BinFolder() / "solvane", "frames", movie.Path(), "-o", "/dev/null"});
        },
        [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, layout)); },
        [&] { Bench::Run(FfmpegDecodes(movie.Path(), kOneThread, layout)); });
}

// Phones write full-range 4:2:0, which the client gives as BGRA converted by its own range; the
// peer converts to BGRA with the scaler's flags that the client uses.
COMPARISON2("Play 200 frames of 1080p full-range H.264 with grain through the movie client",
            "ffmpeg to BGRA, all cores", 1.0, "ffmpeg to BGRA, one thread", 0)
{
    const GrainMovie movie("-vf noise=alls=12:allf=t+u,format=yuvj420p -c:v libx264 -preset "
                           "veryfast -bf 2 -g 60 -pix_fmt yuvj420p",
                           200, 200);
    const std::string layout =
        "-sws_flags bicubic+accurate_rnd+full_chroma_int+full_chroma_inp -pix_fmt bgra";
    return Bench::Race(
        [&] {
            Bench::Run({BinFolder() / "solvane", "frames", movie.Path(), "-o", "/dev/null"});
        },
        [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, layout)); },
        [&] { Bench::Run(FfmpegDecodes(movie.Path(), kOneThread, layout)); });
}
