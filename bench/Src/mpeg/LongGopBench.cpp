// Long-GOP play through the plug-in: 1080p 4:2:2 at 50 Mbit/s, in GOPs of 15.
#include "bench/support/Compare.h"
#include "host/driver/FrameStream.h"
#include "host/suites/FrameCache.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

namespace {

using namespace Solvane;
using namespace Testing;

constexpr int kFrames = 300;
constexpr int kGopLength = 15;

const std::filesystem::path& MoviePath()
{
    // The grain makes the encoder spend its bits on pictures, and not on stuffing.
    static const auto path = MakeMovie(ProcessScratch() / "long-gop.mov", {1920, 1080, kFrames},
                                       "-vf format=yuv422p,noise=alls=6:allf=t -c:v mpeg2video "
                                       "-vtag xd5e -g 15 -bf 2 -sc_threshold 1e9 "
                                       "-b:v 50M -maxrate 50M -bufsize 17M");
    return path;
}

void Play(const Movie& movie, const FramePick& pick, bool synchronous)
{
    FrameCache::Instance().Clear();
    FrameStream stream(movie, pick, movie.ChooseFrameFormat(), {synchronous});
    while (stream.Next()) {}
}

void PlayInFfmpeg()
{
    Ffmpeg({"-threads", "1", "-i", MoviePath()},
           "-threads 1 -filter_threads 1 -pix_fmt yuyv422 -f null", {"-"});
}

Bench::Times RaceLinearPlay(bool synchronous)
{
    const Plugin plugin;
    const Movie movie(plugin, MoviePath());
    return Bench::Race([&] { Play(movie, FramePick::All(kFrames), synchronous); }, PlayInFfmpeg);
}

} // namespace

COMPARISON("Play 1080p long-GOP 4:2:2", "ffmpeg, one thread", 0.6)
{
    return RaceLinearPlay(false);
}

COMPARISON("Play 1080p long-GOP 4:2:2, --sync", "ffmpeg, one thread", 0.6)
{
    return RaceLinearPlay(true);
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
    return Bench::Race(fetchEach, PlayInFfmpeg);
}
