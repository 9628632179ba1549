// Long-GOP play through the plug-in: 200 distinct 1080p frames of XDCAM 4:2:2 at 50 Mbit/s, in
// open GOPs of 12 with two B frames.
#include "bench/support/Compare.h"
#include "host/driver/FrameStream.h"
#include "host/suites/FrameCache.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using namespace Solvane;
using namespace Testing;

constexpr int kFrames = 200;
constexpr int kGopLength = 12;
constexpr int kShuffledFrames = 150;

const std::filesystem::path& MoviePath()
{
    // The grain changes from frame to frame, so that every picture costs what a camera's does
    // and the encoder spends its bits on pictures, and not on stuffing.
    static const auto path = MakeMovie(ProcessScratch() / "long-gop.mov", {1920, 1080, kFrames},
                                       "-vf format=yuv422p,noise=alls=6:allf=t -c:v mpeg2video "
                                       "-vtag xd5e -g 12 -bf 2 -sc_threshold 1e9 "
                                       "-b:v 50M -maxrate 50M -bufsize 17M");
    return path;
}

void Play(const Movie& movie, const FramePick& pick, bool synchronous)
{
    FrameCache::Instance().Clear();
    FrameStream stream(movie, pick, movie.ChooseFrameFormat(), {synchronous});
    while (stream.Next()) {}
}

void PlayInFfmpeg(bool oneThread)
{
    const std::vector<std::string> threads = {"-threads", oneThread ? "1" : "0"};
    std::vector<std::string> input = threads;
    input.insert(input.end(), {"-i", MoviePath()});
    Ffmpeg(input,
           oneThread ? "-threads 1 -filter_threads 1 -pix_fmt yuyv422 -f null"
                     : "-pix_fmt yuyv422 -f null",
           {"-"});
}

Bench::Times RaceLinearPlay(bool synchronous, bool peerOnOneThread)
{
    const Plugin plugin;
    const Movie movie(plugin, MoviePath());
    return Bench::Race([&] { Play(movie, FramePick::All(kFrames), synchronous); },
                       [&] { PlayInFfmpeg(peerOnOneThread); });
}

/// The same frames, in order and shuffled; fixed seed.
std::pair<std::vector<int32_t>, std::vector<int32_t>> ChooseFrames()
{
    std::vector<int32_t> all(kFrames);
    std::iota(all.begin(), all.end(), 0);
    std::mt19937 random(23);
    std::ranges::shuffle(all, random);
    std::vector<int32_t> shuffled(all.begin(), all.begin() + kShuffledFrames);
    std::vector<int32_t> ordered = shuffled;
    std::ranges::sort(ordered);
    return {ordered, shuffled};
}

} // namespace

COMPARISON("Play 1080p XDCAM long-GOP 4:2:2", "ffmpeg, all cores", 1.0)
{
    return RaceLinearPlay(false, false);
}

COMPARISON("Play 1080p XDCAM long-GOP 4:2:2 against one thread", "ffmpeg, one thread", 1.2)
{
    return RaceLinearPlay(false, true);
}

COMPARISON("Play 1080p XDCAM long-GOP 4:2:2, --sync", "ffmpeg, one thread", 0.6)
{
    return RaceLinearPlay(true, true);
}

COMPARISON("Play 150 frames of 1080p XDCAM long-GOP shuffled", "the same 150 in order", 1 / 1.5)
{
    const auto [ordered, shuffled] = ChooseFrames();
    const Plugin plugin;
    const Movie movie(plugin, MoviePath());
    return Bench::Race([&] { Play(movie, FramePick(shuffled), false); },
                       [&] { Play(movie, FramePick(ordered), false); });
}

COMPARISON("A cold long-GOP frame from each GOP", "ffmpeg decoding those GOPs, one thread", 1.0)
{
    // Backwards and at every place in a GOP, so that no request finds another's anchors.
    std::vector<int32_t> frames;
    for (int32_t gop = kFrames / kGopLength - 1; gop >= 0; --gop)
        frames.push_back(gop * kGopLength + gop * 7 % kGopLength);
    const Plugin plugin;
    const Movie movie(plugin, MoviePath());
    const auto fetchEach = [&] {
        for (const int32_t& frame : frames)
            Play(movie, FramePick({&frame, 1}), true);
    };
    return Bench::Race(fetchEach, [] { PlayInFfmpeg(true); });
}
