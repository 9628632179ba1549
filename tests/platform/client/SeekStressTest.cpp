// The movie server gives the pictures of linear play, byte for byte as ffmpeg decodes them, in
// any order: forward, backward, shuffled and by random jumps, for every kind of movie that it
// serves, among them those that only the atom writer makes.
#include "tests/platform/client/ServerFrames.h"
#include "tests/support/FrameOrders.h"
#include "tests/support/ScratchTest.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <random>
#include <set>

namespace Testing {
namespace {

using LobrinClient::ServerConnection;
using LobrinProtocol::Status;
using std::filesystem::path;

constexpr int kFrames = 48;
const Clip kClip{.width = 64, .height = 48, .frames = kFrames, .numbered = true};

struct SeekCase
{
    std::string name;
    /// Makes the movie in the folder and gives its path.
    std::function<path(const ScratchFolder&)> make;
    /// The layout in which the server hands over the decoder's pictures, for ffmpeg's decoding.
    std::string layout = "yuv420p";
    /// ffmpeg's own view of the movie, when it is not ffmpeg's decoding of the movie itself.
    std::function<std::string(const ScratchFolder&, const std::string& layout)> reference = {};
};

path Encoded(const ScratchFolder& folder, std::string_view options, const Clip& clip = kClip,
             std::string_view name = "movie.mov")
{
    return MakeMovie(folder / name, clip, options);
}

/// Frames whose durations differ from each other: 1, 2, 3 and 2 ticks of 1/75 s in turn.
#define VARIABLE_DURATIONS                                                                         \
    "-vf setpts=(3*N+mod(N\\,4)-eq(mod(N\\,4)\\,3)*2)/(75*TB) -fps_mode vfr "                      \
    "-video_track_timescale 600 "

using ThreeRuns = std::array<const char*, 3>;

/// The profile, entropy coding and reordering change at packet 2 and again later.
constexpr ThreeRuns kOtherProfiles = {
    "-c:v libx264 -profile:v baseline -pix_fmt yuv420p",
    "-c:v libx264 -profile:v high -bf 2 -g 8 -x264-params open-gop=1 -pix_fmt yuv420p",
    "-c:v libx264 -profile:v main -bf 1 -g 6 -coder 0 -pix_fmt yuv420p",
};
/// Each run numbers its sequence parameter set differently, so that a decoder that kept the
/// last run's sets would find none of that number.
constexpr ThreeRuns kOtherParameterSetIds = {
    "-c:v libx264 -profile:v high -bf 2 -g 5 -x264-params sps-id=3 -pix_fmt yuv420p",
    "-c:v libx264 -profile:v main -bf 3 -g 12 -x264-params sps-id=17:open-gop=1 -pix_fmt yuv420p",
    "-c:v libx264 -profile:v high -bf 1 -g 7 -x264-params sps-id=0:b-pyramid=none -pix_fmt "
    "yuv420p",
};

/// H.264 in three runs, each with its own sample description and parameter sets, the second
/// beginning at packet 2.
path ThreeDescriptions(const ScratchFolder& folder, const ThreeRuns& options)
{
    const int lengths[] = {2, 26, 20};
    TestMovie movie;
    TestTrack* track = nullptr;
    int64_t time = 0;
    for (uint32_t run = 0; run < 3; ++run) {
        Clip clip = kClip;
        clip.frames = lengths[run];
        TestMovie part = LoadMovie(Encoded(folder, options[run], clip, fmt::format("{}.mov", run)));
        if (!track) {
            movie = part;
            track = &movie.tracks.at(0);
            track->samples.clear();
            track->descriptions.clear();
            track->edits.clear();
        }
        track->descriptions.push_back(part.tracks.at(0).descriptions.at(0));
        // Each run is shown right after the last, its reordering delay cut off: its first picture
        // shown when its first sample is decoded. A B picture is then shown before it is decoded.
        const auto frame = int32_t(track->timeScale / 25);
        int32_t firstShown = INT32_MAX;
        for (size_t at = 0; at < part.tracks[0].samples.size(); ++at)
            firstShown = std::min(firstShown, int32_t(at) * frame +
                                                  part.tracks[0].samples[at].compositionOffset);
        for (TestSample sample : part.tracks[0].samples) {
            sample.description = run + 1;
            sample.compositionOffset -= firstShown;
            sample.duration = uint32_t(frame);
            track->samples.push_back(sample);
        }
        time += lengths[run];
    }
    return WriteMovie(folder / "movie.mov", movie);
}

std::string ThreeDescriptionsReference(const ScratchFolder& folder, const std::string& layout)
{
    std::string frames;
    for (int run = 0; run < 3; ++run)
        frames += DecodeVideo(folder / fmt::format("{}.mov", run), "-pix_fmt " + layout);
    return frames;
}

/// The movie with its own edit replaced: each of `edits` shows `length` frames from a frame of
/// the media on, counted in display order.
path Edited(const ScratchFolder& folder, std::string_view options,
            std::vector<std::pair<int, int>> edits, bool compressed = false)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    TestTrack& track = movie.tracks.at(0);
    const int32_t shift = track.edits.empty() ? 0 : track.edits[0].mediaTime;
    const uint32_t frame = track.timeScale / 25;
    track.edits.clear();
    for (const auto& [first, length] : edits)
        track.edits.push_back(
            {uint32_t(length) * movie.timeScale / 25, shift + int32_t(first * frame)});
    movie.compressedHeader = compressed;
    return WriteMovie(folder / "movie.mov", movie);
}

/// ffmpeg's own movie, its header deflated.
path Compressed(const ScratchFolder& folder, std::string_view options)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    movie.compressedHeader = true;
    return WriteMovie(folder / "movie.mov", movie);
}

