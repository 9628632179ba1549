// Trims any bytes as a movie, over any range: either the new movie opens and shows exactly the
// frames of the range, or the trim fails and leaves no file behind. The source is never changed.
//
// "Shows exactly" is judged by what we did not write: the demuxer's reading of the edits (which
// samples are shown, in which order, with which bytes), the decoder's pictures where the source
// decodes cleanly, and the number of frames that each road of the importer describes: the movie
// server's reader and, with the client off, the plug-in's own.
//
// An input is two bytes, the first frame and the count (its high bit: frames count at the
// movie's rate), and then the movie.
#include "fuzz/Src/AskMovie.h"
#include "host/driver/Movie.h"
#include "platform/client/Trim.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieDescription.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/TrimMovie.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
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
            track.samples.push_back({Noise(10, 11 * gop + 2 * group + 100), 1, -1, false});
            track.samples.push_back({Noise(10, 13 * gop + 2 * group + 101), 1, -1, false});
        }
    }
    return track;
}

/// The odd times that writers leave in a video track, by `pick`: composition offsets all moved
/// before the decode times (with or without a 'cslg' that says so), a picture moved across its
/// GOP, onto another's time or leaving a gap, and edits that hide leading and trailing samples,
/// begin with an empty edit, begin within a GOP, come in several pieces or play at another rate.
template <class Pick>
void MakeTimesOdd(TestTrack& track, uint32_t movieScale, Pick pick)
{
    const auto samples = uint32_t(track.samples.size());
    if (samples == 0)
        return;
    const auto toMovie = [&](uint32_t media) {
        return uint32_t(uint64_t{media} * movieScale / std::max(track.timeScale, 1u));
    };
    const uint32_t frame = track.samples[0].duration;
    switch (pick(4)) {
    case 1:
        for (TestSample& sample : track.samples)
            sample.compositionOffset -= int32_t(2 * frame);
        if (pick(2))
            track.tableAtoms = CompositionShiftAtom(track);
        break;
    case 2:
        track.samples[pick(samples)].compositionOffset += int32_t(frame) * (int32_t(pick(9)) - 4);
        break;
    case 3:
        track.samples[pick(samples)].compositionOffset += int32_t(frame / 2 + 1);
        break;
    default:
        break;
    }
    const uint32_t lead = uint32_t(pick(3)) * frame;
    const uint32_t shown = std::max<uint32_t>(frame, (samples - uint32_t(pick(3))) * frame - lead);
    switch (pick(5)) {
    case 1:
        track.edits = {{toMovie(shown), int32_t(lead)}};
        break;
    case 2:
        track.edits = {{toMovie(frame), -1}, {toMovie(shown), int32_t(lead)}};
        break;
    case 3:
        track.edits = {{toMovie(2 * frame), int32_t(lead + frame)},
                       {toMovie(shown / 2), int32_t(lead)}};
        break;
    case 4:
        track.edits = {{toMovie(shown / 2), int32_t(lead), pick(2) ? 0x20000 : 0x8000}};
        break;
    default:
        break;
    }
}

/// Small movies written by the atom writer: reordered pictures or pictures that stand alone,
/// with sound, timecode and captions beside them, and perhaps odd times.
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
    MakeTimesOdd(movie.tracks[0], movie.timeScale, pick);
    return MovieBytes(movie);
}

/// Movies that ffmpeg wrote, made once: long GOPs with B frames, sound and timecode, in a few
/// kilobytes, as the fuzzer first keeps inputs short; and the H.264 one again with odd times.
const std::vector<std::string>& EncodedSeeds()
{
    static const std::vector<std::string> seeds = [] {
        const fs::path folder = ProcessScratch() / "seeds";
        fs::create_directories(folder);
        const char* codecs[] = {"libx264 -g 6 -bf 2 -pix_fmt yuv420p",
                                "mpeg2video -g 6 -bf 2 -tag:v xd5c -pix_fmt yuv422p",
                                "libx264 -bf 2 -x264-params open-gop=1:keyint=6 -pix_fmt yuv420p"};
        std::vector<std::string> made;
        for (const char* codec : codecs) {
            const fs::path path = folder / "seed.mov";
            MakeMovie(path, {.width = 32, .height = 16, .frames = 14},
                      SoundInput(1, 1000, 0.56) + " -c:a pcm_s16le -timecode 01:00:00:00 -c:v " +
                          codec);
            made.push_back(ReadFile(path));
        }
        TestMovie loaded = LoadMovie(folder / "seed.mov");
        for (unsigned variant = 1; variant < 60; ++variant) {
            TestMovie odd = loaded;
            unsigned seed = variant;
            MakeTimesOdd(odd.tracks.at(0), odd.timeScale,
                         [&](size_t count) { return std::exchange(seed, seed / count) % count; });
            made.push_back(MovieBytes(odd));
        }
        return made;
    }();
    return seeds;
}

