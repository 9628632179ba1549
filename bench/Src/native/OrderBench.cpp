// Frames asked for out of order beside the same frames in order, through the movie client, and
// large intra frames beside ffmpeg on all cores. Each side is a whole run of the host, with its
// peak memory; in-order play is the peer, so that the ratio is what the order costs.
#include "bench/Src/native/GrainMovie.h"
#include "bench/support/Compare.h"

#include <numeric>
#include <random>

namespace {

using namespace Testing;

/// The frames as a pick list.
std::string PickOf(const std::vector<int>& frames)
{
    std::string pick;
    for (const int frame : frames)
        pick += (pick.empty() ? "" : ",") + std::to_string(frame);
    return pick;
}

/// `count` of the first `of` frames, in an order that is the same for every run.
std::vector<int> Shuffled(int count, int of)
{
    std::vector<int> frames(size_t(of), 0);
    std::iota(frames.begin(), frames.end(), 0);
    std::mt19937 random(20261230);
    std::ranges::shuffle(frames, random);
    frames.resize(size_t(count));
    return frames;
}

std::vector<int> Sorted(std::vector<int> frames)
{
    std::ranges::sort(frames);
    return frames;
}

std::vector<int> Reversed(std::vector<int> frames)
{
    std::ranges::reverse(frames);
    return frames;
}

std::vector<int> Run(int first, int count)
{
    std::vector<int> frames(size_t(count), 0);
    std::iota(frames.begin(), frames.end(), first);
    return frames;
}

Bench::Times RaceOrders(const GrainMovie& movie, const std::vector<int>& order,
                        const std::vector<int>& inOrder)
{
    return Bench::Race([&] { Bench::Run(movie.PickCommand(PickOf(order))); },
                       [&] { Bench::Run(movie.PickCommand(PickOf(inOrder))); });
}

/// x264 with grain, in GOPs of exactly `gop` frames.
std::string H264(int gop, const std::string& more = "")
{
    return "-vf noise=alls=12:allf=t+u -c:v libx264 -preset veryfast -pix_fmt yuv420p " + more +
           " -x264-params keyint=" + std::to_string(gop) + ":min-keyint=" + std::to_string(gop) +
           ":scenecut=0";
}

const GrainMovie& Jpeg2000Movie()
{
    static const GrainMovie movie("-c:v jpeg2000 -pix_fmt yuv420p", 200, 200, 1280, 720);
    return movie;
}

} // namespace

COMPARISON("Play 150 of 200 frames of all-intra 720p H.264 shuffled through the movie client",
           "the same 150 in order", 0.8)
{
    const GrainMovie movie(H264(1), 200, 200, 1280, 720);
    const std::vector<int> order = Shuffled(150, 200);
    return RaceOrders(movie, order, Sorted(order));
}

COMPARISON("Step back from frame 129 to 100 of 720p H.264, a GOP of 100 with B frames, through "
           "the movie client",
           "frames 100 up to 129", 0.5)
{
    const GrainMovie movie(H264(100, "-bf 2"), 200, 200, 1280, 720);
    return RaceOrders(movie, Reversed(Run(100, 30)), Run(100, 30));
}

COMPARISON("Play 150 of 200 frames of 1080p H.264 in GOPs of 50 shuffled through the movie client",
           "the same 150 in order", 0.33)
{
    const GrainMovie movie(H264(50, "-bf 2"), 200);
    const std::vector<int> order = Shuffled(150, 200);
    return RaceOrders(movie, order, Sorted(order));
}

COMPARISON("Play 40 frames of 4K HEVC backwards through the movie client", "the same in order",
           0.33)
{
    const GrainMovie movie("-vf noise=alls=12:allf=t+u -c:v libx265 -preset ultrafast -tag:v hvc1 "
                           "-pix_fmt yuv420p -x265-params log-level=error",
                           40, 40, 3840, 2160);
    return RaceOrders(movie, Reversed(Run(0, 40)), Run(0, 40));
}

COMPARISON("Play 200 frames of 720p JPEG 2000 backwards through the movie client", "in order", 0.8)
{
    return RaceOrders(Jpeg2000Movie(), Reversed(Run(0, 200)), Run(0, 200));
}

COMPARISON("Play 200 frames of 720p JPEG 2000 shuffled through the movie client", "in order", 0.8)
{
    return RaceOrders(Jpeg2000Movie(), Shuffled(200, 200), Run(0, 200));
}

COMPARISON("Play 100 frames of UHD ProRes 422 HQ", "ffmpeg to v210, all cores", 1.1)
{
    const GrainMovie movie("-c:v prores -profile:v 3", 100, 100, 3840, 2160);
    return Bench::Race([&] { Bench::Run(movie.PlayCommand()); },
                       [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, "-c:v v210")); });
}

COMPARISON("Play 200 frames of 1080p ProRes 4444 in float", "ffmpeg to gbrapf32le, all cores", 1.1)
{
    const GrainMovie movie("-vf format=yuv444p10le,noise=alls=12:allf=t+u -c:v prores -profile:v 4",
                           200);
    return Bench::Race(
        [&] { Bench::Run(movie.PlayCommand()); },
        [&] { Bench::Run(FfmpegDecodes(movie.Path(), kAllCores, "-pix_fmt gbrapf32le")); });
}