/// ffmpeg's own movie, with every fifth sample called a key frame whatever it is.
path FalseKeyFrames(const ScratchFolder& folder, std::string_view options)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    std::vector<TestSample>& samples = movie.tracks.at(0).samples;
    for (size_t sample = 0; sample < samples.size(); sample += 5)
        samples[sample].isSync = true;
    return WriteMovie(folder / "movie.mov", movie);
}

/// ffmpeg's own movie with its composition offsets and edit dropped, as a movie of Sorenson Video 3
/// with B frames is stored: each sample stands at its decode time, and only the decoder, which
/// shows its pictures late, reorders them.
path WithoutCompositionOffsets(const ScratchFolder& folder, std::string_view options)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    TestTrack& track = movie.tracks.at(0);
    for (TestSample& sample : track.samples)
        sample.compositionOffset = 0;
    track.edits.clear();
    return WriteMovie(folder / "movie.mov", movie);
}

/// ffmpeg's own movie, its edit begun `units` of the media's time scale later, inside the first
/// picture, and ending where it did, as a writer whose clock put the first picture a little before
/// the track's start leaves it: that picture is still shown, from the edit's start, where the edit
/// begins less than an eighth of a frame into it.
path EditInsideTheFirstPicture(const ScratchFolder& folder, std::string_view options, int32_t units)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    const TestTrack& track = movie.tracks.at(0);
    TestEdit& edit = movie.tracks.at(0).edits.at(0);
    edit.mediaTime += units;
    edit.duration -=
        uint32_t((uint64_t(units) * movie.timeScale + track.timeScale - 1) / track.timeScale);
    return WriteMovie(folder / "movie.mov", movie);
}

/// ffmpeg's own movie, its edit begun one unit of the media's time scale after the picture shown
/// `frame` frames after its first, and ending where it did.
path EditAUnitAfter(const ScratchFolder& folder, std::string_view options, int frame)
{
    TestMovie movie = LoadMovie(Encoded(folder, options, kClip, "source.mov"));
    const TestTrack& track = movie.tracks.at(0);
    TestEdit& edit = movie.tracks.at(0).edits.at(0);
    const int32_t units = frame * int32_t(track.timeScale / 25) + 1;
    edit.mediaTime += units;
    edit.duration -=
        uint32_t((uint64_t(units) * movie.timeScale + track.timeScale - 1) / track.timeScale);
    return WriteMovie(folder / "movie.mov", movie);
}

/// What a player shows of those: the pictures of the movie with its offsets.
std::string SourceReference(const ScratchFolder& folder, const std::string& layout)
{
    return DecodeVideo(folder / "source.mov", "-pix_fmt " + layout);
}

/// ffmpeg's decoding on one thread: its frame threads give other pictures from one decoding to the
/// next for some streams.
std::string OneThreadReference(const ScratchFolder& folder, const std::string& layout)
{
    return Ffmpeg(
        {"-threads", "1", "-i", folder / "movie.mov", "-map", "0:v:0", "-fps_mode", "passthrough"},
        "-pix_fmt " + layout, {"-f", "rawvideo", "-"});
}

/// x265's HEVC in slices, one for each row of coding tree blocks of `ctu` pixels, with B frames
/// and open groups.
std::string HevcInSlices(int ctu, int slices, std::string_view layout = "yuv420p")
{
    return fmt::format("-c:v libx265 -tag:v hvc1 -pix_fmt {} -x265-params "
                       "log-level=error:keyint=12:bframes=3:open-gop=1:ctu={}:slices={}",
                       layout, ctu, slices);
}

