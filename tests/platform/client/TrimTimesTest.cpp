// A trim of a movie whose times are odd, as some writers leave them, shows exactly the frames of
// its range, each the picture that the source shows there by ffmpeg's framemd5, or fails and leaves
// nothing behind: H.264 with B frames and open GOPs, its composition offsets and edits changed by
// the atom writer, trimmed at every start.
#include "platform/client/Trim.h"
#include "platform/client/server/FrameReader.h"
#include "platform/client/server/TrimMovie.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <gmock/gmock.h>
#include <memory>
#include <numeric>

extern "C" {
#include <libavutil/frame.h>
}

namespace Testing {
namespace {

namespace TrimExit = LobrinServer::TrimExit;

constexpr uint32_t kFrames = 16;

struct OddTimes
{
    const char* name;
    /// Changes the video track; `frame` is a sample's duration in the media, `movieFrame` in the
    /// movie's time scale.
    std::function<void(TestTrack&, uint32_t frame, uint32_t movieFrame)> change;
    /// No copy can show such a source's frames as it does: every trim is refused. Any other
    /// source is trimmed over every range within it.
    bool isRefused = false;
    /// Some pictures do not last one frame: as frames count the pictures, a copy of a range that
    /// a reader at the rate would count otherwise is refused.
    bool isUneven = false;
};

const OddTimes kCases[] = {
    {"as written", [](TestTrack&, uint32_t, uint32_t) {}},
    {"every picture shown before its decode time, without a 'cslg'",
     [](TestTrack& track, uint32_t frame, uint32_t) {
         for (TestSample& sample : track.samples)
             sample.compositionOffset -= int32_t(3 * frame);
     }},
    {"every picture shown before its decode time, with a 'cslg'",
     [](TestTrack& track, uint32_t frame, uint32_t) {
         for (TestSample& sample : track.samples)
             sample.compositionOffset -= int32_t(3 * frame);
         track.tableAtoms = CompositionShiftAtom(track);
     }},
    {"a gap after the fifth picture",
     [](TestTrack& track, uint32_t frame, uint32_t) {
         for (size_t at = 5; at < track.samples.size(); ++at)
             track.samples[at].compositionOffset += int32_t(frame / 2);
     },
     false, true},
    {"an edit that hides two leading and three trailing samples",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         track.edits = {{(kFrames - 5) * movieFrame, int32_t(2 * frame)}};
     }},
    {"an empty edit, then one that begins within a GOP",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         track.edits = {{movieFrame, -1}, {(kFrames - 3) * movieFrame, int32_t(3 * frame)}};
     }},
    // The demuxer reads the samples that lead to the second edit's first picture again, among
    // the first edit's times.
    {"two edits that skip two pictures, the second beginning within a GOP",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         const int32_t first = track.edits.empty() ? 0 : track.edits.front().mediaTime;
         track.edits = {{7 * movieFrame, first}, {5 * movieFrame, first + int32_t(9 * frame)}};
     }},
    // The demuxer gives the second edit's pictures the times of some of the first's.
    {"two edits, the second showing earlier samples again",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         track.edits = {{5 * movieFrame, int32_t(8 * frame)}, {6 * movieFrame, int32_t(frame)}};
     },
     true},
    {"an edit at half speed",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         track.edits = {{(kFrames - 2) * movieFrame, int32_t(frame), 0x8000}};
     }},
    {"an edit at double speed",
     [](TestTrack& track, uint32_t frame, uint32_t movieFrame) {
         track.edits = {{(kFrames - 2) * movieFrame / 2, int32_t(frame), 0x20000}};
     }},
    {"the last picture shown hours after the others",
     [](TestTrack& track, uint32_t, uint32_t) {
         track.samples.back().compositionOffset += 1 << 30;
     },
     false, true},
    {"the first picture shown before every decode time",
     [](TestTrack& track, uint32_t frame, uint32_t) {
         track.samples.front().compositionOffset -= int32_t(5 * frame);
     }},
    // A reader that starts at the key frame would never see the picture decoded before it.
    {"a picture moved past the next key frame",
     [](TestTrack& track, uint32_t frame, uint32_t) {
         track.samples[2].compositionOffset += int32_t(8 * frame);
     },
     true},
    {"two pictures at one time",
     [](TestTrack& track, uint32_t, uint32_t) {
         track.samples[3].compositionOffset =
             track.samples[4].compositionOffset + int32_t(track.samples[3].duration);
     },
     true},
};

/// The sizes of the samples that ffprobe shows of the first video track, in display order.
std::vector<uint32_t> ShownSizes(const std::filesystem::path& path)
{
    std::vector<Packet> packets = ProbePackets(path, "v:0");
    std::erase_if(packets, [](const Packet& packet) { return packet.isDiscarded; });
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    std::vector<uint32_t> sizes;
    for (const Packet& packet : packets)
        sizes.push_back(packet.size);
    return sizes;
}

/// Whether the pictures start .. start + count - 1 that ffprobe shows of the first video track,
/// counted in frames of `frame` from the first of them as a reader at the rate counts, are `count`
/// frames, frame k showing picture start + k: the time that they span, in frames to the nearest,
/// is `count`, and the picture shown at frame k's time is the k-th.
bool ShowsOnePictureAFrame(const std::filesystem::path& path, int64_t frame, uint32_t start,
                           uint32_t count)
{
    std::vector<Packet> packets = ProbePackets(path, "v:0");
    std::erase_if(packets, [](const Packet& packet) { return packet.isDiscarded; });
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.pts < b.pts; });
    if (count == 0 || start + count > packets.size())
        return false;
    const auto begins = [&](size_t at) {
        return at < packets.size() ? packets[at].pts : packets.back().pts + packets.back().duration;
    };
    const int64_t first = packets[start].pts;
    for (uint32_t k = 0; k < count; ++k) {
        const int64_t time = first + k * frame;
        if (begins(start + k) > time || begins(start + k + 1) <= time)
            return false;
    }
    return (begins(start + count) - first + frame / 2) / frame == count;
}