void WriteSeeds(const fs::path& folder)
{
    fs::create_directories(folder);
    const std::vector<std::string>& encoded = EncodedSeeds();
    for (size_t at = 0; at < encoded.size() + 40; ++at) {
        const std::string movie = at < encoded.size() ? encoded[at] : SeedMovie(unsigned(at * 7));
        const char range[2] = {char(at % 7), char(1 + at % 5)};
        WriteFile(folder / ("seed" + std::to_string(at)), std::string(range, 2) + movie);
    }
}

struct ShownFrames
{
    int stream = -1;
    AVRational timeBase = {0, 1};
    std::vector<int64_t> times;       ///< in display order
    std::vector<std::string> samples; ///< the bytes of each, in the same order
};

/// The frames that the demuxer shows of the first video stream, by the movie's own edits.
ShownFrames ListShownFrames(const fs::path& path)
{
    ShownFrames shown;
    const LobrinServer::InputPtr input = LobrinServer::OpenLocalInput(path);
    if (!input)
        return shown;
    // A movie whose picture tracks are all disabled is sound alone, and its frames count samples.
    shown.stream = LobrinServer::FindShownStream(*input, AVMEDIA_TYPE_VIDEO);
    if (shown.stream < 0)
        return shown;
    shown.timeBase = input->streams[shown.stream]->time_base;
    std::vector<std::pair<int64_t, std::string>> packets;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == shown.stream && !(packet->flags & AV_PKT_FLAG_DISCARD) &&
            packet->pts != AV_NOPTS_VALUE)
            packets.emplace_back(
                packet->pts,
                std::string(reinterpret_cast<const char*>(packet->data), size_t(packet->size)));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    std::stable_sort(packets.begin(), packets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [time, bytes] : packets) {
        shown.times.push_back(time);
        shown.samples.push_back(std::move(bytes));
    }
    return shown;
}

/// The pictures of the first video stream as ffmpeg's framemd5 gives them, the edits honoured:
/// each picture's bytes, in the decoder's order. Nothing when any packet or picture fails or is
/// flagged, or when the pictures do not come out in the order and at the times that the demuxer
/// shows them: such a source has no pictures that a trim could be held to.
std::optional<std::vector<std::string>> DecodePictures(const fs::path& path,
                                                       const ShownFrames& shown)
{
    const LobrinServer::InputPtr input = LobrinServer::OpenLocalInput(path);
    if (!input || shown.stream < 0 || unsigned(shown.stream) >= input->nb_streams)
        return std::nullopt;
    const AVCodecParameters& parameters = *input->streams[shown.stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<std::vector<std::string>> pictures;
    if (decoder) {
        decoder->thread_count = 1;
    }
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, &parameters) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        pictures.emplace();
        std::vector<int64_t> times;
        const auto receive = [&] {
            int received = 0;
            while ((received = avcodec_receive_frame(decoder, frame)) >= 0) {
                const int size = av_image_get_buffer_size(AVPixelFormat(frame->format),
                                                          frame->width, frame->height, 1);
                if (size <= 0 || frame->decode_error_flags ||
                    (frame->flags & AV_FRAME_FLAG_CORRUPT))
                    return false;
                std::string bytes(size_t(size), '\0');
                av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(bytes.data()), size, frame->data,
                                        frame->linesize, AVPixelFormat(frame->format), frame->width,
                                        frame->height, 1);
                pictures->push_back(std::move(bytes));
                times.push_back(frame->pts);
                av_frame_unref(frame);
            }
            return received == AVERROR(EAGAIN) || received == AVERROR_EOF;
        };
        bool isClean = true;
        while (isClean && av_read_frame(input.get(), packet) >= 0) {
            if (packet->stream_index == shown.stream)
                isClean = avcodec_send_packet(decoder, packet) >= 0 && receive();
            av_packet_unref(packet);
        }
        isClean = isClean && avcodec_send_packet(decoder, nullptr) >= 0 && receive();
        if (!isClean || times != shown.times)
            pictures.reset();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return pictures;
}