std::vector<SeekCase> Cases()
{
    const auto ffmpeg = [](std::string options, Clip clip = kClip) {
        return [=](const ScratchFolder& folder) { return Encoded(folder, options, clip); };
    };
    const auto editInside = [](std::string bFrames, int timeScale, int32_t units) {
        return [=](const ScratchFolder& folder) {
            return EditInsideTheFirstPicture(
                folder,
                fmt::format("-c:v libx264 -g 12 {} -pix_fmt yuv420p -video_track_timescale {}",
                            bFrames, timeScale),
                units);
        };
    };
    const Clip h263{.width = 128, .height = 96, .frames = kFrames};
    const Clip dv{.width = 720, .height = 480, .frames = 12, .rate = "30000/1001"};
    return {
        {"H264WithBFramesAndOpenGops",
         ffmpeg("-c:v libx264 -g 12 -bf 3 -x264-params open-gop=1 -pix_fmt yuv420p")},
        // Its groups are closed, each begun by an IDR picture: a run from one brings out what
        // the decoder holds by ending its packets, on frame threads too.
        {"H264WithBFramesAndClosedGops",
         ffmpeg("-c:v libx264 -g 12 -bf 3 -x264-params b-pyramid=normal:scenecut=0 -pix_fmt "
                "yuv420p")},
        // Interlaced as macroblock pairs, each picture in slices of its own, and groups whose
        // IDR pictures come where a cut forces them, 1 to 7 pictures apart.
        {"H264MbaffInSlicesWithForcedKeyFrames",
         ffmpeg("-c:v libx264 -g 50 -bf 3 -flags +ildct+ilme -x264-params "
                "tff=1:slices=3:scenecut=0 -force_key_frames expr:eq(mod(n*n,7),1) "
                "-pix_fmt yuv420p -video_track_timescale 2997",
                {.width = 64,
                 .height = 64,
                 .frames = kFrames,
                 .rate = "30000/1001",
                 .numbered = true})},
        {"H264ClosedGopsWithFalseKeyFrames",
         [](const ScratchFolder& folder) {
             return FalseKeyFrames(folder, "-c:v libx264 -g 12 -bf 3 -x264-params b-pyramid=strict"
                                           " -pix_fmt yuv420p -video_track_timescale 90000");
         }},
        {"AnEditThatBeginsInsideAClosedGopWithAPyramidOfBFrames",
         [](const ScratchFolder& folder) {
             return Edited(folder,
                           "-c:v libx264 -g 12 -bf 3 -x264-params b-pyramid=normal -pix_fmt "
                           "yuv420p -video_track_timescale 24000",
                           {{9, 30}, {2, 6}});
         }},
        {"Hevc", ffmpeg("-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                        "log-level=error:keyint=12:bframes=3:open-gop=1")},
        // Closed groups, begun by IDR pictures with two RADL pictures shown before them, and
        // without.
        {"HevcWithClosedGopsAndLeadingPictures",
         ffmpeg("-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                "log-level=error:keyint=12:min-keyint=12:scenecut=0:bframes=3:open-gop=0:radl=2:"
                "crf=12 -video_track_timescale 30000")},
        // One or two blocks across, whatever the block's size: frame threads mix such pictures.
        {"HevcInSlicesTwoBlocksAcrossCropped",
         ffmpeg(HevcInSlices(32, 2),
                {.width = 62, .height = 46, .frames = kFrames, .numbered = true}),
         "yuv420p", OneThreadReference},
        {"HevcInSlicesTwoBlocksAcrossIn444",
         ffmpeg(HevcInSlices(32, 2, "yuv444p"),
                {.width = 64, .height = 48, .frames = kFrames, .numbered = true}),
         "yuv444p", OneThreadReference},
        {"HevcInSlicesTwoLargestBlocksAcross",
         ffmpeg(HevcInSlices(64, 2),
                {.width = 128, .height = 96, .frames = kFrames, .numbered = true}),
         "yuv420p", OneThreadReference},
        {"HevcInSlicesOneBlockAcross",
         ffmpeg(HevcInSlices(32, 5),
                {.width = 32, .height = 160, .frames = kFrames, .numbered = true}),
         "yuv420p", OneThreadReference},
        // Three blocks across are decoded on frame threads, as ffmpeg's own on one thread.
        {"HevcInSlicesThreeBlocksAcross",
         ffmpeg(HevcInSlices(64, 3),
                {.width = 190, .height = 150, .frames = kFrames, .numbered = true}),
         "yuv420p", OneThreadReference},
        {"HevcWithClosedGops", ffmpeg("-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                                      "log-level=error:keyint=12:bframes=3:open-gop=0")},
        // Every picture a key frame: any of them starts a run on the decoder that is there.
        {"AllIntraH264", ffmpeg("-c:v libx264 -g 1 -pix_fmt yuv420p")},
        {"Jpeg2000", ffmpeg("-c:v jpeg2000 -pix_fmt yuv420p")},
        {"Mpeg4WithBFrames", ffmpeg("-c:v mpeg4 -g 12 -bf 2")},
        {"Mpeg1", ffmpeg("-c:v mpeg1video -g 12 -bf 2")},
        // Long chains of references keep it from the native reader.
        {"Mpeg2", ffmpeg("-c:v mpeg2video -g 24 -bf 2")},
        {"H263", ffmpeg("-c:v h263", h263)},
        {"Svq1", ffmpeg("-c:v svq1"), "yuv410p"},
        {"Cinepak", ffmpeg("-c:v cinepak"), "rgb24"},
        {"MotionJpegA", ffmpeg("-c:v mjpeg -tag:v mjpa"), "yuvj420p"},
        {"AnimationWithDeltaFrames", ffmpeg("-c:v qtrle -g 10"), "rgb24"},
        {"Png", ffmpeg("-c:v png"), "rgb24"},
        {"DvStream", ffmpeg("-c:v dvvideo -pix_fmt yuv411p -f dv", dv), "yuv411p"},
        {"VariableDurations",
         ffmpeg(VARIABLE_DURATIONS "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p")},
        {"ThreeSampleDescriptions",
         [](const ScratchFolder& folder) { return ThreeDescriptions(folder, kOtherProfiles); },
         "yuv420p", ThreeDescriptionsReference},
        {"ThreeSampleDescriptionsWithOtherParameterSetIds",
         [](const ScratchFolder& folder) {
             return ThreeDescriptions(folder, kOtherParameterSetIds);
         },
         "yuv420p", ThreeDescriptionsReference},
        {"CompressedHeaderEditBetweenKeyFramesAndVariableDurations",
         [](const ScratchFolder& folder) {
             return Edited(folder, VARIABLE_DURATIONS "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p",
                           {{7, 30}}, true);
         }},
        // ffmpeg's demuxer hides the first picture, which begins before the edit. A fifth of a
        // frame into a picture that lasts its frame, as a cut leaves it, the next is the first, as
        // ffmpeg shows it.
        {"AnEditThatBeginsAUnitInsideTheFirstPictureAt1000", editInside("-bf 2", 1000, 1),
         "yuv420p", SourceReference},
        {"AnEditThatBeginsAUnitInsideTheFirstPictureAt600", editInside("-bf 0", 600, 1), "yuv420p",
         SourceReference},
        {"AnEditThatBeginsATenthOfAFrameInsideTheFirstPictureAt90000",
         editInside("-bf 3", 90000, 360), "yuv420p", SourceReference},
        {"AnEditThatBeginsAFifthOfAFrameInsideTheFirstPictureAt24000",
         editInside("-bf 2", 24000, 192)},
        // Within the track, an edit that begins a unit after a key frame of a closed group
        // begins with the next picture, as ffmpeg shows it, though the demuxer's packets begin
        // with that key frame alone before the edit.
        {"AnEditThatBeginsAUnitAfterAKeyFrameWithinTheTrack",
         [](const ScratchFolder& folder) {
             return EditAUnitAfter(folder,
                                   "-c:v libx264 -g 12 -bf 0 -pix_fmt yuv420p "
                                   "-video_track_timescale 1000",
                                   12);
         }},
        {"AnEditThatBeginsAUnitAfterAKeyFrameWithBFramesWithinTheTrack",
         [](const ScratchFolder& folder) {
             return EditAUnitAfter(folder,
                                   "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p "
                                   "-video_track_timescale 90000",
                                   24);
         }},
        {"AnEditThatBeginsBetweenKeyFrames",
         [](const ScratchFolder& folder) {
             return Edited(folder, "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p", {{5, 36}});
         }},
        {"TwoEditsThatBeginBetweenKeyFrames",
         [](const ScratchFolder& folder) {
             return Edited(folder, "-c:v mpeg4 -g 12 -bf 2", {{27, 15}, {3, 20}});
         }},
        // Decoded from a fresh decoder, such a sample gives a picture of nothing, unflagged.
        {"Mpeg4WithFalseKeyFrames",
         [](const ScratchFolder& folder) {
             return FalseKeyFrames(folder, "-c:v mpeg4 -g 24 -bf 2");
         }},
        {"HevcWithFalseKeyFrames",
         [](const ScratchFolder& folder) {
             return FalseKeyFrames(folder, "-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                                           "log-level=error:keyint=24:bframes=3");
         }},
        {"H264WithBFramesWithoutCompositionOffsets",
         [](const ScratchFolder& folder) {
             return WithoutCompositionOffsets(folder, "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p");
         },
         "yuv420p", SourceReference},
        // Its groups are open: the B frames decoded after a key frame are shown before it.
        {"Mpeg4WithOpenGopsWithoutCompositionOffsets",
         [](const ScratchFolder& folder) {
             return WithoutCompositionOffsets(folder, "-c:v mpeg4 -g 12 -bf 2");
         },
         "yuv420p", SourceReference},
        {"CompressedHeaderWithVariableDurationsAndBFrames",
         [](const ScratchFolder& folder) {
             return Compressed(folder, VARIABLE_DURATIONS "-c:v mpeg4 -g 12 -bf 2");
         }},
    };
}

class SeekStress : public ScratchTest<SeekCase>
{};

TEST_P(SeekStress, EveryOrderGivesTheBytesOfLinearPlay)
{
    const SeekCase& c = GetParam();
    const path movie = c.make(mFolder);
    const std::string expected =
        c.reference ? c.reference(mFolder, c.layout) : DecodeVideo(movie, "-pix_fmt " + c.layout);
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(ServerConnection().Open(movie, facts), Status::Ok);
    ASSERT_GT(facts.frameCount, 0);
    const std::string first = DecodeVideo(movie, "-frames:v 1 -pix_fmt " + c.layout);
    ASSERT_EQ(expected.size() % first.size(), 0u);
    EXPECT_EQ(facts.frameCount, int(expected.size() / first.size()));
    // Runs made apart number their pictures each from 0.
    if (!c.reference) {
        std::vector<std::string> pictures;
        for (size_t at = 0; at < expected.size(); at += first.size())
            pictures.push_back(expected.substr(at, first.size()));
        ASSERT_TRUE(AreDistinct(pictures));
    }
    ExpectEveryOrderGives(movie, expected, facts.frameCount);
}

void PrintTo(const SeekCase& c, std::ostream* stream)
{
    *stream << c.name;
}

INSTANTIATE_TEST_SUITE_P(, SeekStress, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// H.264 with B frames at the rates and time scales that cameras and phones write, the shown
// times moved by a clock that jitters by up to 0.4 of a frame, as ffmpeg's setts filter writes
// them: neighbours then may begin within a quarter of a frame of each other, and a reference
// picture decoded before the B frames shown ahead of it a few units after the last of them.
struct JitterCase
{
    std::string rate;
    uint32_t timeScale;
    int jitterPercent; ///< of a frame, either way; 0 for none
    std::string options = "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p";
    /// The frame of the media, in display order, at which an edit of the rest begins; 0 for
    /// ffmpeg's own edit.
    int editFrom = 0;
};

const std::string kPyramid =
    "-c:v libx264 -g 12 -bf 3 -x264-params b-pyramid=normal -pix_fmt yuv420p";

// Its first key frame, moved early, lies before ffmpeg's edit, and the first picture shown is a B
// frame off its own frame's time.
const std::string kOpenGop =
    "-c:v libx264 -g 24 -bf 3 -x264-params open-gop=1:b-pyramid=normal -pix_fmt yuv420p";

const JitterCase kJitterCases[] = {
    {"24000/1001", 90000, 0},
    {"24000/1001", 90000, 40},
    {"30000/1001", 600, 40},
    {"25", 1000, 0, kPyramid},
    {"25", 1000, 40},
    {"60000/1001", 60000, 40},
    {"30", 30000, 0},
    {"30", 30000, 40},
    {"30000/1001", 1000, 40, kPyramid, 7},
    {"30", 30000, 40, kOpenGop},
    {"30000/1001", 2997, 40, kOpenGop},
};

/// The case's movie: ffmpeg's, remuxed with its shown times jittering, each by its own amount
/// (a fixed pattern over the packets, in the filter's time base), and its edit replaced where
/// the case says.
path Jittering(const ScratchFolder& folder, const JitterCase& c)
{
    const path made =
        Encoded(folder, fmt::format("{} -video_track_timescale {}", c.options, c.timeScale),
                {.width = 64, .height = 48, .frames = 60, .rate = c.rate}, "made.mov");
    path movie = made;
    if (c.jitterPercent > 0) {
        const auto slash = c.rate.find('/');
        const std::string frame =
            slash == std::string::npos
                ? fmt::format("1/({}*TB)", c.rate)
                : fmt::format("{}/({}*TB)", c.rate.substr(slash + 1), c.rate.substr(0, slash));
        // Five amounts from the most early to the most late in turn over the packets, so that a
        // reference picture shown after a B frame often begins within a quarter frame of it.
        const std::string jitter =
            fmt::format("trunc((mod(N*7\\,5)-2)*{}*{}/200)", frame, c.jitterPercent);
        movie = folder / "jittering.mov";
        Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", c.timeScale),
               {"-bsf:v", fmt::format("setts=pts=PTS+{}", jitter), movie});
    }
    if (c.editFrom > 0) {
        TestMovie edited = LoadMovie(movie);
        TestTrack& track = edited.tracks.at(0);
        int64_t decoded = 0;
        for (const TestSample& sample : track.samples) {
            decoded += sample.duration;
        }
        const int64_t from = ShownTimes(track).at(size_t(c.editFrom));
        track.edits = {
            {uint32_t((decoded - from) * edited.timeScale / track.timeScale), int32_t(from)}};
        movie = WriteMovie(folder / "edited.mov", edited);
    }
    return movie;
}

class JitteringSeek : public ScratchTest<JitterCase>
{};

TEST_P(JitteringSeek, EveryJumpGivesFfmpegsPictureOfTheFramesIndex)
{
    const JitterCase& c = GetParam();
    const path movie = Jittering(mFolder, c);
    // The jitter moves the first picture 0.4 of a frame early, and ffmpeg's remux begins its edit
    // at the picture's old time, inside it, while every later picture keeps its frame, which
    // begins at the edit's start: the first is what shows through most of frame 0. ffmpeg's
    // demuxer hides it as a picture begun before the edit, and so gives each frame the next one's
    // picture, one too few; the pictures are therefore those of the movie as ffmpeg made it, whose
    // pictures begin on their frames' times. An edit of the case's own begins on a picture.
    const path reference = c.editFrom > 0 ? movie : mFolder / "made.mov";
    if (c.editFrom == 0 && c.jitterPercent > 0) {
        ASSERT_EQ(FrameChecksums(movie, "-fps_mode passthrough").size(), 59u);
    }
    // The bytes of which framemd5 gives the checksums, picture by picture.
    const std::string expected = DecodeVideo(reference, "-pix_fmt yuv420p");
    const size_t pictures = FrameChecksums(reference, "-fps_mode passthrough").size();
    if (c.editFrom == 0) {
        ASSERT_EQ(pictures, 60u);
    }
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(ServerConnection().Open(movie, facts), Status::Ok);
    ASSERT_EQ(size_t(facts.frameCount), pictures);
    // Backward in steps that stop among the B frames of a group, shuffled, by jumps and rocking.
    ExpectEveryOrderGives(movie, expected, facts.frameCount);
}

void PrintTo(const JitterCase& c, std::ostream* stream)
{
    *stream << c.rate << " at " << c.timeScale << ", jittering " << c.jitterPercent << "%"
            << (c.options == kPyramid   ? ", pyramid"
                : c.options == kOpenGop ? ", open GOP"
                                        : "")
            << (c.editFrom ? fmt::format(", edit from {}", c.editFrom) : "");
}

INSTANTIATE_TEST_SUITE_P(, JitteringSeek, testing::ValuesIn(kJitterCases), [](const auto& info) {
    const JitterCase& c = info.param;
    std::string rate = c.rate;
    std::ranges::replace(rate, '/', '_');
    return fmt::format("H264_{}_At{}_Jitter{}{}{}", rate, c.timeScale, c.jitterPercent,
                       c.options == kPyramid   ? "_Pyramid"
                       : c.options == kOpenGop ? "_OpenGop"
                                               : "",
                       c.editFrom ? "_Edit" : "");
});

// A remux that moves the second picture after a key frame a frame early, to a unit or two after
// the first, leaves two pictures in one frame and none in the next: each is a frame of its own,
// in the order shown, as ffmpeg decodes them, in H.264 with and without B frames at the rates and
// time scales that cameras and phones write, in any order of reading. (The fps filter at the
// rate shows the later picture twice and never the earlier.) So it is where an editor moves a run
// of several, each `units` after the one before, leaving as many frames empty after them, more
// than a frame's look around them, its last picture alone in the next frame's reach or not
// (without B frames, whose decode times would have to move too).
struct CrowdedCase
{
    std::string rate;
    uint32_t timeScale;
    int units; ///< after the first picture that the moved one begins
    int bFrames;
    int moved = 1; ///< pictures moved, from 14 on
};

const CrowdedCase kCrowdedCases[] = {
    {"24", 600, 1, 0},
    {"24", 600, 1, 2},
    {"25", 1000, 2, 2},
    {"30000/1001", 24000, 1, 0},
    {"30", 90000, 2, 2},
    {"24", 90000, 1, 0},
    {"30", 1000, 1, 0, 7},
    {"24000/1001", 24000, 1, 0, 6},
    {"30000/1001", 2997, 1, 0, 5},
    {"25", 600, 1, 0, 9},
    {"60000/1001", 90000, 1, 0, 8},
    {"30", 600, 2, 0, 11},
    {"30", 600, 1, 0, 19},
};

class CrowdedSeek : public testing::TestWithParam<CrowdedCase>
{
protected:
    const ScratchFolder mFolder;
};

TEST_P(CrowdedSeek, PicturesThatShareAFrameBeforeAnEmptyOneAreEachShown)
{
    const CrowdedCase& c = GetParam();
    const path made = Encoded(
        mFolder,
        fmt::format("-c:v libx264 -g 12 -x264-params keyint=12 -bf {} "
                    "-pix_fmt yuv420p -video_track_timescale {}",
                    c.bFrames, c.timeScale),
        {.width = 64, .height = 48, .frames = 36, .rate = c.rate, .numbered = true}, "made.mov");
    // Picture 14, the second after the key frame at 12, a frame early and `units` after 13, and
    // the moved ones after it each `units` after the one before.
    const std::vector<int64_t> shown = [&] {
        std::vector<int64_t> times;
        for (const Packet& packet : ProbePackets(made, "v:0"))
            times.push_back(packet.pts);
        std::ranges::sort(times);
        return times;
    }();
    ASSERT_EQ(shown.size(), 36u);
    const path movie = mFolder / "crowded.mov";
    std::string times = "PTS";
    for (int at = 14 + c.moved - 1; at >= 14; --at)
        times = fmt::format("if(eq(PTS\\,{})\\,{}\\,{})", shown[size_t(at)],
                            shown[13] + (at - 13) * c.units, times);
    Ffmpeg({"-i", made}, fmt::format("-c copy -video_track_timescale {}", c.timeScale),
           {"-bsf:v", "setts=pts=" + times, movie});
    std::vector<int64_t> moved;
    for (const Packet& packet : ProbePackets(movie, "v:0"))
        moved.push_back(packet.pts);
    std::ranges::sort(moved);
    for (int at = 14; at < 14 + c.moved; ++at)
        ASSERT_EQ(moved[size_t(at)], shown[13] + (at - 13) * c.units);
    // One picture a frame, all of them, as many as the samples.
    const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
    ASSERT_EQ(pictures.size(), 36u);
    ASSERT_EQ(std::set(pictures.begin(), pictures.end()).size(), pictures.size());
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(ServerConnection().Open(movie, facts), Status::Ok);
    ASSERT_EQ(facts.frameCount, 36);
    ExpectEveryOrderGives(movie, DecodeVideo(movie, "-pix_fmt yuv420p"), facts.frameCount);
}

void PrintTo(const CrowdedCase& c, std::ostream* stream)
{
    *stream << c.rate << " at " << c.timeScale << ", " << c.moved << " moved " << c.units
            << " units apart, " << c.bFrames << " B frames";
}

INSTANTIATE_TEST_SUITE_P(, CrowdedSeek, testing::ValuesIn(kCrowdedCases), [](const auto& info) {
    const CrowdedCase& c = info.param;
    std::string rate = c.rate;
    std::ranges::replace(rate, '/', '_');
    return fmt::format("H264_{}_At{}_{}Units_B{}{}", rate, c.timeScale, c.units, c.bFrames,
                       c.moved > 1 ? fmt::format("_{}Moved", c.moved) : "");
});

} // namespace
} // namespace Testing

namespace Testing {
namespace {

TEST(DamagedMovies, GiveNoPictureThatTheDecoderFlaggedOrThatFollowsARefusedPacket)
{
    const ScratchFolder folder;
    const path source = Encoded(folder, "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p");
    const std::string expected = DecodeVideo(source, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;
    // A P frame of the second group of pictures, shown at place 17.
    const size_t damaged = 14;
    const std::vector<Packet> packets = ProbePackets(source, "v:0");
    ASSERT_FALSE(packets.at(damaged).isKey);

    const std::pair<std::string, std::function<std::string(const std::string&)>> damages[] = {
        {"noise", [](const std::string& bytes) { return Noise(bytes.size(), 5); }},
        {"cut", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 3); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        TestMovie movie = LoadMovie(source);
        std::string& bytes = movie.tracks.at(0).samples.at(damaged).bytes;
        bytes = damage(bytes);
        const path broken = WriteMovie(folder / "broken.mov", movie);

        std::vector<int> order(kFrames);
        std::iota(order.begin(), order.end(), 0);
        std::vector<int> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
        order.insert(order.end(), shuffled.begin(), shuffled.end());
        const std::vector<std::optional<std::string>> pictures = ReadServerFrames(broken, order);
        int failed = 0;
        for (size_t at = 0; at < order.size(); ++at) {
            const int frame = order[at];
            if (!pictures[at]) {
                ++failed;
                // Only pictures of the damaged group may fail.
                EXPECT_TRUE(frame >= 12 && frame < 24) << frame;
                continue;
            }
            // Whatever is given is the picture itself.
            EXPECT_TRUE(*pictures[at] ==
                        std::string_view(expected).substr(size_t(frame) * frameSize, frameSize))
                << frame;
        }
        EXPECT_GT(failed, 0);
    }
}

// Of narrow HEVC pictures in slices the decoder reads samples that no picture wrote, on one thread
// too: ffmpeg's own decoding gives some of them otherwise from one run to the next, and here the
// pictures after about two seconds of one long group. Whatever the order, each frame is one and the
// same picture on every read: that of linear play from a server just opened.
TEST(NarrowHevcInSlices, GiveEachFrameOneAndTheSamePictureOnEveryRead)
{
    const ScratchFolder folder;
    constexpr int kCount = 96;
    const path movie = Encoded(folder,
                               "-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                               "log-level=error:ctu=32:slices=2",
                               {.width = 64, .height = 48, .frames = kCount, .rate = "24"});
    std::vector<int> forward(kCount);
    std::iota(forward.begin(), forward.end(), 0);
    std::string linear;
    for (const std::optional<std::string>& picture : ReadServerFrames(movie, forward)) {
        ASSERT_TRUE(picture.has_value());
        linear += *picture;
    }
    // The size of ffmpeg's pictures, and the first of them, which a key frame begins.
    const std::string first = DecodeVideo(movie, "-frames:v 1 -pix_fmt yuv420p");
    ASSERT_EQ(linear.size(), first.size() * kCount);
    EXPECT_EQ(linear.substr(0, first.size()), first);
    ExpectEveryOrderGives(movie, linear, kCount);
}

/// A long group of 1080p pictures, as ffmpeg makes it with `options` and then, where `edits` are
/// given, with those edits (first frame and length, at 25 frames a second) in place of its own.
struct LargeGroupCase
{
    std::string name;
    std::string options;
    std::string rate;
    int count = 36;
    std::vector<std::pair<int, int>> edits = {};
};

class OneLongGroupOfLargePictures : public ScratchTest<LargeGroupCase>
{};

// Pictures so large that the budget for those decoded on the way holds fewer than twice the picks
// announced: shuffled, a run passes over B frames that nothing is decoded from and that nobody
// announced, and the pictures after them still stand in their places, whatever the time scale,
// held pictures or edits; also where the frames announced are not those asked for next.
TEST_P(OneLongGroupOfLargePictures, EveryOrderGivesTheBytesOfLinearPlay)
{
    const LargeGroupCase& c = GetParam();
    path movie = MakeMovie(
        mFolder / "source.mov",
        {.width = 1920, .height = 1080, .frames = c.count, .rate = c.rate, .numbered = true},
        c.options);
    if (!c.edits.empty()) {
        TestMovie edited = LoadMovie(movie);
        TestTrack& track = edited.tracks.at(0);
        const int32_t shift = track.edits.empty() ? 0 : track.edits[0].mediaTime;
        const uint32_t frame = track.timeScale / 25;
        track.edits.clear();
        for (const auto& [first, length] : c.edits)
            track.edits.push_back(
                {uint32_t(length) * edited.timeScale / 25, shift + int32_t(first * frame)});
        movie = WriteMovie(mFolder / "movie.mov", edited);
    }
    const std::string expected = DecodeVideo(movie, "-pix_fmt yuv420p");
    const size_t frameSize = DecodeVideo(movie, "-frames:v 1 -pix_fmt yuv420p").size();
    LobrinProtocol::MovieFacts facts;
    ASSERT_EQ(ServerConnection().Open(movie, facts), Status::Ok);
    ASSERT_GT(frameSize, 0u);
    ASSERT_EQ(size_t(facts.frameCount) * frameSize, expected.size());
    const int count = facts.frameCount;
    ExpectEveryOrderGives(movie, expected, count);

    // Shuffled, then back and forth with repeats, each request announcing frames at random.
    std::mt19937 random(11);
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    order.insert(order.end(), {3, 3, count - 1, 0, count / 2, count / 2 + 1, 1});
    ServerConnection server;
    ASSERT_EQ(server.Open(movie, facts), Status::Ok);
    int wrong = 0;
    for (size_t at = 0; at < order.size(); ++at) {
        LobrinProtocol::UpcomingFrames upcoming;
        for (upcoming.count = 0; upcoming.count < 12; ++upcoming.count)
            upcoming.frames[upcoming.count] = int(random() % uint32_t(count));
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        const int frame = order[at];
        const bool right =
            server.ReadFrame(frame, layout, pixels, upcoming) == Status::Ok &&
            std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()) ==
                std::string_view(expected).substr(size_t(frame) * frameSize, frameSize);
        if (!right && wrong++ < 3)
            ADD_FAILURE() << "frame " << frame << " asked for as number " << at
                          << " among other frames announced";
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , OneLongGroupOfLargePictures,
    testing::Values(
        LargeGroupCase{"PyramidsAt90000",
                       "-c:v libx264 -preset veryfast -g 40 -bf 3 -x264-params "
                       "b-pyramid=normal:scenecut=0 -pix_fmt yuv420p -video_track_timescale 90000",
                       "24000/1001", 40},
        LargeGroupCase{"StrictPyramidsAt2997",
                       "-c:v libx264 -preset ultrafast -g 40 -bf 3 -x264-params "
                       "b-pyramid=strict:scenecut=0 -pix_fmt yuv420p -video_track_timescale 2997",
                       "30000/1001"},
        LargeGroupCase{"HeldPictures",
                       VARIABLE_DURATIONS "-c:v libx264 -preset ultrafast -g 40 -bf 2 "
                                          "-x264-params scenecut=0 -pix_fmt yuv420p",
                       "25"},
        LargeGroupCase{"Edits",
                       "-c:v libx264 -preset ultrafast -g 40 -bf 2 -x264-params scenecut=0 "
                       "-pix_fmt yuv420p",
                       "25",
                       36,
                       {{5, 10}, {20, 12}, {8, 4}}},
        LargeGroupCase{"HevcOpenGops",
                       "-c:v libx265 -tag:v hvc1 -preset ultrafast -pix_fmt yuv420p -x265-params "
                       "log-level=error:keyint=18:bframes=3:open-gop=1:scenecut=0",
                       "25"}),
    [](const testing::TestParamInfo<LargeGroupCase>& info) { return info.param.name; });

TEST(MoviesWithoutTheirFirstKeyFrame, GiveNoPictureBeforeTheFirstKeyFrameAndTheRestInPlace)
{
    // The decoder gives no picture for the packets before the first key frame, which counting
    // from the first packet would take for the next pictures.
    const ScratchFolder folder;
    const path source = Encoded(folder, "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p");
    const std::string expected = DecodeVideo(source, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;
    TestMovie movie = LoadMovie(source);
    TestTrack& track = movie.tracks.at(0);
    ASSERT_TRUE(track.samples.at(0).isSync);
    track.samples.erase(track.samples.begin());
    track.edits.clear();
    const path cut = WriteMovie(folder / "cut.mov", movie);
    // The rest of the first group of pictures, shown first, leans on the missing key frame.
    const int undecodable = 11;

    for (const auto& [name, order] : FrameOrders(kFrames - 1)) {
        SCOPED_TRACE(name);
        const std::vector<std::optional<std::string>> pictures = ReadServerFrames(cut, order);
        for (size_t at = 0; at < order.size(); ++at) {
            const int frame = order[at];
            if (frame < undecodable) {
                EXPECT_FALSE(pictures[at].has_value()) << frame;
                continue;
            }
            ASSERT_TRUE(pictures[at].has_value()) << frame;
            EXPECT_TRUE(*pictures[at] ==
                        std::string_view(expected).substr(size_t(frame + 1) * frameSize, frameSize))
                << frame;
        }
    }
}

} // namespace
} // namespace Testing
