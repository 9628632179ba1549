// Trims any bytes as a movie, over any range: either the new movie opens and shows exactly the
// frames of the range, or the trim fails and leaves no file behind. The source is never changed.
//
// An input is two bytes, the first frame and the count (its high bit: frames count at the
// movie's rate), and then the movie.
#include "platform/client/Trim.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/TrimMovie.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using namespace Testing;
namespace fs = std::filesystem;

/// Pictures in the order I P B B P B B, the B frames shown before the P frame decoded ahead.
TestTrack ReorderedTrack(int gops)
{
    TestTrack track = VideoTrack("avc1", 32, 16, {});
    for (int gop = 0; gop < gops; ++gop) {
        track.samples.push_back({Noise(40, gop), 1, 1, true});
        for (int group = 0; group < 2; ++group) {
            track.samples.push_back({Noise(20, 7 * gop + group), 1, 2, false});
            track.samples.push_back({Noise(10, 11 * gop + group), 1, -1, false});
            track.samples.push_back({Noise(10, 13 * gop + group), 1, -1, false});
        }
    }
    return track;
}

/// Small movies written by the atom writer: reordered pictures or pictures that stand alone,
/// with sound, timecode and captions beside them, and perhaps an edit.
std::string SeedMovie(unsigned seed)
{
    const auto pick = [&](size_t count) { return std::exchange(seed, seed / count) % count; };
    TestMovie movie;
    movie.tracks.push_back(pick(2) ? ReorderedTrack(1 + int(pick(3)))
                                   : VideoTrack("apcn", 32, 16, {"one", "two", "three", "four"}));
    if (pick(2))
        movie.tracks.push_back(SoundTrack({"sowt", 2, 16, 1000, 2, 4, 4}, Noise(4 * 500, 3), 100));
    if (pick(2))
        movie.tracks.push_back(TimecodeTrack({.startFrame = 90000, .reelName = "Reel"}));
    if (pick(2))
        movie.tracks.push_back(CaptionTrack({Atom("cdat", "ab"), Atom("cdat", "cd")}, 25, 1));
    if (pick(2))
        movie.tracks[0].edits = {{uint32_t(2 + pick(4)), int32_t(pick(3))}};
    return MovieBytes(movie);
}

/// Movies that ffmpeg wrote, made once: long GOPs with B frames, sound and timecode, in a few
/// kilobytes, as the fuzzer first keeps inputs short.
const std::vector<std::string>& EncodedSeeds()
{
    static const std::vector<std::string> seeds = [] {
        const fs::path folder = ProcessScratch() / "seeds";
        fs::create_directories(folder);
        const char* codecs[] = {"libx264 -g 6 -bf 2 -pix_fmt yuv420p",
                                "mpeg2video -g 6 -bf 2 -tag:v xd5c -pix_fmt yuv422p"};
        std::vector<std::string> made;
        for (const char* codec : codecs) {
            const fs::path path = folder / "seed.mov";
            MakeMovie(path, {.width = 32, .height = 16, .frames = 14},
                      SoundInput(1, 1000, 0.56) + " -c:a pcm_s16le -timecode 01:00:00:00 -c:v " +
                          codec);
            made.push_back(ReadFile(path));
        }
        return made;
    }();
    return seeds;
}

struct ShownFrames
{
    int stream = -1;
    AVRational timeBase = {0, 1};
    std::vector<int64_t> times; ///< in display order
};

/// The frames that the demuxer shows of the first video stream, by the movie's own edits.
ShownFrames ListShownFrames(const fs::path& path)
{
    ShownFrames shown;
    const LobrinServer::InputPtr input = LobrinServer::OpenLocalInput(path);
    if (!input)
        return shown;
    shown.stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (shown.stream < 0)
        return shown;
    shown.timeBase = input->streams[shown.stream]->time_base;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == shown.stream && !(packet->flags & AV_PKT_FLAG_DISCARD) &&
            packet->pts != AV_NOPTS_VALUE)
            shown.times.push_back(packet->pts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    std::sort(shown.times.begin(), shown.times.end());
    return shown;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "trim fuzzer: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

/// The rate that the importer's own reader gives the host for the movie's video; zero for none.
LobrinServer::FrameRate HostRate(const fs::path& path)
{
    const LobrinServer::InputPtr input = LobrinServer::OpenLocalInput(path);
    const int video =
        input ? av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (video < 0)
        return {};
    const AVRational rate = LobrinServer::ChooseFrameRate(*input, *input->streams[video]);
    return rate.num > 0 && rate.den > 0
               ? LobrinServer::FrameRate{uint32_t(rate.num), uint32_t(rate.den)}
               : LobrinServer::FrameRate{};
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    constexpr unsigned kMutationsPerSeed = 61;
    if (seed % kMutationsPerSeed != 0 || maxSize < 2)
        return LLVMFuzzerMutate(data, size, maxSize);
    const std::vector<std::string>& encoded = EncodedSeeds();
    const unsigned choice = seed / kMutationsPerSeed;
    const std::string movie =
        choice % 3 == 0 ? encoded[choice / 3 % encoded.size()] : SeedMovie(choice / 3);
    data[0] = uint8_t(seed >> 8);
    data[1] = uint8_t((1 + (seed >> 16) % 8) | ((seed >> 20) & 1) << 7);
    return 2 + movie.copy(reinterpret_cast<char*>(data) + 2, maxSize - 2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The count's high bit counts frames at the rate that the importer's own reader gives the
    // host, a held picture for each frame that it lasts; else frames count the pictures.
    const uint32_t start = data[0];
    const bool isTimed = (data[1] & 0x80) != 0;
    const uint32_t count = data[1] & 0x7F;
    const fs::path folder = ProcessScratch() / "trim";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path source = folder / "source.mov";
    const fs::path output = folder / "trimmed.mov";
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    WriteFile(source, bytes);

    const LobrinServer::FrameRate rate = isTimed ? HostRate(source) : LobrinServer::FrameRate{};
    const int result = LobrinServer::TrimMovie(start, count, rate, source, output);
    Check(ReadFile(source) == bytes, "the source changed");
    if (result != LobrinServer::TrimExit::kOk) {
        Check(std::distance(fs::directory_iterator(folder), {}) == 1, "a failed trim left a file");
        return 0;
    }
    Check(count > 0, "a count of 0 was trimmed");
    const ShownFrames before = ListShownFrames(source);
    const ShownFrames after = ListShownFrames(output);
    if (before.stream < 0)
        return 0;
    Check(after.stream >= 0, "the trimmed movie has no pictures");
    if (rate.timeScale > 0) {
        // Frames that a picture is held for show one picture, and a picture that lasts less
        // than a frame may be shown between two frames' times: only the time span is known.
        Check(!after.times.empty(), "the trimmed movie shows no picture");
        const int64_t end = av_rescale_q(int64_t{count} * rate.sampleDuration,
                                         {1, int(rate.timeScale)}, after.timeBase);
        for (const int64_t time : after.times)
            Check(time - after.times.front() < end, "a picture is shown past the range");
        return 0;
    }
    Check(size_t{start} + count <= before.times.size(), "a range past the end was trimmed");
    Check(after.times.size() == count, "the trimmed movie shows another number of frames");
    // The frames keep their times, counted from the first of them.
    for (size_t at = 0; at < count; ++at) {
        const int64_t expected = av_rescale_q(before.times[start + at] - before.times[start],
                                              before.timeBase, after.timeBase);
        Check(after.times[at] - after.times[0] == expected, "a frame moved");
    }
    return 0;
}