/// The number of frames that the movie server describes, where it decodes the video.
std::optional<int32_t> CountForServer(const fs::path& path)
{
    LobrinProtocol::MovieFacts facts;
    const auto reader = LobrinServer::FrameReader::Open(path, {}, facts);
    return reader && facts.hasVideo && !facts.videoRefused ? std::optional(facts.frameCount)
                                                           : std::nullopt;
}

/// The number of frames that the plug-in describes on its own road, where it opens the movie.
std::optional<int32_t> CountForPlugin(const fs::path& path)
{
    std::optional<int32_t> count;
    Try([&] {
        const Solvane::Movie movie(GetPlugin(), path);
        if (!movie.IsVideoRefused() && movie.GetInfo().hasVideo)
            count = movie.GetFrameCount();
    });
    FinishAsking();
    return count;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "trim fuzzer: %s\n", what);
        std::abort();
    }
}

/// The rate that the importer's own reader gives the host for the movie's video; zero for none.
LobrinServer::FrameRate HostRate(const fs::path& path)
{
    const LobrinServer::InputPtr input = LobrinServer::OpenLocalInput(path);
    const int video = input ? LobrinServer::FindShownStream(*input, AVMEDIA_TYPE_VIDEO) : -1;
    if (video < 0)
        return {};
    const AVRational rate = LobrinServer::ChooseFrameRate(*input, *input->streams[video]);
    return rate.num > 0 && rate.den > 0
               ? LobrinServer::FrameRate{uint32_t(rate.num), uint32_t(rate.den)}
               : LobrinServer::FrameRate{};
}

/// Where frames count at the host's rate: a picture held for several frames is shown once, so
/// only the span is known.
void CheckTimedTrim(const ShownFrames& after, LobrinServer::FrameRate rate, uint32_t count)
{
    Check(!after.times.empty(), "the trimmed movie shows no picture");
    const int64_t end = av_rescale_q(int64_t{count} * rate.sampleDuration, {1, int(rate.timeScale)},
                                     after.timeBase);
    for (const int64_t time : after.times)
        Check(time - after.times.front() < end, "a picture is shown past the range");
}

void CheckPictureTrim(const fs::path& source, const fs::path& output, uint32_t start,
                      uint32_t count)
{
    const ShownFrames before = ListShownFrames(source);
    const ShownFrames after = ListShownFrames(output);
    if (before.stream < 0)
        return;
    Check(after.stream >= 0, "the trimmed movie has no pictures");
    Check(size_t{start} + count <= before.times.size(), "a range past the end was trimmed");
    Check(after.times.size() == count, "the trimmed movie shows another number of frames");
    // The frames keep their times, counted from the first of them, and their samples.
    for (size_t at = 0; at < count; ++at) {
        const int64_t expected = av_rescale_q(before.times[start + at] - before.times[start],
                                              before.timeBase, after.timeBase);
        Check(after.times[at] - after.times[0] == expected, "a frame moved");
        Check(after.samples[at] == before.samples[start + at], "a frame shows another sample");
    }
    if (const auto pictures = DecodePictures(source, before)) {
        const auto kept = DecodePictures(output, after);
        Check(kept.has_value(), "the trimmed movie's pictures do not decode as the source's do");
        Check(std::equal(kept->begin(), kept->end(), pictures->begin() + start,
                         pictures->begin() + start + count),
              "a frame shows another picture");
    }
    // Each road that describes the source as the demuxer shows it describes the trim as the
    // range.
    if (CountForServer(source) == int32_t(before.times.size()))
        Check(CountForServer(output) == int32_t(count),
              "the movie server describes another number of frames");
    if (CountForPlugin(source) == int32_t(before.times.size())) {
        const std::optional<int32_t> native = CountForPlugin(output);
        Check(!native || *native == int32_t(count),
              "the plug-in's own road describes another number of frames");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    av_log_set_level(AV_LOG_QUIET);
    StartAsking(argc, argv, false, WriteSeeds);
    return 0;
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
    if (rate.timeScale > 0) {
        if (ListShownFrames(source).stream >= 0) {
            const ShownFrames after = ListShownFrames(output);
            Check(after.stream >= 0, "the trimmed movie has no pictures");
            CheckTimedTrim(after, rate, count);
            // The rate is the plug-in's own reader's, which counts the trim's frames as the
            // trim did.
            if (CountForPlugin(source)) {
                const std::optional<int32_t> native = CountForPlugin(output);
                Check(!native || *native == int32_t(count),
                      "the plug-in's own road describes another number of frames");
            }
        }
        return 0;
    }
    CheckPictureTrim(source, output, start, count);
    return 0;
}