/// Trims `count` frames from `start`: either the new movie shows exactly those of `shown`, ffmpeg's
/// checksums of the source's frames, from samples of the sizes that the source shows there
/// (`sizes`, from ShownSizes), or the
/// trim fails and leaves no file; frames count at `rate`, or pictures without one. The source is
/// never changed. Gives the trim's result.
int TrimExactlyOrNot(const std::filesystem::path& source, const std::filesystem::path& output,
                     uint32_t start, uint32_t count, const std::vector<std::string>& shown,
                     const std::vector<uint32_t>& sizes, LobrinServer::FrameRate rate = {})
{
    SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
    const std::string bytes = ReadFile(source);
    const int result = LobrinServer::TrimMovie(start, count, rate, source, output);
    EXPECT_EQ(ReadFile(source), bytes);
    const bool isInRange = count > 0 && start + count <= shown.size();
    if (result != TrimExit::kOk) {
        EXPECT_FALSE(exists(output));
        // A source refused whole is refused whatever the range.
        const testing::Matcher<int> refusal =
            isInRange ? testing::Matcher<int>(TrimExit::kBadSource)
                      : testing::AnyOf(TrimExit::kOutOfRange, TrimExit::kBadSource);
        EXPECT_THAT(result, refusal);
        return result;
    }
    EXPECT_TRUE(isInRange);
    if (isInRange) {
        EXPECT_EQ(FrameChecksums(output),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
        if (sizes.size() == shown.size()) {
            EXPECT_EQ(ShownSizes(output),
                      std::vector<uint32_t>(sizes.begin() + start, sizes.begin() + start + count));
        }
    }
    std::filesystem::remove(output);
    return result;
}

TEST(TrimsOfOddTimes, ShowExactlyTheirFramesOrLeaveNothing)
{
    const ScratchFolder folder;
    const TestMovie encoded = LoadMovie(MakeMovie(
        folder / "encoded.mov",
        {.width = 32, .height = 16, .frames = int(kFrames), .numbered = true},
        "-c:v libx264 -bf 2 -x264-params open-gop=1:keyint=6:min-keyint=6 -pix_fmt yuv420p"));
    ASSERT_TRUE(AreDistinct(FrameChecksums(folder / "encoded.mov")));
    const std::filesystem::path source = folder / "source.mov";
    const std::filesystem::path output = folder / "trimmed.mov";
    for (const OddTimes& odd : kCases) {
        SCOPED_TRACE(odd.name);
        TestMovie movie = encoded;
        TestTrack& track = movie.tracks.at(0);
        const uint32_t frame = track.samples.at(0).duration;
        odd.change(track, frame, frame * movie.timeScale / track.timeScale);
        WriteMovie(source, movie);
        const std::vector<std::string> shown = FrameChecksums(source);
        const std::vector<uint32_t> sizes = ShownSizes(source);
        for (uint32_t start = 0; start <= shown.size(); ++start) {
            for (const uint32_t count : {3u, uint32_t(shown.size()) - start}) {
                const bool isInRange = count > 0 && start + count <= shown.size();
                const int result = TrimExactlyOrNot(source, output, start, count, shown, sizes);
                const bool isEven =
                    !odd.isUneven || ShowsOnePictureAFrame(source, frame, start, count);
                EXPECT_EQ(result == TrimExit::kOk, isInRange && !odd.isRefused && isEven)
                    << count << " frames from " << start;
            }
        }
    }
}

/// The numbered movie that ffmpeg makes with those options, its video edit begun `units` of the
/// media's time scale later, inside the first picture, and ending where it did, as a writer whose
/// clock put the first picture a little before the track's start leaves it; with none, its
/// pictures jittered (B frames needed, the shown times alone moved).
std::filesystem::path EditInsideTheFirstPicture(const std::filesystem::path& encoded,
                                                const std::filesystem::path& path, int32_t units)
{
    if (units == 0) {
        // A clock that jitters by up to 0.4 of a frame at 25 frames a second, as ffmpeg's setts
        // moves the pictures: the first 0.4 early, the remux's edit beginning at its old time.
        Ffmpeg({"-i", encoded},
               fmt::format("-c copy -video_track_timescale {} -bsf:v "
                           "setts=pts=PTS+trunc((mod(N*7\\,5)-2)*1/(25*TB)*40/200)",
                           LoadMovie(encoded).tracks.at(0).timeScale),
               {path});
        return path;
    }
    TestMovie movie = LoadMovie(encoded);
    const TestTrack& track = movie.tracks.at(0);
    TestEdit& edit = movie.tracks.at(0).edits.at(0);
    edit.mediaTime += units;
    edit.duration -=
        uint32_t((uint64_t(units) * movie.timeScale + track.timeScale - 1) / track.timeScale);
    return WriteMovie(path, movie);
}

// The edit begins inside the first picture, the only one before it: where it begins less than an
// eighth of a frame in, or where a clock's jitter put the picture before the start and the later
// pictures keep the frames that begin there, the movie shows the picture from there, as ffmpeg's
// demuxer does not, and
// a copy from frame 0 holds it, each frame the source's picture there as ffmpeg decodes it
// without that edit, whether frames count pictures or go at the host's rate. Further into a
// picture that lasts its frame, as a cut leaves it (a fifth to a half of a frame, the later
// pictures as far off the edit's frames), the next is the first, as ffmpeg shows it.
TEST(TrimsOfOddTimes, APictureThatTheEditBeginsInsideIsTheFirstFrame)
{
    struct Case
    {
        const char* codec;
        uint32_t timeScale;
        int32_t units; ///< into the first picture, which lasts a frame of 1/25 s; 0: jittered
        bool isShown;
    };
    const Case cases[] = {
        {"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 1000, 1, true},
        {"-c:v libx264 -bf 0 -g 6 -pix_fmt yuv420p", 600, 1, true},
        {"-c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p", 24000, 96, true},
        {"-c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p", 24000, 192, false},
        {"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 90000, 2160, false},
        {"-c:v prores -profile:v 0 -pix_fmt yuv422p10", 24000, 1, true},
        {"-c:v prores -profile:v 0 -pix_fmt yuv422p10", 90000, 360, true},
        {"-c:v prores -profile:v 0 -pix_fmt yuv422p10", 90000, 1440, false},
        {"-c:v prores -profile:v 0 -pix_fmt yuv422p10", 600, 14, false},
        {"-c:v libx264 -bf 0 -g 6 -pix_fmt yuv420p", 1000, 19, false},
        {"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 600, 7, false},
        {"-c:v prores -profile:v 0 -pix_fmt yuv422p10", 1000, 12, false},
        {"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 90000, 0, true},
        {"-c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p", 24000, 0, true},
        {"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 1000, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(fmt::format("{} at {}, {} in", test.codec, test.timeScale, test.units));
        const ScratchFolder folder;
        const std::filesystem::path encoded =
            MakeMovie(folder / "encoded.mov",
                      {.width = 32, .height = 16, .frames = int(kFrames), .numbered = true},
                      fmt::format("{} -video_track_timescale {}", test.codec, test.timeScale));
        const std::filesystem::path source =
            EditInsideTheFirstPicture(encoded, folder / "source.mov", test.units);
        std::vector<std::string> shown = FrameChecksums(encoded, "-fps_mode passthrough");
        ASSERT_EQ(shown.size(), kFrames);
        ASSERT_TRUE(AreDistinct(shown));
        ASSERT_EQ(FrameChecksums(source, "-fps_mode passthrough").size(), kFrames - 1);
        if (!test.isShown) {
            shown.erase(shown.begin());
        }
        for (const LobrinServer::FrameRate rate : {LobrinServer::FrameRate{}, {25, 1}}) {
            SCOPED_TRACE(rate.timeScale);
            // Kept at their jittered times, the copy's pictures cannot state a rate: refused.
            const bool mayRefuse = test.units == 0 && rate.timeScale == 0;
            for (uint32_t start = 0; start < 3; ++start) {
                const int result =
                    TrimExactlyOrNot(source, folder / "trimmed.mov", start, 3, shown, {}, rate);
                if (!mayRefuse) {
                    EXPECT_EQ(result, TrimExit::kOk);
                }
            }
        }
    }
}

// Within the track, an edit that begins a unit after a key frame of a closed group begins with
// the next picture, as ffmpeg shows it, though the demuxer's packets begin with that key frame,
// the only one before the edit: a copy from frame 0 holds ffmpeg's pictures.
TEST(TrimsOfOddTimes, AnEditAUnitAfterAKeyFrameWithinTheTrackBeginsWithTheNextPicture)
{
    for (const auto& [codec, timeScale] :
         {std::pair{"-c:v libx264 -bf 0 -g 6 -pix_fmt yuv420p", 1000u},
          std::pair{"-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p", 90000u}}) {
        SCOPED_TRACE(fmt::format("{} at {}", codec, timeScale));
        const ScratchFolder folder;
        const std::filesystem::path encoded =
            MakeMovie(folder / "encoded.mov",
                      {.width = 32, .height = 16, .frames = int(kFrames), .numbered = true},
                      fmt::format("{} -video_track_timescale {}", codec, timeScale));
        const std::filesystem::path source = EditInsideTheFirstPicture(
            encoded, folder / "source.mov", int32_t(6 * timeScale / 25 + 1));
        const std::vector<std::string> shown = FrameChecksums(source, "-fps_mode passthrough");
        ASSERT_EQ(shown.size(), kFrames - 7);
        ASSERT_TRUE(AreDistinct(shown));
        for (const LobrinServer::FrameRate rate : {LobrinServer::FrameRate{}, {25, 1}}) {
            SCOPED_TRACE(rate.timeScale);
            for (uint32_t start = 0; start < 2; ++start) {
                EXPECT_EQ(
                    TrimExactlyOrNot(source, folder / "trimmed.mov", start, 3, shown, {}, rate),
                    TrimExit::kOk);
            }
        }
    }
}

// Beside such a picture, frame n goes with the sound from n frames after the movie's time 0, as
// the movie server reads it, and a copy of frames from 0 or later keeps that sound beside them:
// the demuxer's times of the pictures count from the next picture, the sound's from time 0. Where
// a clock that jitters by up to 0.4 of a frame (ffmpeg's setts, `units` 0) put the first picture
// before the start, the pictures lie off the sound's frames by their jitter, and a copy with sound
// is refused.
TEST(TrimsOfOddTimes, TheSoundBesideAPictureThatTheEditBeginsInsideStaysWithItsFrames)
{
    constexpr int kRate = 48000;
    struct Case
    {
        const char* sound;
        uint32_t timeScale;
        int32_t units;
    };
    for (const Case& test :
         {Case{"pcm_s16le", 90000, 1}, Case{"pcm_s24le", 600, 1}, Case{"aac", 1000, 1},
          Case{"aac", 24000, 96}, Case{"aac", 90000, 0}, Case{"pcm_s16le", 24000, 0}}) {
        SCOPED_TRACE(fmt::format("{} at {}, {} in", test.sound, test.timeScale, test.units));
        const ScratchFolder folder;
        const std::filesystem::path encoded = MakeMovie(
            folder / "encoded.mov",
            {.width = 32, .height = 16, .frames = int(kFrames), .numbered = true},
            SoundInput(1, kRate, double(kFrames) / 25) +
                fmt::format("-c:v libx264 -bf 2 -g 6 -pix_fmt yuv420p -video_track_timescale {} "
                            "-c:a {}",
                            test.timeScale, test.sound));
        const std::filesystem::path source =
            EditInsideTheFirstPicture(encoded, folder / "source.mov", test.units);
        ASSERT_EQ(FrameChecksums(source, "-fps_mode passthrough").size(), kFrames - 1);
        const std::vector<float> sound = DecodeSound(source);
        if (test.units == 0) {
            for (uint32_t start = 0; start < 3; ++start) {
                const std::filesystem::path refused = folder / "refused.mov";
                EXPECT_NE(LobrinServer::TrimMovie(start, 3, {25, 1}, source, refused),
                          TrimExit::kOk);
                EXPECT_FALSE(std::filesystem::exists(refused));
            }
            continue;
        }
        for (uint32_t start = 0; start < 3; ++start) {
            SCOPED_TRACE(start);
            const std::filesystem::path output = folder / fmt::format("trimmed{}.mov", start);
            ASSERT_EQ(LobrinServer::TrimMovie(start, 3, {25, 1}, source, output), TrimExit::kOk);
            EXPECT_EQ(FindSoundAmong(sound, DecodeSound(output)), size_t{start} * kRate / 25);
        }
        // Only a copy re-timed onto the rate can move the sound against its pictures.
        const std::filesystem::path unrated = folder / "unrated.mov";
        EXPECT_NE(LobrinServer::TrimMovie(1, 3, {}, source, unrated), TrimExit::kOk);
        EXPECT_FALSE(std::filesystem::exists(unrated));
    }
}

// A demuxer that parses MPEG-1 video shows a key frame that an edit hides, when the edit begins
// after it: such a copy would show a frame too many, and is refused, while a range that begins
// at a key frame is trimmed.
TEST(TrimsOfOddTimes, ACopyThatAReaderShowsOtherwiseIsRefused)
{
    constexpr int kGop = 4;
    const ScratchFolder folder;
    const std::filesystem::path source = MakeMovie(
        folder / "source.mov", {.width = 32, .height = 16, .frames = 3 * kGop, .numbered = true},
        fmt::format("-c:v mpeg1video -g {} -bf 0", kGop));
    const std::vector<std::string> shown = FrameChecksums(source);
    const std::vector<uint32_t> sizes = ShownSizes(source);
    ASSERT_EQ(shown.size(), size_t{3 * kGop});
    ASSERT_TRUE(AreDistinct(shown));
    // Every copy kept is described as its frames at the source's rate; the server describes a
    // copy of two MPEG-1 pictures as one frame at half the rate, so those are refused.
    const std::filesystem::path output = folder / "trimmed.mov";
    for (const uint32_t count : {2u, 3u}) {
        for (uint32_t start = 0; start + count <= shown.size(); ++start) {
            SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
            const std::string bytes = ReadFile(source);
            const int result = LobrinServer::TrimMovie(start, count, {}, source, output);
            if (result == TrimExit::kOk) {
                LobrinProtocol::MovieFacts facts;
                ASSERT_TRUE(LobrinServer::FrameReader::Open(output, {}, facts));
                EXPECT_EQ(facts.frameCount, int32_t(count));
                EXPECT_EQ(facts.rateNumerator, 25 * facts.rateDenominator);
                std::filesystem::remove(output);
            }
            TrimExactlyOrNot(source, output, start, count, shown, sizes);
            if (count == 3 && start % kGop == 0) {
                EXPECT_EQ(result, TrimExit::kOk);
            }
        }
    }
}

// A sample that holds two pictures of MPEG-1 video, in a movie that names the codec as XDCAM: the
// demuxer shows it as one picture, but cuts it into two in a copy that names the codec as
// MPEG-1. What a copy shows is read back, and every trim shows exactly its frames or is refused.
TEST(TrimsOfOddTimes, ASampleThatACopyWouldShowAsTwoIsKeptWholeOrRefused)
{
    const ScratchFolder folder;
    TestMovie movie = LoadMovie(MakeMovie(
        folder / "encoded.mov", {.width = 32, .height = 16, .frames = 12, .numbered = true},
        "-c:v mpeg1video -g 4 -bf 0"));
    TestTrack& track = movie.tracks.at(0);
    std::string& description = track.descriptions.at(0);
    description.replace(4, 4, "xd5c");
    track.samples[1].bytes += track.samples[2].bytes;
    track.samples[1].duration += track.samples[2].duration;
    track.samples.erase(track.samples.begin() + 2);
    const std::filesystem::path source = WriteMovie(folder / "source.mov", movie);
    const std::vector<std::string> shown = FrameChecksums(source);
    const std::vector<uint32_t> sizes = ShownSizes(source);
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(AreDistinct(shown));
    for (uint32_t start = 0; start < shown.size(); ++start) {
        TrimExactlyOrNot(source, folder / "trimmed.mov", start, 2, shown, sizes);
    }
}

// Where frames count the pictures (no rate from the host, or a source that the readers count so),
// a copy of one edit is read at its rate: a range whose pictures do not each last one frame would
// be described as more frames, at another rate. Such a range is refused, unless the source's
// edits show it, whose copy re-times its pictures onto the frames; any other is trimmed and
// described as its frames at the source's rate.
TEST(TrimsByPictures, HoldExactlyTheirFramesAtTheSourcesRateOrAreRefused)
{
    constexpr int kRate = 25;
    const ScratchFolder folder;
    const TestMovie encoded = LoadMovie(MakeMovie(
        folder / "encoded.mov",
        {.width = 32, .height = 16, .frames = 6, .rate = "25", .numbered = true}, "-c:v prores"));
    ASSERT_TRUE(AreDistinct(FrameChecksums(folder / "encoded.mov")));
    const struct
    {
        const char* name;
        std::vector<uint32_t> held; ///< how many frames each picture lasts
        uint32_t start;
        uint32_t count;
        bool isRefused;
    } cases[] = {
        {"the last picture held for 3 frames", {1, 1, 1, 3}, 2, 2, true},
        {"the last picture held for 3 frames", {1, 1, 1, 3}, 3, 1, true},
        {"the last picture held for 3 frames", {1, 1, 1, 3}, 0, 3, false},
        {"a picture held for 2 frames", {1, 2, 1, 1, 1}, 0, 2, true},
        {"a picture held for 2 frames", {1, 2, 1, 1, 1}, 2, 3, false},
        {"even", {1, 1, 1, 1, 1, 1}, 1, 4, false},
        {"even", {1, 1, 1, 1, 1, 1}, 5, 1, false},
        // Its rate is a frame of its own length, as its copy's is.
        {"one picture held for 3 frames", {3}, 0, 1, false},
    };
    const std::filesystem::path source = folder / "source.mov";
    const std::filesystem::path output = folder / "trimmed.mov";
    for (const auto& test : cases) {
        SCOPED_TRACE(fmt::format("{}: {} frames from {}", test.name, test.count, test.start));
        TestMovie movie = encoded;
        std::vector<TestSample>& samples = movie.tracks.at(0).samples;
        samples.resize(test.held.size());
        for (size_t at = 0; at < samples.size(); ++at)
            samples[at].duration *= test.held[at];
        WriteMovie(source, movie);
        const std::vector<std::string> shown = FrameChecksums(source);
        ASSERT_EQ(shown.size(), test.held.size());
        // With no rate, and with the source's rate where two edits show the source, one after the
        // other: frames count the pictures either way.
        const std::vector<bool> rates =
            test.held.size() > 1 ? std::vector<bool>{false, true} : std::vector<bool>{false};
        for (const bool hasRate : rates) {
            SCOPED_TRACE(hasRate ? "the host's rate" : "no rate");
            if (hasRate) {
                const uint32_t movieFrame = movie.timeScale / kRate;
                const uint32_t mediaFrame = encoded.tracks[0].samples[0].duration;
                uint32_t frames = 0;
                for (const uint32_t held : test.held)
                    frames += held;
                movie.tracks[0].edits = {{movieFrame, 0},
                                         {(frames - 1) * movieFrame, int32_t(mediaFrame)}};
                WriteMovie(source, movie);
            }
            const LobrinServer::FrameRate rate =
                hasRate ? LobrinServer::FrameRate{kRate, 1} : LobrinServer::FrameRate{};
            const int result =
                LobrinServer::TrimMovie(test.start, test.count, rate, source, output);
            // With the host's rate the first frame is the first edit's and the rest the second's,
            // and frames count the pictures one by one: a range over both is copied by two edits,
            // each picture as long as the source shows it, and one within the second that no copy
            // of one edit shows, by an edit of its own, each picture re-timed onto a frame.
            if (test.isRefused && !hasRate) {
                EXPECT_EQ(result, TrimExit::kBadSource);
                EXPECT_FALSE(exists(output));
                continue;
            }
            ASSERT_EQ(result, TrimExit::kOk);
            EXPECT_EQ(FrameChecksums(output),
                      std::vector<std::string>(shown.begin() + test.start,
                                               shown.begin() + test.start + test.count));
            LobrinProtocol::MovieFacts facts;
            ASSERT_TRUE(LobrinServer::FrameReader::Open(output, {}, facts));
            EXPECT_EQ(facts.frameCount, int32_t(test.count));
            const int32_t frameLength = test.held.size() > 1 ? 1 : int32_t(test.held[0]);
            EXPECT_EQ(facts.rateNumerator * frameLength, kRate * facts.rateDenominator);
            std::filesystem::remove(output);
        }
    }
}

/// Each frame of the first video track as the movie server's reader shows it, as checksums of
/// ffmpeg's framemd5 of its pictures in `pixelFormat`, the decoder's; `scratch` holds them.
std::vector<std::string> ReaderChecksums(const std::filesystem::path& path,
                                         const std::filesystem::path& scratch)
{
    LobrinProtocol::MovieFacts facts;
    const std::unique_ptr<LobrinServer::FrameReader> reader =
        LobrinServer::FrameReader::Open(path, {}, facts);
    if (!reader) {
        return {};
    }
    std::string raw;
    for (int32_t frame = 0; frame < facts.frameCount; ++frame) {
        const AVFrame* picture = reader->Read(frame);
        if (!picture || picture->format != AV_PIX_FMT_YUV420P) {
            return {};
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? (picture->width + 1) / 2 : picture->width;
            const int height = plane ? (picture->height + 1) / 2 : picture->height;
            for (int row = 0; row < height; ++row) {
                raw.append(reinterpret_cast<const char*>(picture->data[plane]) +
                               ptrdiff_t(row) * picture->linesize[plane],
                           size_t(width));
            }
        }
    }
    WriteFile(scratch, raw);
    return RawFrameChecksums(scratch, "yuv420p", facts.width, facts.height);
}

/// Trims `count` frames from `start` of `source` at `rate` into `folder`: the copy shows, as the
/// movie server's reader reads it, `frames` from `start` on, or the trim is refused and leaves
/// nothing. Whether it copied.
bool TrimsAsReadOrRefuses(const std::filesystem::path& source, const ScratchFolder& folder,
                          LobrinServer::FrameRate rate, uint32_t start, uint32_t count,
                          const std::vector<std::string>& frames)
{
    SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
    const std::filesystem::path output = folder / "trimmed.mov";
    const int result = LobrinServer::TrimMovie(start, count, rate, source, output);
    if (result != TrimExit::kOk) {
        EXPECT_EQ(result, TrimExit::kBadSource);
        EXPECT_FALSE(exists(output));
        return false;
    }
    EXPECT_EQ(ReaderChecksums(output, folder / "frames.yuv"),
              std::vector<std::string>(frames.begin() + start, frames.begin() + start + count));
    std::filesystem::remove(output);
    return true;
}

// A remux that moves the later pictures in decode order on can set two neighbouring pictures
// of a pyramid of B frames a unit apart against the order of their decoding: the picture shown
// later by the decoder, which reads its reference first, is stamped a unit earlier. Readers take
// such near times in the decoder's order, so each frame still shows ffmpeg's picture of it in
// turn; every range around them is copied showing exactly those pictures, or refused.
TEST(TrimsOfOddTimes, PicturesAUnitApartAgainstTheDecodersOrderAreCopiedAsShownOrRefused)
{
    constexpr int kPictures = 36;
    const struct
    {
        const char* rate;
        uint32_t timeScale;
        uint32_t frame; ///< in the time scale
    } cases[] = {
        {"24", 600, 25}, {"25", 1000, 40}, {"30", 90000, 3000}, {"30000/1001", 30000, 1001}};
    const ScratchFolder folder;
    const std::filesystem::path source = folder / "source.mov";
    for (const auto& test : cases) {
        SCOPED_TRACE(fmt::format("{} at {}", test.rate, test.timeScale));
        TestMovie movie = LoadMovie(MakeMovie(
            folder / "encoded.mov", {.frames = kPictures, .rate = test.rate, .numbered = true},
            fmt::format("-c:v libx264 -bf 3 -b-pyramid normal -g 12 -pix_fmt yuv420p "
                        "-video_track_timescale {}",
                        test.timeScale)));
        std::vector<TestSample>& samples = movie.tracks.at(0).samples;
        ASSERT_EQ(samples.size(), size_t{kPictures});
        // Each sample's shown time, and the samples in display order.
        const std::vector<int64_t> shownAt = ShownTimesByDecodeOrder(movie.tracks.at(0));
        std::vector<size_t> shown(samples.size());
        std::iota(shown.begin(), shown.end(), size_t{0});
        std::sort(shown.begin(), shown.end(),
                  [&](size_t a, size_t b) { return shownAt[a] < shownAt[b]; });
        // Pictures k and k + 1 where k + 1 is decoded first: k + 1 is moved to k's time, and k a
        // unit after it, both within k's frame; every other frame keeps its picture. Two such
        // pairs, apart.
        std::vector<size_t> pairs;
        for (size_t k = 6; k + 1 < shown.size() && pairs.size() < 2; ++k) {
            if (shown[k + 1] < shown[k] && (pairs.empty() || k > pairs.back() + 2)) {
                pairs.push_back(k);
            }
        }
        ASSERT_EQ(pairs.size(), 2u);
        for (const size_t k : pairs) {
            samples[shown[k + 1]].compositionOffset -= int32_t(test.frame);
            samples[shown[k]].compositionOffset += 1;
        }
        WriteMovie(source, movie);
        // One picture a frame, in the order in which ffmpeg decodes them.
        const std::vector<std::string> pictures = FrameChecksums(source, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), size_t{kPictures});
        ASSERT_TRUE(AreDistinct(pictures));
        const auto [numerator, denominator] = [&] {
            const std::string rate = test.rate;
            const size_t slash = rate.find('/');
            return slash == std::string::npos
                       ? std::pair{uint32_t(std::stoul(rate)), 1u}
                       : std::pair{uint32_t(std::stoul(rate.substr(0, slash))),
                                   uint32_t(std::stoul(rate.substr(slash + 1)))};
        }();
        const LobrinServer::FrameRate rate = {numerator, denominator};
        // The ranges that hold either picture of a pair or end or begin beside them; and one
        // that keeps away from both, which is copied.
        std::vector<std::pair<uint32_t, uint32_t>> ranges = {{2, 3}};
        for (const size_t k : pairs) {
            for (const uint32_t count : {2u, 3u}) {
                for (uint32_t start = uint32_t(k) - count;
                     start <= uint32_t(k) + 2 && start + count <= kPictures; ++start) {
                    ranges.emplace_back(start, count);
                }
            }
        }
        for (const auto& [start, count] : ranges) {
            EXPECT_TRUE(TrimsAsReadOrRefuses(source, folder, rate, start, count, pictures) ||
                        start != 2u)
                << "a range away from the pairs is copied";
        }
    }
}

// A movie that begins at an open GOP's key frame: H.264 at an I picture that is no IDR one,
// with its recovery point, which many writers list among the sync samples; HEVC at a CRA
// picture. A decoder that starts there holds the pictures after it until it gives the key frame
// out, and may drop those that it still holds at the end of a short copy: each copy holds as
// many later pictures, hidden, as it needs. Every range of up to three frames is copied showing
// ffmpeg's pictures of the source on both roads.
TEST(TrimsOfOpenGops, ShowEveryPictureOfTheRange)
{
    constexpr int kPictures = 24;
    constexpr int kGop = 8;
    const struct
    {
        const char* name;
        const char* codec;
        uint32_t timeScale;
    } cases[] = {
        {"H.264 with recovery points", "libx264 -bf 2 -x264-params b-pyramid=none:", 12800},
        {"H.264 at a coarse time scale", "libx264 -bf 2 -x264-params b-pyramid=none:", 600},
        {"HEVC", "libx265 -x265-params bframes=3:log-level=error:", 90000},
    };
    const ScratchFolder folder;
    const std::filesystem::path source = folder / "source.mov";
    const std::filesystem::path output = folder / "trimmed.mov";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestMovie movie = LoadMovie(MakeMovie(
            folder / "encoded.mov", {.width = 32, .height = 16, .frames = kPictures},
            fmt::format("-c:v {}open-gop=1:keyint={}:min-keyint={}:scenecut=0 -pix_fmt yuv420p "
                        "-video_track_timescale {}",
                        test.codec, kGop, kGop, test.timeScale)));
        // Each GOP's first picture in display order is its I picture, a sync sample. The movie
        // begins at the second, without the first GOP and the pictures shown before the I
        // picture that refer to it; those left are shown a frame each in their order.
        std::vector<TestSample>& samples = movie.tracks.at(0).samples;
        ASSERT_EQ(samples.size(), size_t{kPictures});
        const std::vector<int64_t> shownAt = ShownTimesByDecodeOrder(movie.tracks.at(0));
        const std::vector<int64_t> byTime = ShownTimes(movie.tracks.at(0));
        const int64_t open = byTime[kGop];
        std::vector<TestSample> kept;
        std::vector<int64_t> keptAt;
        for (size_t at = 0; at < samples.size(); ++at) {
            const bool isKey =
                (std::find(byTime.begin(), byTime.end(), shownAt[at]) - byTime.begin()) % kGop == 0;
            if (shownAt[at] >= open && (!kept.empty() || shownAt[at] == open)) {
                kept.push_back(samples[at]);
                kept.back().isSync = isKey;
                keptAt.push_back(shownAt[at]);
            }
        }
        std::vector<int64_t> keptByTime = keptAt;
        std::sort(keptByTime.begin(), keptByTime.end());
        const auto frame = int32_t(samples[0].duration);
        for (size_t at = 0; at < kept.size(); ++at) {
            const auto rank = int32_t(std::find(keptByTime.begin(), keptByTime.end(), keptAt[at]) -
                                      keptByTime.begin());
            kept[at].compositionOffset = (rank - int32_t(at)) * frame;
            kept[at].duration = uint32_t(frame);
        }
        samples = kept;
        movie.tracks.at(0).edits.clear();
        WriteMovie(source, movie);
        const int pictureCount = int(kept.size());
        const std::vector<std::string> pictures = FrameChecksums(source);
        ASSERT_EQ(pictures.size(), size_t(pictureCount));
        for (const bool byPictures : {false, true}) {
            const LobrinServer::FrameRate rate =
                byPictures ? LobrinServer::FrameRate{} : LobrinServer::FrameRate{25, 1};
            for (uint32_t count = 1; count <= 3; ++count) {
                for (uint32_t start = 0; start + count <= 6; ++start) {
                    SCOPED_TRACE(fmt::format("{} frames from {}{}", count, start,
                                             byPictures ? " by pictures" : ""));
                    const int result = LobrinServer::TrimMovie(start, count, rate, source, output);
                    ASSERT_EQ(result, TrimExit::kOk);
                    const std::vector<std::string> range(pictures.begin() + start,
                                                         pictures.begin() + start + count);
                    EXPECT_EQ(FrameChecksums(output), range);
                    EXPECT_EQ(ReaderChecksums(output, folder / "frames.yuv"), range);
                    std::filesystem::remove(output);
                }
            }
        }
    }
}

// A remux that moves the later pictures in decode order on by two frames and then one, the
// pictures jittering by a unit besides, as a setts filter leaves them, shifts the pictures shown
// near the gaps apart or together: the reader counts the frames of the rate over them. Every
// range that the trim copies shows at each frame the picture that the reader shows at the
// source's, one of ffmpeg's; those it cannot copy so are refused.
TEST(TrimsOfOddTimes, RangesAfterGapsOfJitteringPicturesShowTheReadersFramesOrAreRefused)
{
    constexpr int kPictures = 90;
    const struct
    {
        const char* rate;
        uint32_t timeScale;
        uint32_t frame; ///< in the time scale
    } cases[] = {{"30", 600, 20}, {"30", 90000, 3000}, {"25", 1000, 40}};
    const ScratchFolder folder;
    for (const auto& test : cases) {
        SCOPED_TRACE(fmt::format("{} at {}", test.rate, test.timeScale));
        const std::filesystem::path encoded =
            MakeMovie(folder / "encoded.mov", {.frames = kPictures, .rate = test.rate},
                      fmt::format("-c:v libx264 -bf 3 -b-pyramid normal -g 24 -pix_fmt yuv420p "
                                  "-video_track_timescale {}",
                                  test.timeScale));
        // Decode and shown times both move on by the same units for the packet decoded N-th.
        const auto moved = [&](const char* time) {
            return fmt::format("{}+{}*(2*gte(N\\,31)+gte(N\\,71))+gt(N\\,0)*(mod(N*7\\,3)-1)", time,
                               test.frame);
        };
        const std::filesystem::path source = folder / "source.mov";
        Ffmpeg({"-i", encoded.string()},
               fmt::format("-c copy -video_track_timescale {}", test.timeScale),
               {"-bsf:v", fmt::format("setts=pts={}:dts={}", moved("PTS"), moved("DTS")),
                source.string()});
        const std::vector<std::string> pictures = FrameChecksums(source, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), size_t{kPictures});
        // The times span three frames more than there are pictures, two and then one in which no
        // picture begins, by the shown times and the decode times alike (ffprobe counts samples).
        const std::vector<std::string> frames = ReaderChecksums(source, folder / "frames.yuv");
        ASSERT_EQ(frames.size(), size_t{kPictures + 3});
        for (const std::string& frame : frames) {
            EXPECT_NE(std::ranges::find(pictures, frame), pictures.end());
        }
        int copied = 0;
        for (uint32_t start = 24; start <= 76; start += start == 40 ? 26 : 1) {
            for (const uint32_t count : {2u, 3u}) {
                copied += TrimsAsReadOrRefuses(source, folder, {uint32_t(std::stoul(test.rate)), 1},
                                               start, count, frames);
            }
        }
        EXPECT_GT(copied, 0) << "ranges away from the gaps are copied";
    }
}

// Pictures of 30 a second at 600 whose times jitter by up to 0.3 of a frame, one of them held
// for two frames and, later, two a unit apart: the reader counts as many frames as ffprobe counts
// pictures, though its frames are not one for each picture. Each range about the hold is copied
// showing the reader's frames of the source, or refused: alike counts do not spare the check.
TEST(TrimsOfOddTimes, AHoldAndTwoPicturesInOneFrameThatCancelOutAreCopiedAsReadOrRefused)
{
    // The shown times of the pictures, in units, as a clock that jitters stamped them: held from
    // 220 to 261, and 1025 beside 1026.
    constexpr int64_t kShownAt[] = {
        0,   16,  45,  60,  81,  101,  125,  140,  161,  176,  203,  220,  261,  279,  304,
        317, 336, 365, 379, 394, 423,  436,  465,  475,  503,  524,  537,  561,  585,  599,
        623, 639, 663, 681, 706, 716,  738,  754,  780,  797,  822,  843,  864,  879,  904,
        921, 940, 959, 977, 998, 1025, 1026, 1037, 1061, 1082, 1102, 1118, 1141, 1161, 1175};
    constexpr uint32_t kFrame = 20;
    constexpr auto kPictures = int(std::size(kShownAt));
    const ScratchFolder folder;
    TestMovie movie = LoadMovie(
        MakeMovie(folder / "encoded.mov",
                  {.width = 64, .height = 48, .frames = kPictures, .rate = "30", .numbered = true},
                  "-c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p -video_track_timescale 600"));
    std::vector<TestSample>& samples = movie.tracks.at(0).samples;
    ASSERT_EQ(samples.size(), size_t{kPictures});
    for (size_t at = 0; at < samples.size(); ++at) {
        samples[at].duration =
            at + 1 < samples.size() ? uint32_t(kShownAt[at + 1] - kShownAt[at]) : kFrame;
        samples[at].compositionOffset = 0;
    }
    movie.tracks.at(0).edits.clear();
    const std::filesystem::path source = folder / "source.mov";
    WriteMovie(source, movie);
    const std::vector<std::string> pictures = FrameChecksums(source, "-fps_mode passthrough");
    ASSERT_EQ(pictures.size(), size_t{kPictures});
    ASSERT_TRUE(AreDistinct(pictures));
    const std::vector<std::string> frames = ReaderChecksums(source, folder / "frames.yuv");
    ASSERT_EQ(frames.size(), pictures.size()) << "the counts are alike";
    ASSERT_NE(frames, pictures) << "the frames are not one for each picture";
    int copied = 0;
    for (uint32_t start = 5; start <= 14; ++start) {
        for (const uint32_t count : {2u, 3u, 5u}) {
            copied += TrimsAsReadOrRefuses(source, folder, {30, 1}, start, count, frames);
        }
    }
    EXPECT_GT(copied, 0) << "ranges that the reader shows a picture each are copied";
}

// A remux that moves the pictures after a key frame a frame early each, to a unit after the one
// before, crowds two or three into one frame before as many empty ones; the reader shows each in
// a frame of its own. A copy of any range around them holds exactly ffmpeg's pictures of the
// range, none of a crowded neighbour that the range's time would take in, or is refused.
TEST(TrimsOfOddTimes, RangesOverPicturesCrowdedIntoOneFrameHoldExactlyTheirPictures)
{
    const ScratchFolder folder;
    // H.264 with B frames, and ProRes, whose pictures each stand alone, at a time scale that
    // states the rate and at one whose pictures jitter by up to two units besides.
    const struct
    {
        const char* codec;
        uint32_t timeScale;
        int jitter;
        int crowded;
    } cases[] = {{"libx264 -bf 2 -g 12 -pix_fmt yuv420p", 600, 0, 1},
                 {"libx264 -bf 2 -g 12 -pix_fmt yuv420p", 600, 0, 2},
                 {"prores -profile:v 0", 600, 0, 1},
                 {"prores -profile:v 0", 90000, 2, 2}};
    for (const auto& [codec, timeScale, jitter, crowded] : cases) {
        SCOPED_TRACE(fmt::format("{} at {}, {} moved", codec, timeScale, crowded));
        const bool isIntra = std::string_view(codec).starts_with("prores");
        const std::filesystem::path encoded =
            MakeMovie(folder / "encoded.mov",
                      {.width = 64, .height = 48, .frames = 36, .rate = "24", .numbered = true},
                      fmt::format("-c:v {} -video_track_timescale {}", codec, timeScale));
        std::vector<int64_t> shown;
        for (const Packet& packet : ProbePackets(encoded, "v:0"))
            shown.push_back(packet.pts);
        std::ranges::sort(shown);
        ASSERT_EQ(shown.size(), 36u);
        // Every picture after the first off its time by up to `jitter` units, and the crowded
        // ones a unit or two after the one before.
        std::vector<int64_t> times = shown;
        for (size_t picture = 1; jitter > 0 && picture < times.size(); ++picture)
            times[picture] += int64_t(picture) * 7 % (2 * jitter + 1) - jitter;
        for (size_t picture = 14; picture < size_t(14 + crowded); ++picture)
            times[picture] = times[picture - 1] + (jitter > 0 ? 2 : 1);
        std::string moved = "TS";
        for (size_t picture = 0; picture < times.size(); ++picture) {
            if (times[picture] != shown[picture])
                moved =
                    fmt::format("if(eq(TS\\,{})\\,{}\\,{})", shown[picture], times[picture], moved);
        }
        const std::filesystem::path source = folder / "source.mov";
        const auto timed = [&](const char* time) {
            std::string expression = moved;
            for (size_t at = expression.find("TS"); at != std::string::npos;
                 at = expression.find("TS", at + 3))
                expression.replace(at, 2, time);
            return expression;
        };
        Ffmpeg({"-i", encoded.string()},
               fmt::format("-c copy -video_track_timescale {}", timeScale),
               {"-bsf:v",
                isIntra ? fmt::format("setts=pts={}:dts={}", timed("PTS"), timed("DTS"))
                        : fmt::format("setts=pts={}", timed("PTS")),
                source.string()});
        const std::vector<std::string> pictures = FrameChecksums(source, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), 36u);
        if (!isIntra) {
            ASSERT_EQ(ReaderChecksums(source, folder / "frames.yuv"), pictures);
        }
        int copied = 0;
        for (uint32_t start = 11; start <= 17; ++start) {
            for (const uint32_t count : {1u, 2u, 3u}) {
                SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
                const std::filesystem::path output = folder / "trimmed.mov";
                const int result = LobrinServer::TrimMovie(start, count, {24, 1}, source, output);
                if (result != TrimExit::kOk) {
                    EXPECT_EQ(result, TrimExit::kBadSource);
                    EXPECT_FALSE(exists(output));
                    continue;
                }
                ++copied;
                EXPECT_EQ(FrameChecksums(output, "-fps_mode passthrough"),
                          std::vector<std::string>(pictures.begin() + start,
                                                   pictures.begin() + start + count));
                std::filesystem::remove(output);
            }
        }
        EXPECT_GT(copied, 0);
    }
}

// Two tracks whose local times look alike: a picture a unit after the one before, both in one
// frame's reach, and none in the next frame's. In a track of a picture to each frame otherwise,
// a clock moved it, and every picture is a frame of its own, as ffmpeg passes them through; in
// one that holds pictures elsewhere, as a screen recording does, the later replaced the earlier
// within its frame, which no frame shows, as ffmpeg's fps filter shows them. The reader and the
// copies of the ranges about the pair show those pictures, or the copies are refused.
TEST(TrimsOfOddTimes, APairInOneFrameIsEachAFrameUnlessTheTrackHoldsPictures)
{
    constexpr int kPictures = 36;
    const struct
    {
        const char* rate;
        uint32_t timeScale;
        uint32_t frame; ///< in the time scale
        LobrinServer::FrameRate frameRate;
    } rates[] = {{"24", 600, 25, {24, 1}},
                 {"24000/1001", 24000, 1001, {24000, 1001}},
                 {"30", 90000, 3000, {30, 1}}};
    const ScratchFolder folder;
    const std::filesystem::path source = folder / "source.mov";
    for (const auto& test : rates) {
        for (const bool holds : {false, true}) {
            SCOPED_TRACE(fmt::format("{} at {}{}", test.rate, test.timeScale,
                                     holds ? ", holding pictures" : ""));
            TestMovie movie = LoadMovie(MakeMovie(
                folder / "encoded.mov",
                {.width = 64,
                 .height = 48,
                 .frames = kPictures,
                 .rate = test.rate,
                 .numbered = true},
                fmt::format("-c:v libx264 -bf 0 -g 12 -pix_fmt yuv420p -video_track_timescale {}",
                            test.timeScale)));
            std::vector<TestSample>& samples = movie.tracks.at(0).samples;
            ASSERT_EQ(samples.size(), size_t{kPictures});
            // Picture 14 a unit after 13, and 15 a frame after 13; where the track holds,
            // picture 5 is held for three frames besides.
            for (size_t at = 0; at < samples.size(); ++at) {
                samples[at].duration = test.frame;
                samples[at].compositionOffset = 0;
            }
            samples[13].duration = 1;
            samples[14].duration = 2 * test.frame - 1;
            if (holds) {
                samples[5].duration = 3 * test.frame;
            }
            movie.tracks.at(0).edits.clear();
            WriteMovie(source, movie);
            const std::vector<std::string> pictures =
                FrameChecksums(source, "-fps_mode passthrough");
            ASSERT_EQ(pictures.size(), size_t{kPictures});
            ASSERT_TRUE(AreDistinct(pictures));
            const std::vector<std::string> atTheRate =
                FrameChecksums(source, fmt::format("-vf fps={}", test.rate));
            ASSERT_EQ(atTheRate.size(), size_t{kPictures} + (holds ? 2u : 0u));
            ASSERT_NE(atTheRate, pictures) << "the rate's frames show picture 13 in none";
            const std::vector<std::string>& expected = holds ? atTheRate : pictures;
            const std::vector<std::string> frames = ReaderChecksums(source, folder / "frames.yuv");
            EXPECT_EQ(frames, expected);
            if (frames != expected) {
                continue;
            }
            const uint32_t pair = holds ? 15 : 13;
            for (uint32_t start = pair - 2; start <= pair + 1; ++start) {
                for (const uint32_t count : {1u, 2u, 3u}) {
                    TrimsAsReadOrRefuses(source, folder, test.frameRate, start, count, expected);
                }
            }
        }
    }
}

} // namespace
} // namespace Testing
