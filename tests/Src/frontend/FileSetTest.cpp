// Copying, moving, trimming and listing a movie's files: what works, and that no failure loses a
// byte of any file or leaves half a file behind.
#include "host/driver/AudioStream.h"
#include "host/driver/ImportError.h"
#include "host/driver/RecordText.h"
#include "host/suites/HostServices.h"
#include "tests/Src/native/NativeTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/CameraLook.h"

#include <array>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace Testing {
namespace {

using FileSet = NativeTest;
using Solvane::ImportError;
using Solvane::RecordText;

/// The plain size that the movie's compressed header states, which comes last, grows by `room`.
void AddHeaderRoom(const std::filesystem::path& path, uint32_t room)
{
    std::string bytes = ReadFile(path);
    const size_t at = bytes.rfind("cmvd") + 4;
    ASSERT_LT(at + 4, bytes.size());
    uint32_t size = 0;
    for (size_t byte = 0; byte < 4; ++byte)
        size = size << 8 | uint8_t(bytes[at + byte]);
    size += room;
    for (size_t byte = 0; byte < 4; ++byte)
        bytes[at + byte] = char(size >> (24 - 8 * byte));
    WriteFile(path, bytes);
}

/// The movie's sound, from its start, is `count` sample frames of `sound` (interleaved) from
/// `start` on, to the bit.
void ExpectToPlay(const Solvane::Movie& movie, const std::vector<float>& sound, int channels,
                  uint32_t start, uint32_t count)
{
    const auto played = Solvane::AudioStream(movie).Read(0, count);
    ASSERT_EQ(played.size(), size_t(channels));
    for (size_t channel = 0; channel < played.size(); ++channel) {
        ASSERT_EQ(played[channel].size(), size_t(count));
        for (size_t at = 0; at < played[channel].size(); ++at)
            ASSERT_EQ(played[channel][at], sound.at((start + at) * size_t(channels) + channel))
                << channel << " " << at;
    }
}

/// A folder on another file system than the build tree, removed with the object.
struct ForeignFolder
{
    std::filesystem::path path =
        std::filesystem::path("/dev/shm") / ("tovaline-test-" + std::to_string(getpid()));
    ForeignFolder() { std::filesystem::create_directories(path); }
    ~ForeignFolder() { std::filesystem::remove_all(path); }
};

/// While it lives, a write past `bytes` fails in this process and the servers that it starts, as
/// on a full disk; or, with `kills`, it kills the process that writes, as a crash would.
class WritesStopAt
{
public:
    explicit WritesStopAt(rlim_t bytes, bool kills = false)
    {
        getrlimit(RLIMIT_FSIZE, &mSaved);
        std::signal(SIGXFSZ, kills ? SIG_DFL : SIG_IGN);
        const rlimit limit{bytes, mSaved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WritesStopAt()
    {
        setrlimit(RLIMIT_FSIZE, &mSaved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    WritesStopAt(const WritesStopAt&) = delete;
    WritesStopAt& operator=(const WritesStopAt&) = delete;

private:
    rlimit mSaved{};
};

/// Nothing may be made there, not even by root.
const std::filesystem::path kUnwritableFolder = "/proc";

TEST_F(FileSet, ACopyOrMoveFollowsTheMovieToItsNewPath)
{
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(mPath, source);
    const std::string bytes = ReadFile(mPath);
    const ForeignFolder foreign;
    const std::filesystem::path copy = mFolder / "copy.mov";
    const std::filesystem::path moved = mFolder / "moved.mov";
    const std::filesystem::path away = foreign.path / "away.mov";
    {
        Movie movie(mPlugin, mPath);
        movie.Relocate(copy, false);
        EXPECT_EQ(ReadFile(copy), bytes);
        EXPECT_EQ(ReadFile(mPath), bytes);
        EXPECT_EQ(Read(movie, 2), Noise(kTinyFrameSize, 2));
    }
    {
        Movie movie(mPlugin, copy);
        movie.Relocate(moved, true);
        EXPECT_FALSE(exists(copy));
        EXPECT_EQ(ReadFile(moved), bytes);
        EXPECT_EQ(Read(movie, 4), Noise(kTinyFrameSize, 4));
        // Across file systems the source goes only once the copy is whole.
        movie.Relocate(away, true);
        EXPECT_FALSE(exists(moved));
        EXPECT_EQ(ReadFile(away), bytes);
        EXPECT_EQ(Read(movie, 1), Noise(kTinyFrameSize, 1));
    }
}

TEST_F(FileSet, AFailedCopyOrMoveLeavesEveryFileAndTheMovieAsTheyWere)
{
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(mPath, source);
    const std::string bytes = ReadFile(mPath);
    const std::filesystem::path existing = mFolder / "existing.mov";
    const std::filesystem::path notAFolder = mFolder / "file";
    std::ofstream(existing) << "earlier work";
    std::ofstream(notAFolder) << "a file";
    Movie movie(mPlugin, mPath);

    const ForeignFolder foreign;
    const std::filesystem::path destinations[] = {existing, mPath, notAFolder / "copy.mov",
                                                  mFolder / "none" / "copy.mov",
                                                  kUnwritableFolder / "copy.mov"};
    // A full disk: the copy, and a move to another file system, which is a copy too.
    const std::pair<std::filesystem::path, bool> fullDisk[] = {{mFolder / "full.mov", false},
                                                               {foreign.path / "full.mov", true}};
    std::vector<std::tuple<std::filesystem::path, bool, bool>> cases;
    for (const bool move : {false, true})
        for (const std::filesystem::path& destination : destinations)
            cases.emplace_back(destination, move, false);
    for (const auto& [destination, move] : fullDisk)
        cases.emplace_back(destination, move, true);
    for (const auto& [destination, move, isFull] : cases) {
        SCOPED_TRACE(destination.string() + (move ? " move" : " copy") + (isFull ? " full" : ""));
        {
            std::optional<WritesStopAt> full;
            if (isFull)
                full.emplace(bytes.size() / 2);
            EXPECT_EQ(ResultOfCall([&] { movie.Relocate(destination, move); }), 14);
        }
        EXPECT_EQ(ReadFile(mPath), bytes);
        EXPECT_EQ(ReadFile(existing), "earlier work");
        EXPECT_EQ(Read(movie, 3), Noise(kTinyFrameSize, 3));
    }
    EXPECT_TRUE(std::filesystem::is_empty(foreign.path));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path()))
        left.push_back(entry.path().filename());
    std::ranges::sort(left);
    // "frame" is where the fixture writes what it reads.
    EXPECT_THAT(left, testing::ElementsAre("existing.mov", "file", "frame", "movie.mov"));
}

TEST_F(FileSet, AMovieThatTheClientPlaysIsPlayedByItAtItsNewPath)
{
    SetFlag(LobrinClient::kDisabledFlag, "false");
    const std::filesystem::path sound = MakeSoundMovie(mFolder / "sound.aif", 1, 8000, 0.2, "");
    MakeMovie(mPath, {.width = 66, .height = 34, .frames = 6}, "-c:v libx264 -pix_fmt yuv420p");
    const std::string frames = DecodeVideo(mPath, "-pix_fmt yuv420p");
    const size_t frameSize = frames.size() / 6;
    const std::vector<float> samples = DecodeSound(sound);
    const ForeignFolder foreign;

    Movie video(mPlugin, mPath);
    Movie audio(mPlugin, sound);
    const std::pair<std::filesystem::path, bool> steps[] = {{mFolder / "copy.mov", false},
                                                            {mFolder / "moved.mov", true},
                                                            {foreign.path / "away.mov", true}};
    for (const auto& [destination, move] : steps) {
        SCOPED_TRACE(destination.string());
        video.Relocate(destination, move);
        EXPECT_TRUE(Read(video, 4) == frames.substr(4 * frameSize, frameSize));
        audio.Relocate(destination.string() + ".aif", move);
        const auto block = Solvane::AudioStream(audio).Read(0, 50);
        ASSERT_EQ(block.size(), 1u);
        EXPECT_TRUE(std::equal(block[0].begin(), block[0].end(), samples.begin()));
    }
    EXPECT_EQ(ReadFile(mPath).size(), ReadFile(foreign.path / "away.mov").size());
    EXPECT_FALSE(exists(mFolder / "copy.mov"));
}

TEST_F(FileSet, AMovieThatCannotBeOpenedAtItsNewPathStaysWhereItWas)
{
    // Only the movie client reads sound of this kind; once it is gone, the movie opens nowhere.
    const std::filesystem::path sound = MakeSoundMovie(mFolder / "sound.aif", 1, 8000, 0.2, "");
    const std::string bytes = ReadFile(sound);
    const ForeignFolder foreign;
    const std::pair<std::filesystem::path, bool> steps[] = {{mFolder / "copy.aif", false},
                                                            {mFolder / "moved.aif", true},
                                                            {foreign.path / "away.aif", true}};
    for (const auto& [destination, move] : steps) {
        SCOPED_TRACE(destination.string());
        SetFlag(LobrinClient::kDisabledFlag, "false");
        Movie movie(mPlugin, sound);
        SetFlag(LobrinClient::kDisabledFlag, "true");
        EXPECT_EQ(ResultOfCall([&] { movie.Relocate(destination, move); }), 14);
        EXPECT_EQ(ReadFile(sound), bytes);
        EXPECT_FALSE(exists(destination));
    }
    EXPECT_TRUE(std::filesystem::is_empty(foreign.path));
}

TEST_F(FileSet, TheListHoldsTheReferencedFilesEachOnceOrElseTheMovie)
{
    EXPECT_THAT(Open({.tracks = {TinyTrack()}}).ListInputFiles(),
                testing::ElementsAre(mPath.string()));

    const std::filesystem::path media = mFolder / "media.mov";
    TestMovie source{.tracks = {TinyTrack()}};
    WriteMovie(media, source);
    source.tracks[0].reference = UrlReference("file://" + media.native());
    source.tracks.push_back(source.tracks[0]);
    source.tracks[1].isEnabled = false;
    EXPECT_THAT(Open(source).ListInputFiles(), testing::ElementsAre(media.string()));
}

class Trim : public FileSet
{
protected:
    Trim()
    {
        SetFlag(LobrinClient::kDisabledFlag, "false");
        // The importer tells why it refused a copy through the usage events, as to solvane.
        Solvane::InstallUsageLogger();
    }

    /// The frame count of `path` on the native road, then through the movie client.
    std::array<int32_t, 2> CountsOnBothRoads(const std::filesystem::path& path)
    {
        std::array<int32_t, 2> counts{};
        counts[0] = Movie(mPlugin, path).GetFrameCount();
        SetFlag("QT.EnableDirectProResDecode", "0");
        counts[1] = Movie(mPlugin, path).GetFrameCount();
        vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
        return counts;
    }
};

TEST_F(Trim, CopiesTheFramesOfTheRangeAsTheyAre)
{
    MakeMovie(mPath, {.frames = 12}, SoundInput(2, 48000, 0.48) + " -c:a pcm_s16le -c:v prores");
    const std::string source = ReadFile(mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    Movie(mPlugin, mPath).Trim(3, 5, output);
    EXPECT_EQ(ReadFile(mPath), source);

    const std::string frames = DecodeVideo(mPath, "-pix_fmt yuv422p10le");
    const size_t frameSize = frames.size() / 12;
    EXPECT_EQ(DecodeVideo(output, "-pix_fmt yuv422p10le"),
              frames.substr(3 * frameSize, 5 * frameSize));
    // The sound of those frames comes along: 0.2 seconds of it.
    const std::vector<float> sound = DecodeSound(output);
    EXPECT_NEAR(double(sound.size()) / 2, 0.2 * 48000, 1024);
    EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), 5);
}

/// ffmpeg's checksum of each frame, in the order that the movie's edits show them.
std::vector<std::string> FrameHashes(const std::filesystem::path& path)
{
    return FrameChecksums(path);
}

// Animation's delta frames send a movie of it to the movie client, which tells the kind of its
// alpha in the fields of DV's pulldown; a copy of one key frame, which needs no other, the native
// road reads, which tells none there. Such a copy was refused as otherwise described, "in its
// pulldown: none, not code 1"; each copy holds its frames as ffmpeg decodes them.
TEST_F(Trim, ACopyOfOneFrameOfAnimationIsDescribedAsItsMovie)
{
    constexpr int kFrames = 25;
    MakeMovie(mPath, {.width = 64, .height = 48, .frames = kFrames, .alpha = true},
              "-c:v qtrle -pix_fmt argb");
    const Movie whole(mPlugin, mPath);
    const std::vector<std::string> hashes = FrameHashes(mPath);
    ASSERT_EQ(std::ssize(hashes), kFrames);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& [start, count] : {std::pair{0, 1}, {kFrames - 1, 1}, {0, 2}, {12, 1}}) {
        SCOPED_TRACE(testing::Message() << start << " + " << count);
        std::filesystem::remove(output);
        whole.Trim(uint32_t(start), uint32_t(count), output);
        EXPECT_EQ(FrameHashes(output),
                  std::vector(hashes.begin() + start, hashes.begin() + start + count));
        EXPECT_EQ(Movie(mPlugin, output).GetInfo().alpha, whole.GetInfo().alpha);
    }
}

// A copy of one frame has a sample table of one picture, and so no rate: the importer takes it
// for a still. Through the movie client a still told no kind of alpha, so that a copy of one
// frame of ProRes 4444 with alpha was refused as otherwise described, "in its alpha code: none,
// not code 1". With the direct decoder or without, in one edit or two, at either time scale, a copy
// of one frame or two is described as its movie, as ffprobe reads it too, and holds ffmpeg's
// pictures of the range, alpha and all.
TEST_F(Trim, ACopyOfOneFrameOfProResWithAlphaIsDescribedAsItsMovie)
{
    constexpr int kFrames = 12;
    constexpr const char* kPixels = "-pix_fmt yuva444p10le";
    const char* const probed[] = {"pix_fmt",         "field_order",    "color_space",
                                  "color_primaries", "color_transfer", "sample_aspect_ratio"};
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const int timeScale : {24000, 48000}) {
        MakeMovie(mPath, {.width = 96, .height = 54, .frames = kFrames, .rate = "24000/1001"},
                  fmt::format("-vf setsar=4/3 -c:v prores_ks -profile:v 4444 {} -colorspace bt709 "
                              "-color_primaries bt709 -color_trc bt709 -video_track_timescale {}",
                              kPixels, timeScale));
        TestMovie movie = LoadMovie(mPath);
        const uint32_t frame = movie.tracks[0].samples[0].duration;
        // The second form shows frames 6 to 11 and then 0 to 5, each run in an edit of its own.
        const uint32_t half = uint32_t(uint64_t{6} * frame * movie.timeScale / uint32_t(timeScale));
        movie.tracks[0].edits = {{half, int32_t(6 * frame)}, {half, 0}};
        const std::filesystem::path edited = WriteMovie(mFolder / "edited.mov", movie);
        for (const std::filesystem::path& source : {mPath, edited}) {
            const std::vector<std::string> hashes = FrameChecksums(source, kPixels);
            ASSERT_EQ(hashes.size(), size_t(kFrames));
            for (const bool isDirect : {true, false}) {
                SCOPED_TRACE(testing::Message() << timeScale << ", " << source.filename()
                                                << (isDirect ? ", direct" : ", client"));
                SetFlag("QT.EnableDirectProResDecode", isDirect ? "1" : "0");
                const Movie whole(mPlugin, source);
                ASSERT_EQ(whole.GetFrameCount(), kFrames);
                for (const auto& [start, count] : {std::pair{5, 1}, {0, 1}, {11, 1}, {5, 2}}) {
                    SCOPED_TRACE(testing::Message() << start << " + " << count);
                    std::filesystem::remove(output);
                    whole.Trim(uint32_t(start), uint32_t(count), output);
                    EXPECT_EQ(FrameChecksums(output, kPixels),
                              std::vector(hashes.begin() + start, hashes.begin() + start + count));
                    for (const char* entry : probed) {
                        EXPECT_EQ(ProbeStreams(output, entry).at(0),
                                  ProbeStreams(source, entry).at(0))
                            << entry;
                    }
                    const Movie copy(mPlugin, output);
                    const FileInfoRecord& was = whole.GetInfo();
                    const FileInfoRecord& is = copy.GetInfo();
                    EXPECT_EQ(is.alpha, AlphaCode::Straight);
                    EXPECT_EQ(std::tuple(is.alpha, is.fieldOrder, is.pixelAspectNumerator,
                                         is.pixelAspectDenominator, is.depth),
                              std::tuple(was.alpha, was.fieldOrder, was.pixelAspectNumerator,
                                         was.pixelAspectDenominator, was.depth));
                    // The movie client alone tells the kind of alpha, as code 1 for straight;
                    // the native road may read a copy in one edit of a movie that it sent there.
                    if (!isDirect) {
                        EXPECT_EQ(std::pair(is.hasPulldown, is.pulldownCode), std::pair(1, 1));
                        EXPECT_EQ(std::pair(was.hasPulldown, was.pulldownCode), std::pair(1, 1));
                    }
                }
            }
        }
    }
    vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
}

/// What ffprobe reads as the timecode of the movie's timecode track.
std::string ProbedTimecode(const std::filesystem::path& path)
{
    std::istringstream lines(
        ToolOutput({"ffprobe", "-v", "error", "-select_streams", "d", "-show_entries",
                    "stream_tags=timecode", "-of", "csv=p=0", path}));
    std::string line;
    std::getline(lines, line);
    return line;
}

/// A non-drop timecode `frames` frames after 10:59:59:20, at `rate` frames a second.
std::string TimecodeAfter(int frames, int rate)
{
    const int total = ((10 * 60 + 59) * 60 + 59) * rate + 20 + frames;
    return fmt::format("{:02}:{:02}:{:02}:{:02}", total / rate / 3600, total / rate / 60 % 60,
                       total / rate % 60, total % rate);
}

// Every source has B frames or stands alone frame by frame, with stereo PCM and a timecode track;
// every range is at the start, in the middle, at the end, or a single frame.
TEST_F(Trim, EachTrimShowsExactlyItsFramesWithTheirTimecodeAndSound)
{
    constexpr int kFrames = 30;
    constexpr int kRate = 25;
    constexpr int kSoundPerFrame = 48000 / kRate;
    const struct
    {
        const char* name;
        Clip clip;
        const char* codec;
        bool isNative;
        bool isIntra = false;
        /// The flag, and its value, that sends the codec to the movie client.
        std::pair<const char*, const char*> toClient = {};
    } sources[] = {
        {"H.264, B frames",
         {.width = 98, .height = 66},
         "libx264 -g 12 -bf 3 -pix_fmt yuv420p",
         false},
        {"H.264, open GOPs",
         {.width = 98, .height = 66},
         "libx264 -bf 2 -x264-params open-gop=1:keyint=10:min-keyint=10 -pix_fmt yuv420p",
         false},
        // Its last picture refers past the last key frame, to a picture before it.
        {"H.264, open GOPs of 12 with 3 B frames",
         {.width = 98, .height = 66},
         "libx264 -g 12 -bf 3 -x264-params open-gop=1 -pix_fmt yuv420p",
         false},
        {"XDCAM, open GOPs",
         {.width = 1920, .height = 1080},
         "mpeg2video -b:v 30M -g 12 -bf 2 -pix_fmt yuv422p -tag:v xd5c",
         true},
        {"XDCAM, closed GOPs",
         {.width = 1920, .height = 1080},
         "mpeg2video -b:v 30M -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -pix_fmt yuv422p "
         "-tag:v xd5c",
         true},
        {"ProRes",
         {.width = 98, .height = 66},
         "prores",
         true,
         true,
         {"QT.EnableDirectProResDecode", "0"}},
        {"DNxHD",
         {.width = 1920, .height = 1080},
         "dnxhd -b:v 120M -pix_fmt yuv422p",
         true,
         true,
         {"QT.DisableNativeDNxHDDecode", "true"}},
        {"DV", {.width = 720, .height = 576}, "dvvideo -pix_fmt yuv420p", true, true},
    };
    // In the XDCAM movies frame 13 is the first picture decoded after a key frame, and the two
    // shown before it are decoded after it.
    const std::pair<int, int> ranges[] = {{0, 5}, {13, 7}, {25, 5}, {17, 1}, {13, 1}};
    const std::filesystem::path output = mFolder / "trimmed.mov";

    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        Clip clip = source.clip;
        clip.frames = kFrames;
        MakeMovie(mPath, clip,
                  SoundInput(2, 48000, double(kFrames) / kRate) +
                      " -c:a pcm_s16le -timecode 10:59:59:20 -c:v " + source.codec);
        const std::vector<std::string> frames = FrameHashes(mPath);
        ASSERT_EQ(frames.size(), size_t(kFrames));
        const std::vector<float> sound = DecodeSound(mPath);
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
            std::filesystem::remove(output);
            Movie(mPlugin, mPath).Trim(uint32_t(start), uint32_t(count), output);

            EXPECT_EQ(
                FrameHashes(output),
                std::vector<std::string>(frames.begin() + start, frames.begin() + start + count));
            EXPECT_EQ(ProbedTimecode(output), TimecodeAfter(start, kRate));
            const std::vector<float> trimmedSound = DecodeSound(output);
            const size_t soundStart = size_t(start) * kSoundPerFrame * 2;
            EXPECT_NEAR(double(trimmedSound.size()) / 2, count * kSoundPerFrame, 1);
            ASSERT_LE(soundStart + trimmedSound.size(), sound.size());
            EXPECT_TRUE(std::equal(trimmedSound.begin(), trimmedSound.end(),
                                   sound.begin() + long(soundStart)));

            // The importer describes the trim as it would any movie: on the road it takes, on
            // the native road alone, and through the movie client where a flag sends it there.
            enum class Road
            {
                Chosen,
                Native,
                Client
            };
            for (const Road road : {Road::Chosen, Road::Native, Road::Client}) {
                if ((road == Road::Native && !source.isNative) ||
                    (road == Road::Client && !source.toClient.first))
                    continue;
                SCOPED_TRACE(int(road));
                SetFlag(LobrinClient::kDisabledFlag, road == Road::Native ? "true" : "false");
                if (road == Road::Client)
                    SetFlag(source.toClient.first, source.toClient.second);
                const Movie trimmed(mPlugin, output);
                EXPECT_EQ(trimmed.GetFrameCount(), count);
                // A movie of one sample is a still, which has no rate, on either road.
                const bool isStill = count == 1 && source.isIntra;
                EXPECT_EQ(trimmed.GetInfo().isStill, isStill);
                if (!isStill) {
                    EXPECT_EQ(trimmed.GetInfo().timeScale,
                              kRate * trimmed.GetInfo().sampleDuration);
                }
                EXPECT_EQ(RecordText(trimmed.GetTimeInfo().sourceTimecode),
                          TimecodeAfter(start, kRate));
                if (road == Road::Native) {
                    const Movie whole(mPlugin, mPath);
                    for (const int frame : {0, count - 1})
                        EXPECT_TRUE(Read(trimmed, frame) == Read(whole, start + frame)) << frame;
                }
                if (road == Road::Client)
                    vodurav::debug::DebugDatabase::Instance().RemoveEntry(source.toClient.first);
            }
            SetFlag(LobrinClient::kDisabledFlag, "false");
        }
    }
}

/// The sample descriptions of the movie's tracks, in their order, as they are stored.
std::vector<std::string> SampleDescriptions(const std::filesystem::path& path)
{
    const std::string file = ReadFile(path);
    std::vector<std::string> found;
    for (int index = 0; !AtomBody(file, {"moov", "trak"}, index).empty(); ++index)
        found.emplace_back(
            AtomBody(AtomBody(file, {"moov", "trak"}, index), {"mdia", "minf", "stbl", "stsd"}));
    return found;
}

/// A video description that ffmpeg wrote, under `tag` when one is given and with `extensions` in
/// place of the atoms that describe the picture; its decoder's own atoms ('avcC') stay.
std::string Redescribed(std::string_view description, std::string_view tag,
                        std::string_view extensions)
{
    constexpr size_t kFixedFields = 86;
    std::string kept;
    for (size_t at = kFixedFields; at + 8 <= description.size();) {
        const auto size = size_t(ReadBigEndian(description, at, 4));
        const std::string_view type = description.substr(at + 4, 4);
        if (size < 8 || at + size > description.size())
            break;
        if (type != "pasp" && type != "clap" && type != "fiel" && type != "colr" && type != "gama")
            kept += description.substr(at, size);
        at += size;
    }
    return Atom(tag.empty() ? description.substr(4, 4) : tag,
                std::string(description.substr(8, kFixedFields - 8)) + kept +
                    std::string(extensions));
}

std::string PixelAspect(uint32_t horizontal, uint32_t vertical)
{
    return Atom("pasp", U32(horizontal) + U32(vertical));
}

/// Two fields; 1 shows the top one first, 6 the bottom one, each stored first.
std::string Fields(int detail)
{
    return Atom("fiel", U8(2) + U8(detail));
}

std::string Colours(std::string_view kind, int primaries, int transfer, int matrix)
{
    return Atom("colr", std::string(kind) + U16(primaries) + U16(transfer) + U16(matrix) +
                            (kind == "nclx" ? U8(0) : ""));
}

/// The JSON of `solvane info`, without what a trim changes: the frames, the sound's length and
/// the timecode.
nlohmann::json DescriptionOf(const std::filesystem::path& path)
{
    nlohmann::json info =
        nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", path}));
    info["video"].erase("frames");
    for (nlohmann::json& sound : info["audio"])
        sound.erase("samples");
    info.erase("timecode");
    return info;
}

// Whatever the muxer would choose, the copy is described as its source is: its codec tag, its
// pixel aspect, clean aperture, fields and colours, and its sound and timecode descriptions, byte
// for byte. Its compressed sound, from a range that begins within a packet, keeps what its
// decoder needs before, so that each sample equals the source's.
TEST_F(Trim, ACopyIsDescribedAsItsSourceIsAndSoundsAsItDoes)
{
    const auto clap =
        Atom("clap", U32(88) + U32(1) + U32(60) + U32(1) + U32(0) + U32(1) + U32(0) + U32(1));
    const struct
    {
        const char* name;
        Clip clip;
        const char* codec;
        const char* tag = "";
        std::string extensions;
        const char* sound = "aac";
        std::string decoderOptions = {};
    } sources[] = {
        {"XDCAM 'xd5a' at its own rate, AAC",
         {.width = 1280, .height = 720, .frames = 12, .rate = "50"},
         "mpeg2video -b:v 20M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd5a"},
        {"XDCAM 'xd5a' at 25 frames a second, MP3",
         {.width = 1280, .height = 720, .frames = 8},
         "mpeg2video -b:v 20M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd5a",
         "",
         "libmp3lame"},
        {"XDCAM 'xd5e' at its own rate, AC-3",
         {.width = 1920, .height = 1080, .frames = 8},
         "mpeg2video -b:v 30M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd5e",
         "",
         "ac3",
         "-cons_noisegen 1"},
        {"XDCAM 'xd5e' at 50 frames a second",
         {.width = 1920, .height = 1080, .frames = 12, .rate = "50"},
         "mpeg2video -b:v 30M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd5e"},
        {"XDCAM 'xd55' at its own rate",
         {.width = 1280, .height = 720, .frames = 8},
         "mpeg2video -b:v 20M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd55"},
        {"XDCAM 'xd55' at 50 frames a second, MP3",
         {.width = 1280, .height = 720, .frames = 12, .rate = "50"},
         "mpeg2video -b:v 20M -g 6 -bf 2 -pix_fmt yuv422p",
         "xd55",
         "",
         "libmp3lame"},
        {"ProRes, 16:15, top field first, BT.709 'nclc', a gamma",
         {.width = 98, .height = 66, .frames = 8},
         "prores",
         "",
         PixelAspect(16, 15) + Fields(1) + Colours("nclc", 1, 1, 1) + Atom("gama", U32(0x23333))},
        {"DNxHR, 4:3, bottom field first, BT.2020 'nclx', MP3",
         {.width = 256, .height = 120, .frames = 8},
         "dnxhd -profile:v dnxhr_sq -pix_fmt yuv422p",
         "",
         PixelAspect(4, 3) + Fields(6) + Colours("nclx", 9, 14, 9),
         "libmp3lame"},
        {"H.264, 9:10 with a clean aperture, BT.709 'nclx', AC-3",
         {.width = 98, .height = 66, .frames = 8},
         "libx264 -g 4 -bf 2 -pix_fmt yuv420p",
         "",
         PixelAspect(9, 10) + clap + Colours("nclx", 1, 1, 1),
         "ac3",
         "-cons_noisegen 1"},
    };
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const std::vector<std::string> probed = {"codec_tag_string",    "field_order",
                                             "sample_aspect_ratio", "color_primaries",
                                             "color_transfer",      "color_space"};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const int rate = std::stoi(source.clip.rate);
        MakeMovie(made, source.clip,
                  SoundInput(2, 48000, double(source.clip.frames) / rate) + " -c:a " +
                      source.sound + " -timecode 10:59:59:20 -c:v " + source.codec);
        TestMovie movie = LoadMovie(made);
        ASSERT_EQ(movie.tracks.at(0).mediaType, "vide");
        std::string& description = movie.tracks[0].descriptions.at(0);
        description = Redescribed(description, source.tag, source.extensions);
        WriteMovie(mPath, movie);
        const Movie whole(mPlugin, mPath);
        const std::vector<float> sound = DecodeSound(mPath, 0, {}, source.decoderOptions);
        // Every range begins within a packet of every sound codec here.
        const int start = 2;
        const int count = 3;
        const int samplesPerFrame = 48000 / rate;
        std::filesystem::remove(output);
        whole.Trim(start, count, output);

        for (const std::string& entry : probed)
            EXPECT_EQ(ProbeStreams(output, entry), ProbeStreams(mPath, entry)) << entry;
        EXPECT_EQ(SampleDescriptions(output), SampleDescriptions(mPath));
        EXPECT_EQ(DescriptionOf(output), DescriptionOf(mPath));
        EXPECT_EQ(ProbedTimecode(output), TimecodeAfter(start, rate));

        const Movie trimmed(mPlugin, output);
        ASSERT_EQ(trimmed.GetFrameCount(), count);
        for (int frame = 0; frame < count; ++frame)
            EXPECT_TRUE(Read(trimmed, frame) == Read(whole, start + frame)) << frame;

        // By ffmpeg, and as the host reads it.
        const std::vector<float> trimmedSound = DecodeSound(output, 0, {}, source.decoderOptions);
        const auto kept = size_t(count * samplesPerFrame * 2);
        ASSERT_GE(trimmedSound.size(), kept);
        EXPECT_TRUE(std::equal(trimmedSound.begin(), trimmedSound.begin() + long(kept),
                               sound.begin() + start * samplesPerFrame * 2));
        const auto read = Solvane::AudioStream(trimmed).Read(0, uint32_t(count * samplesPerFrame));
        const auto expected = Solvane::AudioStream(whole).Read(start * samplesPerFrame,
                                                               uint32_t(count * samplesPerFrame));
        ASSERT_EQ(read.size(), 2u);
        for (size_t channel = 0; channel < read.size(); ++channel)
            EXPECT_TRUE(read[channel] == expected[channel]) << channel;
    }
}

// E-AC-3, which the movie client reads, fills the gaps of its spectrum with noise: a range that
// begins past the second of packets that a copy keeps before it sounds as the source's range does.
TEST_F(Trim, ACopyOfNoisySoundFromPastItsFirstSecondSoundsAsItsSourceDoes)
{
    constexpr int kStart = 47;
    constexpr int kCount = 4;
    constexpr int kPerFrame = 48000 / 25;
    MakeMovie(mPath, {.frames = 75},
              "-f lavfi -i anoisesrc=r=48000:d=3:a=0.3 -ac 2 -c:a eac3 -c:v libx264");
    const Movie whole(mPlugin, mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    whole.Trim(kStart, kCount, output);
    const Movie trimmed(mPlugin, output);
    const auto read = Solvane::AudioStream(trimmed).Read(0, uint32_t(kCount * kPerFrame));
    const auto expected =
        Solvane::AudioStream(whole).Read(kStart * kPerFrame, uint32_t(kCount * kPerFrame));
    ASSERT_EQ(read.size(), 2u);
    for (size_t channel = 0; channel < read.size(); ++channel)
        EXPECT_TRUE(read[channel] == expected[channel]) << channel;
}

// ffmpeg's fragments let the first AAC packet last until the pictures begin, and a sound that
// starts late leaves a gap after it: the host reads silence there, and a copy keeps the sound at
// its packets' times, so that the copy's sound is the source's over the frames of the range, as
// the host reads both and as ffmpeg decodes the source at its times with its gaps filled, from
// the first picture on.
TEST_F(Trim, ACopyOfSoundWithAGapAmongItsPacketsSoundsAsItsSourceDoesOverTheRange)
{
    // The largest difference between `some` and the samples of `all` from `from` on.
    const auto LargestDifference = [](const std::vector<float>& some, const std::vector<float>& all,
                                      size_t from) {
        float largest = 0;
        for (size_t at = 0; at < some.size(); ++at)
            largest = std::max(largest, std::abs(some[at] - all.at(from + at)));
        return largest;
    };
    // What the two decoders' arithmetic leaves apart; a sample's shift moves the tone by 0.03.
    constexpr float kDecoders = 1e-4F;
    const std::string fragments = " -movflags +frag_keyframe+empty_moov";
    const struct
    {
        const char* name;
        const char* file;
        int rate; ///< of the sound, in sample frames a second
        std::string options;
    } sources[] = {
        {"AAC in fragments", "made.mp4", 48000, SoundInput(1, 48000, 3) + "-c:a aac" + fragments},
        {"AAC in fragments, 0.3 seconds late", "made.mp4", 48000,
         "-itsoffset 0.3 " + SoundInput(1, 48000, 3) + "-c:a aac" + fragments},
        {"PCM in fragments of a QuickTime movie, 0.3 seconds late", "made.mov", 48000,
         "-itsoffset 0.3 " + SoundInput(1, 48000, 3) + "-c:a pcm_s16le -f mov" + fragments},
        // Whose packets state no durations: the demuxer cannot size ALAC's frames.
        {"ALAC in fragments, before the pictures", "made.mov", 44100,
         SoundInput(1, 44100, 3) + "-c:a alac -f mov -movflags +dash"},
        {"ALAC in fragments, 0.1371 seconds late", "made.mov", 48000,
         "-itsoffset 0.1371 " + SoundInput(1, 48000, 3) + "-c:a alac -f mov" + fragments},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const std::filesystem::path path = mFolder / source.file;
        std::filesystem::remove(path);
        MakeMovie(path, {.width = 94, .height = 58, .frames = 90, .rate = "30000/1001"},
                  source.options + " -c:v libx264 -bf 2 -g 12");
        const Movie whole(mPlugin, path);
        const std::vector<std::string> pictures = FrameChecksums(path);
        // From the first picture on, where the host's frames and sound begin.
        const std::vector<float> decoded = DecodeSoundBesidePictures(path);
        // Where the first picture begins, in units of 1/30000 s.
        const int64_t first =
            std::stoll(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                   "-show_entries", "stream=start_pts", "-of", "csv=p=0", path}));
        // At the start, within the gap and in the middle, past the first second.
        for (const auto& [start, count] : {std::pair{0, 5}, {12, 5}, {40, 7}}) {
            SCOPED_TRACE(start);
            std::filesystem::remove(output);
            whole.Trim(uint32_t(start), uint32_t(count), output);
            const Movie trimmed(mPlugin, output);
            ASSERT_EQ(trimmed.GetFrameCount(), count);
            EXPECT_EQ(FrameChecksums(output),
                      std::vector<std::string>(pictures.begin() + start,
                                               pictures.begin() + start + count));
            // Samples a unit of 1/30000 s; the range's last sample is the last that begins in it.
            const double perUnit = source.rate / 30000.0;
            const int64_t firstSample = std::llround(double(first + 1001 * start) * perUnit) -
                                        FindFirstPictureInSamples(path);
            const auto samples = uint32_t((int64_t(count) * 1001 * source.rate - 1) / 30000);
            const auto expected = Solvane::AudioStream(whole).Read(firstSample, samples);
            ASSERT_EQ(expected.size(), 1u);
            ASSERT_EQ(expected[0].size(), samples);
            ASSERT_LE(size_t(firstSample) + samples, decoded.size());
            // The host reads the source as ffmpeg decodes it from its start, after every rewind.
            EXPECT_EQ(LargestDifference(expected[0], decoded, size_t(firstSample)), 0.F);
            if (trimmed.GetInfo().audioChannels == 0) {
                // A range before the sound begins has none, and the host reads silence there.
                EXPECT_TRUE(std::all_of(expected[0].begin(), expected[0].end(),
                                        [](float sample) { return sample == 0; }));
                continue;
            }
            // The range's time in samples, which the sound covers: no more, no less.
            const int64_t rangeSamples = std::llround(count * 1001 * perUnit);
            EXPECT_EQ(trimmed.GetInfo().audioDuration, rangeSamples);
            const auto read = Solvane::AudioStream(trimmed).Read(0, samples);
            ASSERT_EQ(read.size(), 1u);
            ASSERT_EQ(read[0].size(), samples);
            // The host reads the copy as ffmpeg decodes it.
            const std::string copied = ToolOutput(
                {"ffmpeg", "-v", "error", "-i", output.string(), "-map", "0:a", "-af",
                 "aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0", "-f", "f32le", "-"});
            std::vector<float> copy(copied.size() / sizeof(float));
            std::memcpy(copy.data(), copied.data(), copy.size() * sizeof(float));
            // ffmpeg's decoding ends with the last packet that the edit shows: a gap after it, over
            // which the track still lasts as it states, is silence.
            const double lasts = std::stod(
                ToolOutput({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=duration", "-of", "csv=p=0", output}));
            EXPECT_EQ(std::llround(lasts * source.rate), rangeSamples);
            copy.resize(std::max(copy.size(), size_t{samples}), 0.F);
            EXPECT_LE(LargestDifference(read[0], copy, 0), kDecoders);
            // The copy states when its sound begins in the movie's units (1.6 samples at 48000):
            // where they cannot tell the sample, the sound begins a sample later, with silence
            // before, and keeps its time.
            const auto sounding = [](const std::vector<float>& some) {
                return size_t(std::ranges::find_if(some, [](float at) { return at != 0; }) -
                              some.begin());
            };
            const size_t begins = sounding(read[0]);
            ASSERT_LE(begins, sounding(expected[0]) + 1);
            EXPECT_LE(LargestDifference(
                          std::vector<float>(read[0].begin() + ptrdiff_t(begins), read[0].end()),
                          expected[0], begins),
                      kDecoders);
        }
    }
}

// A track of two descriptions, whose samples alternate between them, cannot keep both in a copy
// of one: the muxer's own description would then tell the host another compressor and pixel
// aspect, so the copy is refused and removed.
TEST_F(Trim, ACopyThatTheHostWouldFindOtherwiseIsRefusedAndLeavesNothing)
{
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 6}, "-c:v prores"));
    std::string& description = movie.tracks.at(0).descriptions.at(0);
    description = Redescribed(description, "", PixelAspect(16, 15));
    movie.tracks[0].descriptions.push_back(description);
    for (size_t at = 0; at < movie.tracks[0].samples.size(); ++at)
        movie.tracks[0].samples[at].description = uint32_t(1 + at % 2);
    WriteMovie(mPath, movie);
    const std::string source = ReadFile(mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    try {
        Movie(mPlugin, mPath).Trim(1, 3, output);
        ADD_FAILURE() << "trimmed";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.GetResult(), ImportResult::BadFile);
        // What differs is the muxer's choice; that the copy would be told otherwise is ours.
        EXPECT_THAT(error.what(),
                    testing::MatchesRegex(".*: cannot trim the movie: its copy would be described "
                                          "otherwise than the movie, in its [a-z ]+: .*, not .* "
                                          "\\(result 2\\)"));
    }
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(ReadFile(mPath), source);
}

/// The host's streams of a movie: stream after stream, until one is the last.
size_t CountStreams(const Solvane::Plugin& plugin, const std::filesystem::path& path)
{
    size_t streams = 1;
    while (streams < 16 && Movie(plugin, path, int32_t(streams - 1)).HasMoreStreams())
        ++streams;
    return streams;
}

// Sound whose channels have no usual layout is a stream for each channel on every road, so that
// the plain copy of a fragmented movie, which the movie client reads while the native road reads
// the copy, or of a range after a key frame, whose sound the compressed-sound road reads where the
// native road reads its source's, has its source's streams, each its source's channels of the range
// to the sample, as ffmpeg decodes them beside the pictures. The range lies within the first
// second, whose packets the copy keeps: IMA ADPCM's decoder carries its predictor across blocks.
TEST_F(Trim, ACopyOfSoundOfAnyLayoutHasTheStreamsAndSamplesOfItsSource)
{
    const std::string fragments = " -movflags +frag_keyframe+empty_moov";
    const struct
    {
        const char* name;
        int channels;
        std::string sound;
        size_t streams;
        // Whose channels the movie does not label, which the native road gives as a stream each.
        bool isUnlabelled = false;
    } cases[] = {
        {"AAC in 4 channels, fragmented", 4, "-c:a aac -aac_pns 0" + fragments, 4},
        {"AAC in 4 channels", 4, "-c:a aac -aac_pns 0", 4},
        {"AAC in 7.1, fragmented", 8, "-c:a aac -aac_pns 0" + fragments, 8},
        {"AAC in 5.1, fragmented", 6, "-c:a aac -aac_pns 0" + fragments, 1},
        {"ALAC in 4 channels, fragmented", 4, "-c:a alac" + fragments, 4},
        {"ALAC in 4 channels", 4, "-c:a alac", 4},
        // Whose first packet the muxer makes last until the pictures begin, and whose frame size
        // the demuxer does not state: the copy closes the gap by the blocks of 64 samples.
        {"IMA ADPCM in stereo, fragmented", 2, "-c:a adpcm_ima_qt" + fragments, 1},
        // Whose copy's pictures begin at the key frame before the range, so that the copy's sound
        // takes the compressed-sound road where its source's takes the native road's PCM.
        {"24-bit PCM in 7.1", 8, "-c:a pcm_s24le", 8},
        {"16-bit PCM in 4 channels", 4, "-c:a pcm_s16le", 4},
        {"16-bit PCM in 5 channels", 5, "-c:a pcm_s16le", 5},
        {"32-bit float PCM in 16 channels", 16, "-c:a pcm_f32le", 16},
        {"24-bit PCM in 5.1", 6, "-c:a pcm_s24le", 1},
        {"16-bit PCM in 6 unlabelled channels", 6, "-c:a pcm_s16le", 6, true},
        {"AAC in 6 unlabelled channels", 6, "-c:a aac -aac_pns 0", 1, true},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    constexpr int kStart = 7;
    constexpr int kCount = 9;
    constexpr size_t kPerFrame = 48000 / 25;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MakeMovie(mPath, {.frames = 25},
                  SoundInput(test.channels, 48000, 1) + test.sound + " -c:v libx264 -bf 2");
        if (test.isUnlabelled) {
            std::string bytes = ReadFile(mPath);
            const size_t at = bytes.find("chan");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 4, "free");
            WriteFile(mPath, bytes);
        }
        const std::vector<float> sound = DecodeSoundBesidePictures(mPath);
        ASSERT_EQ(CountStreams(mPlugin, mPath), test.streams);
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(kStart, kCount, output);
        ASSERT_EQ(CountStreams(mPlugin, output), test.streams);

        const auto perStream = size_t(test.channels) / test.streams;
        for (size_t stream = 0; stream < test.streams; ++stream) {
            const Movie copy(mPlugin, output, int32_t(stream));
            const auto read = Solvane::AudioStream(copy).Read(0, uint32_t(kCount * kPerFrame));
            ASSERT_EQ(read.size(), perStream);
            for (size_t channel = 0; channel < perStream; ++channel) {
                for (size_t at = 0; at < read[channel].size(); ++at)
                    ASSERT_EQ(read[channel][at],
                              sound.at((kStart * kPerFrame + at) * size_t(test.channels) +
                                       stream * perStream + channel))
                        << stream << " " << channel << " " << at;
            }
        }
    }
}

// ProRes whose edit begins just inside its first picture, as a writer's rounding leaves it, or
// whose first time is before its edit's (pictures that jitter about their frames' times), goes to
// the movie client, which shows that picture from the edit's start; a copy of a range,
// whose edit begins on a picture, is served natively. The pixel formats on offer and the
// compressor's name are the road's to choose, so the copy is made, holds ffmpeg's pictures of the
// range, and is told as its source in all else.
TEST_F(Trim, ACopyOfProResThatTheClientServesMayBeServedNatively)
{
    constexpr int kStart = 3;
    constexpr int kCount = 5;
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const bool jitters : {false, true}) {
        SCOPED_TRACE(jitters ? "jittering pictures" : "an edit just inside the first picture");
        std::filesystem::remove(mPath);
        std::filesystem::remove(output);
        std::filesystem::path made = mPath;
        if (jitters) {
            // Each picture up to 600 of 90000 units off its frame's time, the first before 0. The
            // later pictures keep their frames, so the first is shown at the edit's start, where
            // ffmpeg's reading of the remux hides it: the range's pictures are those as made.
            made = MakeMovie(mFolder / "made.mov",
                             {.width = 66, .height = 38, .frames = 30, .rate = "30000/1001"},
                             "-c:v prores_ks -video_track_timescale 90000");
            Ffmpeg({"-i", made.string()},
                   "-c copy -video_track_timescale 90000 "
                   "-bsf:v setts=ts=TS+(mod(N*7\\,5)-2)*300",
                   {mPath.string()});
        } else {
            made = MakeMovie(mFolder / "made.mov", {.frames = 12}, "-c:v prores");
            TestMovie movie = LoadMovie(made);
            TestTrack& video = movie.tracks.at(0);
            const auto frame = int32_t(video.samples.at(0).duration);
            video.edits = {{uint32_t(11 * movie.timeScale / 25), frame / 10}};
            WriteMovie(mPath, movie);
        }
        const std::vector<std::string> shown = FrameChecksums(made, "-fps_mode passthrough");
        ASSERT_GE(shown.size(), size_t{kStart + kCount});
        const Movie whole(mPlugin, mPath);
        ASSERT_EQ(whole.GetPixelFormats().front(), SvPixelFormat::BGRA_4444_8u);
        whole.Trim(kStart, kCount, output);
        const Movie trimmed(mPlugin, output);
        EXPECT_EQ(trimmed.GetPixelFormats().front(), SvPixelFormat::V210_422_10u_601);
        EXPECT_EQ(trimmed.GetFrameCount(), kCount);
        EXPECT_EQ(
            FrameChecksums(output, "-fps_mode passthrough"),
            std::vector<std::string>(shown.begin() + kStart, shown.begin() + kStart + kCount));
    }
}

// A camera look lies in the movie's keyed metadata, which the host asks for apart from the
// description's flag; a phone held upright, or a camera hung upside down, records its turn in the
// track's matrix, which every reader applies. A copy without either would show the range otherwise
// than the movie, in silence: it keeps both, and the host's check finds them alike.
TEST_F(Trim, ACopyKeepsTheCameraLookAndTheTurnOfThePicture)
{
    const std::array<int, 4> turns[] = {{1, 0, 0, 1}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    const auto rotation = [](const std::filesystem::path& path) {
        return ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream_side_data=rotation", "-of", "csv=p=0", path.string()});
    };
    for (const std::array<int, 4>& turn : turns) {
        SCOPED_TRACE(turn[0] * 2 + turn[1]);
        TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 6}, "-c:v prores"));
        movie.tracks.at(0).matrix = turn;
        movie.keyedValues = CameraLookValues(CameraLutBlock({.size = 5}));
        std::filesystem::remove(mPath);
        WriteMovie(mPath, movie);
        ASSERT_TRUE(Movie(mPlugin, mPath).OffersSourceSettings());
        const std::string source = ReadFile(mPath);
        const std::filesystem::path output = mFolder / "trimmed.mov";
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(1, 3, output);
        EXPECT_TRUE(Movie(mPlugin, output).OffersSourceSettings());
        EXPECT_EQ(rotation(output), rotation(mPath));
        EXPECT_EQ(ReadFile(mPath), source);
    }
}

/// Of each track, what its header says of how it plays: its flags (enabled, in the movie, in the
/// preview) and, from its layer on, its alternate group, volume, matrix and size; and its
/// metadata, then the movie's, as they are stored.
std::vector<std::string> Presentation(const std::filesystem::path& path)
{
    constexpr size_t kLayerAt[2] = {32, 44};
    constexpr size_t kFromLayerOn = 52;
    const std::string file = ReadFile(path);
    std::vector<std::string> found;
    for (int index = 0;; ++index) {
        const std::string_view track = AtomBody(file, {"moov", "trak"}, index);
        const std::string_view header = AtomBody(track, {"tkhd"});
        if (header.empty())
            break;
        const size_t layer = kLayerAt[header[0] == 1 ? 1 : 0];
        found.push_back(std::string(header.substr(1, 3)) +
                        std::string(header.substr(layer, kFromLayerOn)));
        found.emplace_back(AtomBody(track, {"udta"}));
        found.emplace_back(AtomBody(track, {"meta"}));
    }
    found.emplace_back(AtomBody(file, {"moov", "udta"}));
    found.emplace_back(AtomBody(file, {"moov", "meta"}));
    return found;
}

/// ffprobe's word on what plays and how: each stream's disposition, turn, language and title, and
/// the movie's tags.
nlohmann::json ProbedPresentation(const std::filesystem::path& path)
{
    nlohmann::json probed = nlohmann::json::parse(ToolOutput(
        {"ffprobe", "-v", "error", "-show_entries",
         "format_tags=title,comment,location,encoder:stream=index:stream_tags=language,title:"
         "stream_disposition=default:stream_side_data=rotation",
         "-of", "json", path}));
    // An undetermined language is shown for an MP4 and not for a QuickTime movie.
    for (nlohmann::json& stream : probed["streams"]) {
        if (stream.contains("tags") && stream["tags"].value("language", "") == "und")
            stream["tags"].erase("language");
        if (stream.contains("tags") && stream["tags"].empty())
            stream.erase("tags");
    }
    return probed;
}

/// The MD5 of each picture of the movie's video stream `index`, as ffmpeg decodes it.
std::vector<std::string> StreamChecksums(const std::filesystem::path& path, int index)
{
    std::vector<std::string> checksums;
    std::istringstream lines(
        Ffmpeg({"-i", path, "-map", fmt::format("0:v:{}", index)}, "-f framemd5", {"-"}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#')
            checksums.push_back(line.substr(line.rfind(',') + 1));
    }
    return checksums;
}

/// That the host plays the copy's sound as ffmpeg decodes the source's stereo track `track` (of
/// the sound tracks) over frames `start` to `start + count - 1`, at 25 frames a second and 48 kHz.
void ExpectPlaysTheSoundOf(const Movie& trimmed, const std::filesystem::path& source, int track,
                           int start, int count)
{
    constexpr int kPerFrame = 48000 / 25;
    const auto played = Solvane::AudioStream(trimmed).Read(0, uint32_t(count * kPerFrame));
    const std::vector<float> sound = DecodeSound(source, track);
    ASSERT_EQ(played.size(), 2u);
    for (size_t channel = 0; channel < played.size(); ++channel) {
        for (size_t at = 0; at < played[channel].size(); ++at) {
            ASSERT_EQ(played[channel][at], sound.at((start * kPerFrame + at) * 2 + channel))
                << channel << " " << at;
        }
    }
}

// Readers play the enabled tracks, each turned by its matrix, and tell the movie's and the tracks'
// metadata (its title, its comment, its camera look). A copy keeps each track's header as the
// source has it, and that metadata byte for byte, so that it plays the same picture and sound,
// turned alike, told alike.
TEST_F(Trim, ACopyPlaysTurnsAndTellsAsItsSourceDoes)
{
    constexpr int kStart = 2;
    constexpr int kCount = 5;
    constexpr int kPerFrame = 48000 / 25;
    const std::string twoSounds = "-f lavfi -i sine=f=440:r=48000:d=0.48 -f lavfi -i "
                                  "sine=f=880:r=48000:d=0.48 -map 0 -map 1 -map 2 -c:v prores_ks "
                                  "-c:a pcm_s16le -ac 2 ";
    const std::string oneSound = SoundInput(2, 48000, 0.48) + "-c:a pcm_s16le -c:v prores_ks ";
    const auto turned = [&](std::array<int, 4> matrix) {
        return [this, matrix, oneSound] {
            TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 12}, oneSound));
            movie.tracks.at(0).matrix = matrix;
            return WriteMovie(mPath, movie);
        };
    };
    const struct
    {
        const char* name;
        std::function<std::filesystem::path()> make;
        int video = 0; ///< the enabled video stream, and sound stream, among ffmpeg's
        int sound = 0;
        bool hasSound = true;
    } sources[] = {
        {"two sound tracks, the first enabled",
         [&] {
             return MakeMovie(mPath, {.frames = 12},
                              twoSounds + "-disposition:a:0 default -disposition:a:1 0");
         }},
        {"two sound tracks, the second enabled",
         [&] {
             return MakeMovie(mPath, {.frames = 12},
                              twoSounds + "-disposition:a:0 0 -disposition:a:1 default");
         },
         0, 1},
        // The movie client serves the source, the native road its plain copy: both take the
        // enabled track alone for a stream.
        {"two sound tracks in fragments, the second disabled",
         [&] {
             return MakeMovie(mFolder / "fragmented.mov", {.frames = 12},
                              twoSounds + "-disposition:a:0 default -disposition:a:1 0 -movflags "
                                          "+frag_keyframe+empty_moov");
         }},
        {"two video tracks, the first disabled",
         [&] {
             TestMovie movie = LoadMovie(
                 MakeMovie(mFolder / "made.mov", {.frames = 12},
                           "-f lavfi -i testsrc=s=98x66:r=25:d=0.48 " + SoundInput(2, 48000, 0.48) +
                               "-map 0 -map 1 -map 2 -c:a pcm_s16le -c:v prores_ks -profile:v:0 3 "
                               "-profile:v:1 4"));
             movie.tracks.at(0).isEnabled = false;
             movie.tracks.at(1).isEnabled = true;
             return WriteMovie(mPath, movie);
         },
         1},
        // A timecode track that the source enables, which players then show, stays enabled.
        {"an enabled timecode track",
         [&] {
             TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 12},
                                                   oneSound + "-timecode 01:00:00:00"));
             for (TestTrack& track : movie.tracks)
                 track.isEnabled |= track.mediaType == "tmcd";
             return WriteMovie(mPath, movie);
         }},
        {"a quarter turn", turned({0, 1, -1, 0})},
        {"a half turn", turned({-1, 0, 0, -1})},
        {"three quarter turns", turned({0, -1, 1, 0})},
        {"the movie's and the tracks' metadata",
         [&] {
             return MakeMovie(mPath, {.frames = 12},
                              oneSound +
                                  "-metadata title=Harbour -metadata comment=at_dawn -metadata "
                                  "location=+59.3293+018.0686/ -metadata:s:v:0 title=Pictures "
                                  "-metadata:s:a:0 title=Sound -movflags use_metadata_tags");
         }},
        {"a camera look",
         [&] {
             TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 12}, oneSound));
             movie.keyedValues = CameraLookValues(CameraLutBlock({.size = 5}));
             movie.userData = TextAtom("\xA9"
                                       "nam",
                                       "Harbour");
             return WriteMovie(mPath, movie);
         }},
        {"a fragmented H.264 MP4",
         [&] {
             return MakeMovie(mFolder / "fragmented.mp4", {.frames = 12},
                              "-c:v libx264 -g 4 -bf 2 -pix_fmt yuv420p -movflags "
                              "+frag_keyframe+empty_moov");
         },
         0, 0, false},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        std::filesystem::remove(mPath);
        std::filesystem::remove(output);
        const std::filesystem::path path = source.make();
        const Movie whole(mPlugin, path);
        whole.Trim(kStart, kCount, output);

        if (path.extension() == ".mov") {
            EXPECT_EQ(Presentation(output), Presentation(path));
        }
        EXPECT_EQ(ProbedPresentation(output), ProbedPresentation(path));
        EXPECT_EQ(DescriptionOf(output)["camera_look"], DescriptionOf(path)["camera_look"]);
        const std::vector<std::string> frames = StreamChecksums(path, source.video);
        ASSERT_GE(frames.size(), size_t(kStart + kCount));
        EXPECT_EQ(StreamChecksums(output, source.video),
                  std::vector(frames.begin() + kStart, frames.begin() + kStart + kCount));

        // The host plays the enabled sound, which ffmpeg decodes from the source's range; the
        // copy of each track sounds as its source does.
        const Movie trimmed(mPlugin, output);
        EXPECT_EQ(trimmed.GetFrameCount(), kCount);
        const std::vector<std::string> types = ProbeStreams(path, "codec_type");
        const auto tracks = int(std::count(types.begin(), types.end(), "audio"));
        for (int track = 0; track < tracks; ++track) {
            const std::vector<float> sound = DecodeSound(path, track);
            const std::vector<float> copied = DecodeSound(output, track);
            const auto kept = long(kCount * kPerFrame * 2);
            ASSERT_GE(copied.size(), size_t(kept)) << track;
            EXPECT_TRUE(std::equal(copied.begin(), copied.begin() + kept,
                                   sound.begin() + kStart * kPerFrame * 2))
                << track;
        }
        if (!source.hasSound)
            continue;
        ExpectPlaysTheSoundOf(trimmed, path, source.sound, kStart, kCount);
    }
}

/// The ISO 639-2 code as a media header packs it: five bits a letter.
uint16_t PackedLanguage(std::string_view code)
{
    return uint16_t((code[0] - 0x60) << 10 | (code[1] - 0x60) << 5 | (code[2] - 0x60));
}

/// What no reader tells but the header: the movie's preferred rate, volume and matrix; each
/// track's flags, layer, alternate group, volume, matrix and size, its handler's name, its
/// apertures and references, and its metadata; and the movie's metadata. The preload counts in
/// the movie's times, which a trim moves (PreloadOf).
std::vector<std::string> HeaderFields(const std::filesystem::path& path)
{
    constexpr size_t kMovieRateAt[2] = {20, 32};
    constexpr size_t kRateToMatrixEnd = 52;
    constexpr size_t kHandlerNameAt = 24;
    const std::string file = ReadFile(path);
    const std::string_view movie = AtomBody(file, {"moov", "mvhd"});
    std::vector<std::string> found = {
        std::string(movie.substr(kMovieRateAt[movie[0] == 1 ? 1 : 0], kRateToMatrixEnd))};
    for (int index = 0;; ++index) {
        const std::string_view track = AtomBody(file, {"moov", "trak"}, index);
        if (track.empty())
            break;
        found.emplace_back(AtomBody(track, {"mdia", "hdlr"}).substr(kHandlerNameAt));
        for (const char* kept : {"tapt", "tref"})
            found.emplace_back(AtomBody(track, {kept}));
    }
    const std::vector<std::string> presented = Presentation(path);
    found.insert(found.end(), presented.begin(), presented.end());
    return found;
}

/// The first track's preload ('load'), its start and duration in seconds, then its flags and
/// hints; empty for none.
std::vector<double> PreloadOf(const std::filesystem::path& path)
{
    const std::string file = ReadFile(path);
    const std::string_view movie = AtomBody(file, {"moov", "mvhd"});
    const std::string_view load = AtomBody(AtomBody(file, {"moov", "trak"}), {"load"});
    if (load.size() < 16 || movie.empty())
        return {};
    const auto big = [](std::string_view bytes, size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    const double scale = big(movie, movie[0] == 1 ? 20 : 12);
    return {big(load, 0) / scale, big(load, 4) / scale, double(big(load, 8)),
            double(big(load, 12))};
}

/// ffprobe's word on every stream and on the movie, but for what a trim changes (lengths, counts,
/// rates of data, the timecode) and for the file type, which the copy's muxer chooses.
nlohmann::json ProbedHeaders(const std::filesystem::path& path)
{
    nlohmann::json probed = nlohmann::json::parse(ToolOutput(
        {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path}));
    nlohmann::json kept;
    for (const nlohmann::json& stream : probed["streams"]) {
        nlohmann::json told;
        for (const char* entry : {"codec_type", "codec_name", "codec_tag_string", "width", "height",
                                  "disposition", "side_data_list", "sample_rate", "channels"})
            if (stream.contains(entry))
                told[entry] = stream[entry];
        told["tags"] = stream.value("tags", nlohmann::json::object());
        told["tags"].erase("timecode");
        kept["streams"].push_back(told);
    }
    kept["tags"] = probed["format"].value("tags", nlohmann::json::object());
    for (const char* entry : {"major_brand", "minor_version", "compatible_brands"})
        kept["tags"].erase(entry);
    return kept;
}

/// Sets fields of the movie's header and of its first track's in place, as the atom writer sets
/// them, in a movie that ffmpeg wrote: the movie's rate, volume and matrix, and the track's
/// layer, volume and matrix.
void SetHeaderFields(const std::filesystem::path& path, const TestMovie& values,
                     const TestTrack& track)
{
    std::string file = ReadFile(path);
    const auto at = [&](std::string_view body) { return size_t(body.data() - file.data()); };
    const auto put = [&](size_t offset, const std::string& bytes) {
        file.replace(offset, bytes.size(), bytes);
    };
    const auto matrix = [](const std::array<int, 4>& m) {
        const auto fixed = [](int value) { return U32(uint32_t(value) << 16); };
        return fixed(m[0]) + fixed(m[1]) + U32(0) + fixed(m[2]) + fixed(m[3]) + Zeros(12) +
               U32(1 << 30);
    };
    const std::string_view movie = AtomBody(file, {"moov", "mvhd"});
    ASSERT_EQ(movie[0], 0);
    put(at(movie) + 20, U32(values.rate) + U16(values.volume) + Zeros(10) + matrix(values.matrix));
    const std::string_view header = AtomBody(file, {"moov", "trak", "tkhd"});
    ASSERT_EQ(header[0], 0);
    put(at(header) + 32, U16(uint16_t(track.layer)) + U16(track.alternateGroup) +
                             U16(track.volume) + Zeros(2) + matrix(track.matrix));
    std::ofstream(path, std::ios::binary) << file;
}

// A trim's copy keeps what the source's headers say of how it plays and what it is: the movie's
// preferred rate, volume and turn of the picture, each track's flags, layer, alternate group,
// volume, turn, language and handler's name, and the movie's and the tracks' metadata, among them
// a key of the movie's keyed metadata and the camera look. So it does whichever road reads the
// source: the native road (ProRes), the movie client for its picture (H.264 with B frames), the
// movie client alone for a compressed header, and for a fragmented movie.
TEST_F(Trim, ACopyKeepsWhatTheHeadersSayOnEveryRoad)
{
    constexpr int kStart = 3;
    constexpr int kCount = 4;
    const std::string sounds = "-f lavfi -i sine=f=440:r=48000:d=0.48 -f lavfi -i "
                               "sine=f=660:r=48000:d=0.48 -map 0 -map 1 -map 2 -c:a pcm_s16le "
                               "-ac 2 ";
    const std::string title = TextAtom("\xA9"
                                       "nam",
                                       "Harbour");
    const std::string location = TextAtom("\xA9"
                                          "xyz",
                                          "+59.3293+018.0686/");
    // The movie turned by half, and its picture by a quarter more; played at one and a half, a
    // little softer.
    const TestMovie values = {.rate = 0x18000, .volume = 0xC0, .matrix = {-1, 0, 0, -1}};
    const TestTrack picture = {.matrix = {0, 1, -1, 0}, .layer = -1, .volume = 0};
    const auto described = [&](const std::string& codec, bool isCompressed) {
        TestMovie movie =
            LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 12}, sounds + "-c:v " + codec));
        movie.rate = values.rate;
        movie.volume = values.volume;
        movie.matrix = values.matrix;
        EXPECT_EQ(movie.tracks.size(), 3u);
        TestTrack& video = movie.tracks.at(0);
        video.matrix = picture.matrix;
        video.layer = picture.layer;
        video.handlerName = "Harbour pictures";
        video.language = PackedLanguage("swe");
        video.extraAtoms += Atom("udta", TextAtom("\xA9"
                                                  "nam",
                                                  "Pictures"));
        // Two sounds that take turns: the first is not played, the second is, at half volume.
        const char* const languages[] = {"eng", "swe"};
        for (size_t at = 1; at < 3; ++at) {
            TestTrack& sound = movie.tracks.at(at);
            sound.isEnabled = at == 2;
            sound.alternateGroup = 1;
            sound.volume = at == 2 ? 0x80 : 0x100;
            sound.language = PackedLanguage(languages[at - 1]);
            sound.handlerName = std::string("Harbour sound, ") + languages[at - 1];
        }
        // The picture's apertures (clean, production, encoded: 90 by 60 of 96 by 64), its
        // preload, and references that a player follows: the second sound plays in sync with
        // the picture, the first is its commentary.
        const auto size = [](int width, int height) {
            return U32(0) + U32(uint32_t(width) << 16) + U32(uint32_t(height) << 16);
        };
        video.extraAtoms += Atom("tapt", Atom("clef", size(90, 60)) + Atom("prof", size(96, 64)) +
                                             Atom("enof", size(96, 64)));
        // The preload reaches from the picture's third frame to its seventh, in the movie's
        // units.
        const uint32_t frame = movie.timeScale / 25;
        video.extraAtoms += Atom("load", U32(2 * frame) + U32(4 * frame) + U32(2) + U32(0x100));
        const std::string references = Atom("sync", U32(3)) + Atom("cdsc", U32(2));
        video.extraAtoms += Atom("tref", references);
        movie.userData = title + location;
        movie.keyedValues = CameraLookValues(CameraLutBlock({.size = 5}));
        movie.keyedValues.push_back({"com.example.harbour.take", "7"});
        WriteMovie(mFolder / "plain.mov", movie);
        // A reference to a track that the movie lacks holds in no copy.
        video.extraAtoms.replace(video.extraAtoms.rfind(Atom("tref", references)),
                                 Atom("tref", references).size(),
                                 Atom("tref", references + Atom("scpt", U32(9))));
        movie.compressedHeader = isCompressed;
        return WriteMovie(mPath, movie);
    };
    const struct
    {
        const char* name;
        std::function<std::filesystem::path()> make;
        bool hasSound = true;
    } sources[] = {
        {"ProRes, on the native road", [&] { return described("prores_ks", false); }},
        {"H.264 with B frames, which the movie client plays",
         [&] { return described("libx264 -g 6 -bf 2 -pix_fmt yuv420p", false); }},
        {"H.264 with B frames, a compressed header",
         [&] { return described("libx264 -g 6 -bf 2 -pix_fmt yuv420p", true); }},
        {"ProRes, a compressed header", [&] { return described("prores_ks", true); }},
        {"a fragmented H.264 MP4",
         [&] {
             const std::filesystem::path path = MakeMovie(
                 mFolder / "fragmented.mp4", {.frames = 12},
                 "-c:v libx264 -g 4 -bf 2 -pix_fmt yuv420p -movflags "
                 "+frag_keyframe+empty_moov+default_base_moof+use_metadata_tags -metadata "
                 "title=Harbour -metadata location=+59.3293+018.0686/ -metadata "
                 "com.example.harbour.take=7 -metadata:s:v:0 language=swe -metadata:s:v:0 "
                 "handler_name=Harbour_pictures");
             SetHeaderFields(path, values, picture);
             std::filesystem::copy_file(path, mFolder / "plain.mov");
             return path;
         },
         false},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        for (const char* name : {"plain.mov", "made.mov", "fragmented.mp4", "movie.mov"})
            std::filesystem::remove(mFolder / name);
        std::filesystem::remove(output);
        const std::filesystem::path path = source.make();
        // The same movie with its header written plainly, which the tools read byte for byte.
        const std::filesystem::path plain = mFolder / "plain.mov";
        const Movie whole(mPlugin, path);
        whole.Trim(kStart, kCount, output);

        EXPECT_EQ(HeaderFields(output), HeaderFields(plain));
        // The preload moves with the copy's start and ends with the preload: frames 3 to 5 of
        // the source, the copy's first three.
        const std::vector<double> preload = PreloadOf(plain);
        if (!preload.empty()) {
            const std::vector<double> copied = PreloadOf(output);
            ASSERT_EQ(copied.size(), 4u);
            EXPECT_DOUBLE_EQ(copied[0], 0);
            EXPECT_NEAR(copied[1], 3 / 25.0, 1e-6);
            EXPECT_EQ(copied[2], preload[2]);
            EXPECT_EQ(copied[3], preload[3]);
        }
        EXPECT_EQ(ProbedHeaders(output), ProbedHeaders(path));
        EXPECT_EQ(DescriptionOf(output)["camera_look"], DescriptionOf(plain)["camera_look"]);
        const std::vector<std::string> frames = StreamChecksums(path, 0);
        ASSERT_GE(frames.size(), size_t(kStart + kCount));
        EXPECT_EQ(StreamChecksums(output, 0),
                  std::vector(frames.begin() + kStart, frames.begin() + kStart + kCount));
        const Movie trimmed(mPlugin, output);
        EXPECT_EQ(trimmed.GetFrameCount(), kCount);
        if (!source.hasSound)
            continue;
        // The host plays the sound that the movie enables, the second.
        ExpectPlaysTheSoundOf(trimmed, path, 1, kStart, kCount);
    }
}

// A second picture track that ends before the range shows nothing in it, as ffmpeg shows none of
// it there: the copy leaves it out. A range over its end keeps what it shows of it.
TEST_F(Trim, ACopyLeavesOutAPictureTrackThatEndsBeforeTheRange)
{
    // Eight pictures at 50 frames a second: the first four frames of the enabled track's 25.
    const std::filesystem::path path =
        MakeMovie(mPath, {.frames = 12},
                  "-f lavfi -i testsrc=s=82x50:r=50:d=0.16 -map 0 -map 1 -c:v prores_ks "
                  "-disposition:v:1 0");
    const Movie whole(mPlugin, path);
    const std::vector<std::string> enabled = StreamChecksums(path, 0);
    const std::vector<std::string> shorter = StreamChecksums(path, 1);
    ASSERT_EQ(enabled.size(), 12u);
    ASSERT_EQ(shorter.size(), 8u);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& [start, count, kept] : {std::tuple{2, 5, 4}, {4, 5, 0}, {6, 6, 0}}) {
        SCOPED_TRACE(start);
        std::filesystem::remove(output);
        whole.Trim(uint32_t(start), uint32_t(count), output);
        EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), count);
        EXPECT_EQ(StreamChecksums(output, 0),
                  std::vector(enabled.begin() + start, enabled.begin() + start + count));
        const std::vector<std::string> types = ProbeStreams(output, "codec_type");
        EXPECT_EQ(std::count(types.begin(), types.end(), "video"), kept > 0 ? 2 : 1);
        if (kept > 0) {
            EXPECT_EQ(StreamChecksums(output, 1), std::vector(shorter.end() - kept, shorter.end()));
        }
    }
}

// A chapter list counts in the movie's times, which the copy's are not: it is left out, and the
// rest of the user data comes along, without the zero word that may end it.
TEST_F(Trim, ACopyLeavesOutTheChaptersOfTheMovie)
{
    const std::string title = TextAtom("\xA9"
                                       "nam",
                                       "Harbour");
    const std::string chapters = Atom("chpl", U32(0) + U8(1) + U64(0) + U8(5) + "Start");
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 6}, "-c:v prores"));
    movie.userData = title + chapters + U32(0);
    WriteMovie(mPath, movie);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    Movie(mPlugin, mPath).Trim(1, 3, output);
    EXPECT_EQ(AtomBody(ReadFile(output), {"moov", "udta"}), title);
    const auto tags = [](const std::filesystem::path& path) {
        return ToolOutput({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                           "csv=p=0", path.string()});
    };
    EXPECT_EQ(tags(output), "Harbour\n");
    EXPECT_EQ(tags(output), tags(mPath));
}

// The native road does not read a compressed header, so the movie client serves such a movie;
// its copy, whose header the muxer writes plainly, opens on the native road where that reads the
// codec. The host finds it described as the same movie with a plain header would be, and it
// shows the range's frames on every road.
TEST_F(Trim, AMovieWithACompressedHeaderIsTrimmedAsThatMovieWithAPlainOne)
{
    const struct
    {
        const char* name;
        Clip clip;
        const char* codec;
        std::string extensions = {};
        /// Bytes that the header states beyond what it inflates to, as zlib takes for room.
        uint32_t room = 0;
    } sources[] = {
        {"Motion JPEG", {.width = 98, .height = 66}, "mjpeg -pix_fmt yuvj422p"},
        {"ProRes, a header that states 100 bytes more than it holds",
         {.width = 98, .height = 66},
         "prores",
         {},
         100},
        {"ProRes", {.width = 98, .height = 66}, "prores"},
        {"ProRes, 16:15, bottom field first, BT.709",
         {.width = 98, .height = 66},
         "prores",
         PixelAspect(16, 15) + Fields(6) + Colours("nclc", 1, 1, 1)},
        {"H.264, B frames", {.width = 98, .height = 66}, "libx264 -g 6 -bf 2 -pix_fmt yuv420p"},
    };
    const std::filesystem::path plain = mFolder / "plain.mov";
    const std::filesystem::path output = mFolder / "trimmed.mov";
    constexpr int kStart = 10;
    constexpr int kCount = 5;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        Clip clip = source.clip;
        clip.frames = 20;
        TestMovie movie = LoadMovie(MakeMovie(
            plain, clip, SoundInput(2, 48000, 0.8) + " -c:a pcm_s16le -c:v " + source.codec));
        if (!source.extensions.empty()) {
            std::string& description = movie.tracks.at(0).descriptions.at(0);
            description = Redescribed(description, "", source.extensions);
        }
        WriteMovie(plain, movie);
        movie.compressedHeader = true;
        WriteMovie(mPath, movie);
        if (source.room != 0)
            AddHeaderRoom(mPath, source.room);
        const std::vector<std::string> frames = FrameHashes(mPath);
        ASSERT_EQ(frames.size(), 20u);
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(kStart, kCount, output);

        EXPECT_EQ(FrameHashes(output), std::vector<std::string>(frames.begin() + kStart,
                                                                frames.begin() + kStart + kCount));
        for (const char* entry : {"codec_tag_string", "field_order", "sample_aspect_ratio",
                                  "color_primaries", "color_transfer", "color_space"})
            EXPECT_EQ(ProbeStreams(output, entry), ProbeStreams(plain, entry)) << entry;
        // The copy keeps the source's descriptions, the compressor's name among them, which the
        // movie client does not tell of the source.
        EXPECT_EQ(DescriptionOf(output), DescriptionOf(plain));
        const Movie trimmed(mPlugin, output);
        const Movie whole(mPlugin, plain);
        ASSERT_EQ(trimmed.GetFrameCount(), kCount);
        for (int frame = 0; frame < kCount; ++frame)
            EXPECT_TRUE(Read(trimmed, frame) == Read(whole, kStart + frame)) << frame;
    }
}

// With a compressed header both roads count the movie's pictures as its frames, so a picture held
// for three frames is one of them; a copy of a range over it would be counted by its time, as
// three. The movie client counts the range, so it is refused as one that no copy shows, and a
// range beside the held picture is trimmed.
TEST_F(Trim, ARangeThatTheMovieHoldsButNoCopyCountsAlikeIsRefusedInWords)
{
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 10}, "-c:v prores"));
    movie.tracks.at(0).samples.at(3).duration *= 3;
    movie.tracks[0].edits.clear();
    movie.compressedHeader = true;
    WriteMovie(mPath, movie);
    const Movie whole(mPlugin, mPath);
    ASSERT_EQ(whole.GetFrameCount(), 10);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    try {
        whole.Trim(2, 3, output);
        ADD_FAILURE() << "trimmed";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.GetResult(), ImportResult::BadFile);
        EXPECT_THAT(error.what(), testing::HasSubstr("cannot trim the movie: no copy of its "
                                                     "samples, without re-encoding, shows frames "
                                                     "2 to 4 exactly as the movie does"));
    }
    EXPECT_FALSE(exists(output));
    whole.Trim(5, 3, output);
    EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), 3);
    const std::vector<std::string> pictures = FrameHashes(mPath);
    ASSERT_EQ(pictures.size(), 10u);
    EXPECT_EQ(FrameHashes(output),
              std::vector<std::string>(pictures.begin() + 5, pictures.begin() + 8));
}

// A range before the sound begins has none to copy: its copy is the pictures alone, and is
// described as the source but for the sound.
TEST_F(Trim, ARangeBeforeTheSoundBeginsIsTrimmedWithoutIt)
{
    MakeMovie(mPath, {.frames = 10},
              "-itsoffset 0.2 " + SoundInput(2, 48000, 0.2) + " -c:a aac -c:v prores");
    ASSERT_EQ(ProbeStreams(mPath, "codec_type"), (std::vector<std::string>{"video", "audio"}));
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const Movie whole(mPlugin, mPath);
    whole.Trim(1, 3, output);
    EXPECT_EQ(ProbeStreams(output, "codec_type"), std::vector<std::string>{"video"});
    nlohmann::json expected = DescriptionOf(mPath);
    expected["audio"] = nlohmann::json::array();
    EXPECT_EQ(DescriptionOf(output), expected);
    const Movie trimmed(mPlugin, output);
    ASSERT_EQ(trimmed.GetFrameCount(), 3);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(Read(trimmed, frame) == Read(whole, 1 + frame)) << frame;
}

// HEVC with B frames, whose edit begins on the B frame shown second and lasts two frames past
// its pictures: the movie client holds the last picture, decoded out of order, to the edit's end,
// and counts it as a frame. A range that ends with it is trimmed with it held.
TEST_F(Trim, AHeldLastPictureIsTrimmedWithTheRange)
{
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 10},
                                          "-c:v libx265 -x265-params "
                                          "bframes=3:keyint=12:log-level=error -pix_fmt yuv420p "
                                          "-tag:v hvc1"));
    TestTrack& video = movie.tracks.at(0);
    ASSERT_EQ(video.edits.size(), 1u);
    const auto frame = int32_t(video.samples.at(0).duration);
    video.edits = {{11 * movie.timeScale / 25, video.edits[0].mediaTime + frame}};
    WriteMovie(mPath, movie);
    const Movie whole(mPlugin, mPath);
    ASSERT_EQ(whole.GetFrameCount(), 10);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& [start, count] : {std::pair{5, 5}, {9, 1}, {0, 10}, {7, 2}}) {
        SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
        std::filesystem::remove(output);
        whole.Trim(uint32_t(start), uint32_t(count), output);
        const Movie trimmed(mPlugin, output);
        ASSERT_EQ(trimmed.GetFrameCount(), count);
        for (int at = 0; at < count; ++at)
            EXPECT_TRUE(Read(trimmed, at) == Read(whole, start + at)) << at;
    }
}

// A last picture whose sample lasts past the edit's end is shown only until it: no frame begins
// at or after the end, on either road, whatever the time scale and however far it runs past.
TEST_F(Trim, ALastPictureThatLastsPastTheEditIsShownUntilTheEditEnds)
{
    constexpr int kFrames = 10;
    for (const uint32_t timeScale : {30000u, 2997u, 90000u}) {
        for (const double past : {0.35, 0.65, 1.5}) {
            SCOPED_TRACE(
                fmt::format("time scale {}, {} of a frame past the edit", timeScale, past));
            TestMovie movie = LoadMovie(
                MakeMovie(mFolder / "made.mov",
                          {.width = 66, .height = 38, .frames = kFrames, .rate = "30000/1001"},
                          fmt::format("-c:v prores_ks -video_track_timescale {}", timeScale)));
            TestTrack& video = movie.tracks.at(0);
            const uint32_t frame = video.samples.at(0).duration;
            const auto shown = uint32_t(uint64_t{kFrames} * frame * movie.timeScale / timeScale);
            video.samples.back().duration += uint32_t(past * frame);
            video.edits = {{shown, 0}};
            WriteMovie(mPath, movie);
            const std::vector<std::string> pictures = FrameChecksums(mPath);
            ASSERT_EQ(pictures.size(), size_t{kFrames});
            EXPECT_EQ(CountsOnBothRoads(mPath), (std::array{kFrames, kFrames}));
        }
    }
}

// A cut that begins within a picture shows each later one from a point within its sample, and a
// demuxer lengthens the last to the edit's end. A copy of its last frames ends its last sample
// with its edit, so that every reader counts the frames of the range at the source's rate, also
// where the cut's edit was rounded down to the millisecond short of its media's end (60 frames of
// 24000/1001 are 25 units of 600 each, and the cut's 991 ms end 0.4 of a unit before its 595 do).
TEST_F(Trim, CopiesOfTheLastFramesOfACutEndWithTheirEdit)
{
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const auto ratesOnBothRoads = [&](const std::filesystem::path& path) {
        std::array<std::string, 2> rates;
        for (const bool isNative : {true, false}) {
            SetFlag("QT.EnableDirectProResDecode", isNative ? "1" : "0");
            const Movie movie(mPlugin, path);
            const int32_t scale = movie.GetInfo().timeScale;
            const int32_t duration = movie.GetInfo().sampleDuration;
            const int32_t divisor = std::max(std::gcd(scale, duration), 1);
            rates[isNative ? 0 : 1] = fmt::format("{}/{}", scale / divisor, duration / divisor);
        }
        vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
        return rates;
    };
    struct Source
    {
        const char* rate;
        uint32_t timeScale;
        const char* cut;
        int frames = 75;
    };
    // About half a picture and nearly a whole one into the first sample.
    for (const Source& source : {Source{"30000/1001", 30000, "1.05"},
                                 {"30000/1001", 30000, "0.9"},
                                 {"30000/1001", 90000, "1.05"},
                                 {"30000/1001", 90000, "0.9"},
                                 {"30000/1001", 2997, "1.05"},
                                 {"30000/1001", 2997, "0.9"},
                                 {"24000/1001", 600, "1.51", 60},
                                 {"24000/1001", 1000, "0.93"}}) {
        SCOPED_TRACE(fmt::format("{} at time scale {}, cut at {} s", source.rate, source.timeScale,
                                 source.cut));
        std::filesystem::remove(made);
        std::filesystem::remove(mPath);
        const std::string timeScale = fmt::format(" -video_track_timescale {}", source.timeScale);
        // Sound that lasts a tenth of a second past the pictures, each of them 1001 units long.
        const double seconds = source.frames * 1001.0 / std::stoi(source.rate) + 0.1;
        MakeMovie(made, {.width = 66, .height = 38, .frames = source.frames, .rate = source.rate},
                  SoundInput(2, 48000, seconds) +
                      " -pix_fmt yuv422p10le -c:v prores_ks -profile:v 2 -c:a aac" + timeScale);
        Ffmpeg({"-ss", source.cut, "-i", made.string()}, "-c copy" + timeScale, {mPath.string()});
        ASSERT_EQ(ProbeStreams(mPath, "time_base").at(0), fmt::format("1/{}", source.timeScale));
        const std::vector<std::string> pictures = FrameChecksums(mPath);
        const auto frames = int32_t(pictures.size());
        ASSERT_EQ(Movie(mPlugin, mPath).GetFrameCount(), frames);
        const std::string rate = ProbeStreams(mPath, "r_frame_rate").at(0);
        for (const int32_t count : {1, 2, 3, 4, 7}) {
            for (const int32_t start : {frames - count, frames / 2}) {
                SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
                std::filesystem::remove(output);
                Movie(mPlugin, mPath).Trim(uint32_t(start), uint32_t(count), output);
                EXPECT_EQ(FrameChecksums(output),
                          std::vector<std::string>(pictures.begin() + start,
                                                   pictures.begin() + start + count));
                EXPECT_EQ(ProbeStreams(output, "nb_frames").at(0), std::to_string(count));
                EXPECT_EQ(ProbeStreams(output, "r_frame_rate").at(0), rate);
                EXPECT_EQ(CountsOnBothRoads(output), (std::array{count, count}));
                // A copy of one sample is a still.
                if (count > 1) {
                    EXPECT_EQ(ratesOnBothRoads(output), (std::array{rate, rate}));
                }
            }
        }
    }
}

// The timecode track keeps its description, its reel name and drop-frame counting among it, and
// its sample is the start of the range as that description counts.
TEST_F(Trim, TheTimecodeKeepsItsDescriptionAndCountsOnFromTheRange)
{
    const struct
    {
        const char* rate;
        TestTimecode timecode;
        const char* expected;
        const char* told = expected;
    } sources[] = {
        {"25", {.startFrame = 36000 * 25 + 7, .reelName = "A001", .frames = 8}, "10:00:00:10"},
        // Frame numbers 0 and 1 of the first minute are left out. The importer writes every
        // separator of a drop-frame timecode as ';'.
        {"30000/1001",
         {.startFrame = 59 * 30 + 28,
          .timeScale = 30000,
          .frameDuration = 1001,
          .dropFrame = true,
          .frames = 8},
         "00:01:00;03",
         "00;01;00;03"},
        // A range past midnight: a timecode that wraps there starts the next day, another counts
        // on. The host's text shows the hours of the day either way.
        {"25",
         {.startFrame = 24 * 3600 * 25 - 2, .frames = 8, .wrapsAt24Hours = true},
         "00:00:00:01"},
        {"25", {.startFrame = 24 * 3600 * 25 - 2, .frames = 8}, "24:00:00:01", "00:00:00:01"},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.expected);
        TestMovie movie = LoadMovie(
            MakeMovie(mFolder / "made.mov", {.frames = 8, .rate = source.rate}, "-c:v prores"));
        ASSERT_EQ(movie.tracks.size(), 1u);
        movie.tracks.push_back(TimecodeTrack(source.timecode));
        WriteMovie(mPath, movie);
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(3, 2, output);
        EXPECT_EQ(ProbedTimecode(output), source.expected);
        EXPECT_EQ(SampleDescriptions(output), SampleDescriptions(mPath));
        EXPECT_EQ(DescriptionOf(output), DescriptionOf(mPath));
        EXPECT_EQ(RecordText(Movie(mPlugin, output).GetTimeInfo().sourceTimecode), source.told);
    }
}

// The movie's timecode is its first timecode track's, whichever track the pictures refer to and
// whether or not it is enabled, on both roads: the copy's counts on from it, and keeps its reel
// name, its description and its header (enabled here). The second, which the pictures refer to
// and which is not enabled, starts at another time and has another name.
TEST_F(Trim, TheFirstTimecodeTrackCountsOnWhicheverTrackThePicturesReferTo)
{
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const char* codec : {"prores", "libx264 -bf 2 -g 4 -pix_fmt yuv420p"}) {
        SCOPED_TRACE(codec);
        TestMovie movie =
            LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 8}, std::string("-c:v ") + codec));
        ASSERT_EQ(movie.tracks.size(), 1u);
        movie.tracks.push_back(TimecodeTrack({.startFrame = 100, .reelName = "A001", .frames = 8}));
        TestTrack referred =
            TimecodeTrack({.startFrame = 36000 * 25 + 7, .reelName = "B002", .frames = 8});
        referred.isEnabled = false;
        movie.tracks.push_back(referred);
        movie.tracks[0].extraAtoms += Atom("tref", Atom("tmcd", U32(3)));
        WriteMovie(mPath, movie);
        const TimeInfoRecord source = Movie(mPlugin, mPath).GetTimeInfo();
        ASSERT_EQ(RecordText(source.trackTimecode), "00:00:04:00");
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(3, 2, output);
        const TimeInfoRecord copy = Movie(mPlugin, output).GetTimeInfo();
        EXPECT_EQ(RecordText(copy.trackTimecode), "00:00:04:03");
        EXPECT_EQ(RecordText(copy.trackReelName), RecordText(source.trackReelName));
        EXPECT_EQ(ProbedTimecode(output), "00:00:04:03");
        // Its description and header: the reel name, and the enabled flag.
        const std::string made = ReadFile(output);
        const std::string kept = ReadFile(mPath);
        const auto tracks = [](const std::string& file) {
            std::vector<std::string> found;
            for (int index = 0;; ++index) {
                const std::string_view track = AtomBody(file, {"moov", "trak"}, index);
                if (track.empty())
                    break;
                if (AtomBody(track, {"mdia", "hdlr"}).substr(8, 4) == "tmcd")
                    found.emplace_back(AtomBody(track, {"mdia", "minf", "stbl", "stsd"}));
                found.emplace_back(1, AtomBody(track, {"tkhd"})[3]);
            }
            return found;
        };
        std::vector<std::string> expected = tracks(kept);
        expected.resize(3);
        EXPECT_EQ(tracks(made), expected);
    }
}

/// ffmpeg's checksum of each frame at `rate` frames a second: each the picture shown at its time,
/// one held for several frames repeated.
std::vector<std::string> FrameHashesAt(const std::filesystem::path& path, int rate)
{
    return FrameChecksums(path, fmt::format("-vf fps={}:round=up", rate));
}

// Where pictures are held for several frames, frames count at the movie's rate as the host asks
// for them: frame n is the picture shown at n / 30 seconds. Each source has 12 ProRes pictures at
// 30 frames a second, some held; the trim shows the frames of the range at that rate, a held
// picture as long as it lies in the range, on every road, with the timecode of its first frame.
TEST_F(Trim, UnevenlySpacedPicturesCountAsTheFramesThatTheyAreShownFor)
{
    constexpr int kRate = 30;
    const struct
    {
        const char* name;
        std::vector<uint32_t> held; ///< how many frames each picture lasts
        std::vector<std::pair<int, int>> ranges;
    } sources[] = {
        {"the first picture held for 6 frames",
         {6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {{5, 4}, {0, 3}, {2, 6}, {14, 3}, {16, 1}}},
        {"varying durations",
         {1, 2, 1, 3, 1, 1, 2, 1, 1, 1, 2, 1},
         {{0, 4}, {4, 3}, {7, 1}, {9, 5}, {15, 2}}},
        {"the last picture held for 4 frames",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4},
         {{10, 2}, {12, 3}, {13, 2}}},
    };
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        TestMovie movie = LoadMovie(MakeMovie(mFolder / "made.mov", {.frames = 12, .rate = "30"},
                                              "-c:v prores_ks -timecode 10:59:59:20"));
        ASSERT_EQ(movie.tracks.at(0).mediaType, "vide");
        uint32_t frames = 0;
        for (size_t at = 0; at < source.held.size(); ++at) {
            movie.tracks[0].samples.at(at).duration *= source.held[at];
            frames += source.held[at];
        }
        movie.tracks[0].edits.clear();
        WriteMovie(mPath, movie);
        const std::vector<std::string> shown = FrameHashesAt(mPath, kRate);
        ASSERT_EQ(shown.size(), frames);
        ASSERT_EQ(Movie(mPlugin, mPath).GetFrameCount(), int32_t(frames));
        for (const auto& [start, count] : source.ranges) {
            SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
            std::filesystem::remove(output);
            Movie(mPlugin, mPath).Trim(uint32_t(start), uint32_t(count), output);
            EXPECT_EQ(
                FrameHashesAt(output, kRate),
                std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
            EXPECT_EQ(ProbedTimecode(output), TimecodeAfter(start, kRate));
            for (const char* noClient : {"false", "true"}) {
                SCOPED_TRACE(noClient);
                SetFlag(LobrinClient::kDisabledFlag, noClient);
                EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), count);
            }
            SetFlag(LobrinClient::kDisabledFlag, "false");
        }
        // The movie client counts such a movie as the native road does, and so does its trim.
        SetFlag("QT.EnableDirectProResDecode", "0");
        {
            const Movie served(mPlugin, mPath);
            ASSERT_EQ(served.GetFrameCount(), int32_t(frames));
            std::filesystem::remove(output);
            served.Trim(5, 4, output);
            EXPECT_EQ(FrameHashesAt(output, kRate),
                      std::vector<std::string>(shown.begin() + 5, shown.begin() + 9));
            EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), 4);
        }
        vodurav::debug::DebugDatabase::Instance().RemoveEntry("QT.EnableDirectProResDecode");
        std::filesystem::remove(output);
        try {
            Movie(mPlugin, mPath).Trim(frames - 2, 3, output);
            ADD_FAILURE() << "a range past the end was trimmed";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.GetResult(), ImportResult::Unsupported);
            EXPECT_THAT(error.what(),
                        testing::HasSubstr(fmt::format("frames {} to {} are not all in the movie, "
                                                       "which has {}",
                                                       frames - 2, frames, frames)));
        }
        EXPECT_FALSE(exists(output));
    }
}

TEST_F(Trim, AMovieOfOneFrameKeepsItsTimecode)
{
    // A movie of one sample is a still, which has no rate; its frame keeps its timecode.
    MakeMovie(mPath, {.frames = 1}, "-c:v libx264 -pix_fmt yuv420p -timecode 10:59:59:20");
    const std::filesystem::path output = mFolder / "trimmed.mov";
    Movie(mPlugin, mPath).Trim(0, 1, output);
    EXPECT_EQ(FrameHashes(output), FrameHashes(mPath));
    EXPECT_EQ(ProbedTimecode(output), "10:59:59:20");
}

// H.264 with B frames whose fifth picture, a B frame decoded after the picture shown after it, is
// held for five frames, 4 to 8: a range that begins within it shows it from the range's start.
// Every range here ends where a new picture begins, as ffmpeg holds the last picture of a movie
// for the duration of its decoding alone.
TEST_F(Trim, ARangeThatBeginsWithinAHeldPictureDecodedOutOfOrderShowsItFromItsStart)
{
    constexpr int kRate = 30;
    MakeMovie(mPath, {.frames = kRate, .rate = "30"},
              SoundInput(2, 48000, 1) +
                  " -vf select=not(between(n\\,5\\,8)) -fps_mode vfr -video_track_timescale 30 "
                  "-c:a pcm_s16le -timecode 10:59:59:20 -c:v libx264 -bf 2 "
                  "-x264-params b-adapt=0:keyint=12 -pix_fmt yuv420p -shortest");
    const std::vector<Packet> packets = ProbePackets(mPath, "v:0");
    ASSERT_GT(packets.size(), 6u);
    ASSERT_EQ(packets[5].pts, 4 * packets[0].duration);
    ASSERT_GT(packets[4].pts, packets[5].pts);
    const std::vector<std::string> shown = FrameHashesAt(mPath, kRate);
    ASSERT_EQ(shown.size(), size_t{kRate});
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& [start, count] : {std::pair{6, 4}, {7, 3}, {5, 5}, {4, 6}, {2, 3}}) {
        SCOPED_TRACE(fmt::format("frames {} to {}", start, start + count - 1));
        std::filesystem::remove(output);
        Movie(mPlugin, mPath).Trim(uint32_t(start), uint32_t(count), output);
        EXPECT_EQ(FrameHashesAt(output, kRate),
                  std::vector<std::string>(shown.begin() + start, shown.begin() + start + count));
        EXPECT_EQ(ProbedTimecode(output), TimecodeAfter(start, kRate));
        EXPECT_NEAR(double(DecodeSound(output).size()) / 2, count * 48000 / kRate, 1);
        EXPECT_EQ(Movie(mPlugin, output).GetFrameCount(), count);
    }
}

TEST_F(Trim, CaptionsOfTheRangeComeAlongAtTheirTimes)
{
    std::vector<std::string> pictures;
    std::vector<std::string> captions;
    for (unsigned frame = 0; frame < 8; ++frame) {
        pictures.push_back(Noise(8 * 4 * 2, frame));
        // Each caption a pair of its own, with the parity bits that CEA-608 asks for.
        captions.push_back(Atom("cdat", std::string{char(0xC1 + 2 * frame), char(0x80)}));
    }
    TestMovie source{.tracks = {VideoTrack("2vuy", 8, 4, pictures), CaptionTrack(captions, 25, 1)}};
    WriteMovie(mPath, source);
    const std::filesystem::path output = mFolder / "trimmed.mov";
    Movie(mPlugin, mPath).Trim(2, 3, output);

    const std::vector<Solvane::Caption> kept = Movie(mPlugin, output).ReadCaptions();
    ASSERT_EQ(kept.size(), 3u);
    for (size_t at = 0; at < kept.size(); ++at) {
        EXPECT_EQ(double(kept[at].time) / kept[at].timeScale, double(at) / 25);
        EXPECT_TRUE(std::string(kept[at].data.begin(), kept[at].data.end()) == captions[at + 2])
            << at;
    }
}

// No copy of these can show the range exactly: pictures without a key frame before them cannot
// be decoded, and a picture shown after a key frame that it is decoded before is lost to a reader
// that starts at that key frame. Animation's key frames are those that the movie lists.
TEST_F(Trim, PicturesThatNoCopyCanShowExactlyAreRefused)
{
    const TestMovie whole =
        LoadMovie(MakeMovie(mFolder / "whole.mov", {.frames = 10}, "-c:v qtrle -g 5"));
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const bool isLate : {false, true}) {
        SCOPED_TRACE(isLate ? "shown late" : "no key frame");
        TestMovie source = whole;
        std::vector<TestSample>& samples = source.tracks[0].samples;
        if (isLate) {
            // Decoded before the key frame 5, shown between frames 8 and 9.
            samples[4].compositionOffset = int32_t(samples[0].duration) * 9 / 2;
        } else {
            samples[0].isSync = false;
        }
        WriteMovie(mPath, source);
        const Movie movie(mPlugin, mPath);
        try {
            movie.Trim(1, 2, output);
            ADD_FAILURE() << "trimmed";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.GetResult(), ImportResult::BadFile);
            EXPECT_THAT(error.what(), testing::HasSubstr("shows frames 1 to 2 exactly"));
        }
        EXPECT_FALSE(exists(output));
    }
}

// A movie of sound alone counts its frames in sample frames, as its decoder gives them: the copy
// sounds as ffmpeg decodes the source over the range, from its first sample frame on, whatever
// packets hold them; uncompressed sound is cut to the range, compressed sound comes in whole
// packets that the edit cuts. (AAC's substituted noise differs in a range that begins after the
// first second, so its ranges lie within it.) A range that lies within one packet reads so too,
// however far into it it begins: ffmpeg takes a last packet to last as long as the edit. A
// range beyond the sound is refused in words.
TEST_F(Trim, AMovieOfSoundAloneIsTrimmedToTheSampleFrame)
{
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const struct
    {
        const char* name;
        int channels;
        int sampleRate;
        const char* codec;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        bool isCut = true;
        const char* file = "source.mov";
    } cases[] = {
        {"16-bit", 2, 44100, "-c:a pcm_s16le", {{0, 1000}, {12345, 20000}, {88200 - 3001, 3001}}},
        {"24-bit AIFF",
         2,
         44100,
         "-c:a pcm_s24be -f aiff",
         {{1, 1}, {44100, 5}},
         true,
         "source.aif"},
        {"AAC",
         1,
         48000,
         "-c:a aac",
         {{0, 1000}, {5, 100}, {1025, 30001}, {1, 1}, {5000, 100}, {1, 4094}},
         false},
        {"ALAC", 2, 44100, "-c:a alac", {{1, 1}, {1023, 2}, {5000, 100}, {12345, 6789}}, false},
        // Whose packets state no durations, the last one shorter than the others.
        {"ALAC in fragments",
         2,
         44100,
         "-c:a alac -movflags +dash",
         {{1, 1}, {4095, 2}, {12345, 6789}, {88200 - 3001, 3001}},
         false},
        {"MP3", 1, 44100, "-c:a libmp3lame", {{1, 1200}, {12345, 20000}, {50000, 38000}}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path source =
            MakeSoundMovie(mFolder / test.file, test.channels, test.sampleRate, 2, test.codec);
        const std::vector<float> sound = DecodeSound(source);
        const Movie movie(mPlugin, source);
        for (const auto& [start, count] : test.ranges) {
            SCOPED_TRACE(fmt::format("{} from {}", count, start));
            std::filesystem::remove(output);
            movie.Trim(start, count, output);
            const std::vector<float> copied = DecodeSound(output);
            const size_t kept = size_t(count) * size_t(test.channels);
            ASSERT_GE(copied.size(), kept);
            if (test.isCut) {
                EXPECT_EQ(copied.size(), kept);
            }
            EXPECT_TRUE(std::equal(copied.begin(), copied.begin() + long(kept),
                                   sound.begin() + long(start) * test.channels));
            const auto copy =
                nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", output}));
            EXPECT_EQ(copy["audio"][0]["samples"], count);
            // The host plays it so too.
            ExpectToPlay(Movie(mPlugin, output), sound, test.channels, start, count);
        }
        const auto samples = uint32_t(sound.size() / size_t(test.channels));
        std::filesystem::remove(output);
        try {
            movie.Trim(samples - 10, 20, output);
            ADD_FAILURE() << "trimmed";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.GetResult(), ImportResult::Unsupported);
            EXPECT_THAT(error.what(), testing::HasSubstr("sample frames"));
        }
    }
}

// Ranges that begin or end within the first or the last packet, whose last is short, down to a
// single sample frame: the copy plays the source's samples of the range, as ffmpeg decodes the
// source. ffmpeg's own reading of such a copy is no reference: where its edit begins inside the
// last packet, ffmpeg takes the edit's length for that packet's and shows nothing.
TEST_F(Trim, ARangeAtEitherEndOfTheSoundPlaysFromItsCopyAsInTheSource)
{
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const struct
    {
        const char* name;
        int channels;
        const char* codec;
    } cases[] = {
        {"ALAC, on the movie client", 2, "-c:a alac"},
        {"AAC", 1, "-c:a aac -aac_pns 0"},
        {"MP3", 1, "-c:a libmp3lame"},
        {"16-bit", 2, "-c:a pcm_s16le"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path source =
            MakeSoundMovie(mFolder / "source.mov", test.channels, 44100, 1.5, test.codec);
        const std::vector<float> sound = DecodeSound(source);
        const Movie movie(mPlugin, source);
        // Where the edit ends, which ffmpeg follows only to a whole packet.
        const auto length = uint32_t(movie.GetInfo().audioDuration);
        ASSERT_LE(size_t(length) * size_t(test.channels), sound.size());
        ASSERT_GT(size_t(length + 1024) * size_t(test.channels), sound.size());
        const std::pair<uint32_t, uint32_t> ranges[] = {{0, 1},
                                                        {1, 1},
                                                        {1, 2000},
                                                        {length - 1, 1},
                                                        {length - 150, 150},
                                                        {length - 700, 699},
                                                        {length - 5000, 5000},
                                                        {1, length - 2}};
        for (const auto& [start, count] : ranges) {
            SCOPED_TRACE(fmt::format("{} from {}", count, start));
            std::filesystem::remove(output);
            movie.Trim(start, count, output);
            const Movie copy(mPlugin, output);
            ASSERT_EQ(copy.GetInfo().audioDuration, count);
            ExpectToPlay(copy, sound, test.channels, start, count);
        }
        // A range past the end is refused as one that the movie lacks, by the host's count.
        std::filesystem::remove(output);
        try {
            movie.Trim(length - 100, 101, output);
            ADD_FAILURE() << "a range past the end was trimmed";
        } catch (const ImportError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(fmt::format(
                                          "sample frames {} to {} are not all in the movie, "
                                          "which has {}",
                                          length - 100, length, length)));
        }
    }
}

// AC-3's edit, which ffmpeg rounds down to the millisecond, ends within the last millisecond of
// its sound: the movie has every sample frame that is decoded, and a copy of the last of them
// holds them, in two channels and in six.
TEST_F(Trim, TheLastSampleFramesOfAnEditRoundedToTheMovieUnitAreTrimmed)
{
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const int channels : {2, 6}) {
        for (const int sampleRate : {48000, 44100}) {
            SCOPED_TRACE(fmt::format("{} channels at {} Hz", channels, sampleRate));
            const std::filesystem::path source = mFolder / "source.mov";
            std::filesystem::remove(source);
            MakeSoundMovie(source, channels, sampleRate, 3.3, "-c:a ac3");
            const Movie movie(mPlugin, source);
            const auto length = uint32_t(movie.GetInfo().audioDuration);
            // Every sample frame that ffmpeg decodes, past the edit's rounded end.
            const std::vector<float> sound = DecodeSound(source, 0, {}, "-cons_noisegen 1");
            ASSERT_EQ(size_t(length) * size_t(channels), sound.size());
            for (const auto& [start, count] :
                 {std::pair{length - 100, 100u}, {length - 1, 1u}, {length - 3000, 2990u}}) {
                SCOPED_TRACE(fmt::format("{} from {}", count, start));
                std::filesystem::remove(output);
                movie.Trim(start, count, output);
                const Movie copy(mPlugin, output);
                ASSERT_EQ(copy.GetInfo().audioDuration, count);
                ExpectToPlay(copy, sound, channels, start, count);
            }
            std::filesystem::remove(output);
            try {
                movie.Trim(length - 100, 101, output);
                ADD_FAILURE() << "a range past the end was trimmed";
            } catch (const ImportError& error) {
                EXPECT_EQ(error.GetResult(), ImportResult::Unsupported);
                EXPECT_THAT(error.what(), testing::HasSubstr(fmt::format(
                                              "sample frames {} to {} are not all in the movie, "
                                              "which has {}",
                                              length - 100, length, length)));
            }
        }
    }
}

// A movie of sound alone whose sound an empty edit delays counts its sample frames from the
// movie's start, as the importer serves them: the gap is silence. A copy of a range holds the
// host's sample frames of that range, as ffmpeg decodes the movie with its gap filled, whether the
// range begins within the gap, across the sound's start or after it; one of the silence alone holds
// none of it, and is refused.
TEST_F(Trim, ADelayedSoundIsTrimmedAtTheSampleFramesThatTheHostCounts)
{
    const auto Decode = [](const std::filesystem::path& path) {
        const std::string bytes = ToolOutput(
            {"ffmpeg", "-v", "error", "-copyts", "-i", path.string(), "-map", "0:a", "-af",
             "aresample=async=1:min_comp=0:min_hard_comp=0:first_pts=0", "-f", "f32le", "-"});
        std::vector<float> decoded(bytes.size() / sizeof(float));
        std::memcpy(decoded.data(), bytes.data(), decoded.size() * sizeof(float));
        return decoded;
    };
    // What the two decoders' arithmetic leaves apart.
    constexpr float kDecoders = 1e-4F;
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const struct
    {
        const char* name;
        const char* codec;
        /// Beside a picture track that the movie does not enable, which is then no video.
        bool besidePictures = false;
    } cases[] = {{"16-bit", "-c:a pcm_s16le"},
                 {"AAC", "-c:a aac"},
                 {"MP3", "-c:a libmp3lame"},
                 {"AAC beside disabled pictures", "-c:a aac", true},
                 {"ALAC beside disabled pictures", "-c:a alac", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path sound = mFolder / "sound.mov";
        const std::filesystem::path source = mFolder / "delayed.mov";
        std::filesystem::remove(sound);
        std::filesystem::remove(source);
        MakeSoundMovie(sound, 1, 44100, 1.5, test.codec);
        if (test.besidePictures) {
            Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=66x38:r=25:d=2", "-itsoffset", "0.5", "-i",
                    sound.string()},
                   "-map 0 -map 1 -c:a copy -c:v prores_ks -f mov", {source.string()});
            TestMovie movie = LoadMovie(source);
            movie.tracks.at(0).isEnabled = false;
            WriteMovie(source, movie);
        } else {
            Ffmpeg({"-itsoffset", "0.5", "-i", sound.string()}, "-c copy -f mov",
                   {source.string()});
        }
        const std::vector<float> expected = Decode(source);
        const Movie movie(mPlugin, source);
        for (const auto& [start, count] : {std::pair{0u, 30000u}, {22040u, 30u}, {30000u, 1000u}}) {
            SCOPED_TRACE(fmt::format("{} from {}", count, start));
            std::filesystem::remove(output);
            movie.Trim(start, count, output);
            const auto played = Solvane::AudioStream(Movie(mPlugin, output)).Read(0, count);
            ASSERT_EQ(played.size(), 1u);
            ASSERT_EQ(played[0].size(), size_t(count));
            ASSERT_LE(size_t(start) + count, expected.size());
            float largest = 0;
            for (size_t at = 0; at < count; ++at)
                largest = std::max(largest, std::abs(played[0][at] - expected[start + at]));
            EXPECT_LE(largest, kDecoders);
            const std::vector<float> copied = Decode(output);
            ASSERT_GE(copied.size(), size_t(count));
            largest = 0;
            for (size_t at = 0; at < count; ++at)
                largest = std::max(largest, std::abs(copied[at] - expected[start + at]));
            EXPECT_LE(largest, kDecoders);
        }
        // A range of the silence alone holds none of the sound, and is refused in its words.
        std::filesystem::remove(output);
        try {
            movie.Trim(2, 3, output);
            ADD_FAILURE() << "trimmed";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.GetResult(), ImportResult::BadFile);
            EXPECT_THAT(error.what(), testing::HasSubstr("sample frames 2 to 4"));
        }
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// Pictures that an empty edit starts late, beside sound from the movie's time 0: the importer
// plays the sound that the movie places beside each frame, and a copy of a range of frames holds
// that sound, so that the copy plays as its source does over the range, on either road.
// Reference: ffmpeg's decoding of the source and of the copy at their times, from their first
// pictures' times by ffprobe.
TEST_F(Trim, ACopyOfPicturesThatAnEmptyEditStartsLateSoundsAsItsSourceDoes)
{
    // What the two decoders' arithmetic leaves apart.
    constexpr float kDecoders = 1e-4F;
    const struct
    {
        const char* name;
        const char* codecs;
        int timeScale;
        int rate;
    } cases[] = {{"ProRes and PCM", "-c:v prores_ks -profile:v 2 -c:a pcm_s24le", 30000, 48000},
                 {"H.264 and AAC", "-c:v libx264 -bf 2 -c:a aac -aac_pns 0", 90000, 48000},
                 {"H.264 and PCM", "-c:v libx264 -bf 2 -c:a pcm_s16le", 600, 44100}};
    const std::filesystem::path output = mFolder / "trimmed.mov";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(mPath);
        Ffmpeg({"-itsoffset", "0.52", "-f", "lavfi", "-i", "testsrc2=s=66x38:r=30000/1001"},
               fmt::format("{}-frames:v 100 -pix_fmt yuv422p10le -fps_mode passthrough {} "
                           "-video_track_timescale {}",
                           SoundInput(2, test.rate, 5), test.codecs, test.timeScale),
               {mPath.string()});
        const std::vector<float> source = DecodeSoundBesidePictures(mPath);
        const Movie movie(mPlugin, mPath);
        const int64_t length = movie.GetInfo().audioDuration;
        ASSERT_LE(size_t(length) * 2, source.size());
        const auto whole = Solvane::AudioStream(movie).Read(0, uint32_t(length));
        for (size_t at = 0; at < size_t(length) * 2; ++at)
            ASSERT_NEAR(whole[at % 2][at / 2], source[at], kDecoders) << at;
        std::filesystem::remove(output);
        movie.Trim(20, 5, output);
        // Where frame 20 begins, from the first picture, in samples: at the rate, 1001/30000 s
        // a frame, which a time scale of 600 rounds the pictures' own times off. The copy's
        // sound lasts as long as its pictures do at their times.
        const int64_t first = (20 * 1001 * 2 * test.rate + 30000) / (2 * 30000);
        std::vector<int64_t> times;
        for (const Packet& packet : ProbePackets(mPath, "v:0"))
            times.push_back(packet.pts);
        std::ranges::sort(times);
        const auto toSamples = [&](size_t frame) {
            return ((times.at(frame) - times[0]) * 2 * test.rate + test.timeScale) /
                   (2 * test.timeScale);
        };
        const std::vector<float> copied = DecodeSoundBesidePictures(output);
        const Movie trimmed(mPlugin, output);
        const int64_t count = trimmed.GetInfo().audioDuration;
        ASSERT_EQ(count, toSamples(25) - toSamples(20));
        ASSERT_GE(copied.size(), size_t(count) * 2);
        const auto played = Solvane::AudioStream(trimmed).Read(0, uint32_t(count));
        for (size_t at = 0; at < size_t(count) * 2; ++at) {
            ASSERT_NEAR(played[at % 2][at / 2], source[size_t(first) * 2 + at], kDecoders) << at;
            ASSERT_NEAR(copied[at], source[size_t(first) * 2 + at], kDecoders) << at;
        }
    }
}

// A copy is a QuickTime movie of the samples as they are stored. Where that cannot be (ffmpeg's
// own muxer refuses the stream copy), the trim says why and leaves nothing.
TEST_F(Trim, AMovieThatNoCopyCanHoldIsRefusedWithTheCause)
{
    const std::filesystem::path output = mFolder / "trimmed.mov";
    const struct
    {
        const char* name;
        const char* sound;
        ImportResult result;
        const char* cause;
        const char* video = "-c:v libx264 -bf 2 -pix_fmt yuv420p";
    } cases[] = {
        {"Opus in MP4", "-c:a libopus", ImportResult::BadCodec,
         "cannot hold one of its tracks (its sound) in the codec that it is stored in (some, such "
         "as Opus, FLAC, VP9 and AV1, go into MP4 files alone), and a trim never re-encodes "
         "(result 9)"},
        {"VP9 in MP4", "-c:a aac", ImportResult::BadCodec,
         "cannot hold one of its tracks (its picture) in the codec", "-c:v libvpx-vp9"},
        {"FLAC in MP4", "-c:a flac -strict -2", ImportResult::BadCodec,
         "cannot hold one of its tracks (its sound) in the codec"},
        // Both sounds are streams of the host's, enabled; the demuxer's best, of the higher rate
        // of data, is its stream 0, and the other its stream 1.
        {"AAC and then Opus in MP4",
         "-map 0 -map 1 -map 2 -c:a:0 aac -b:a:0 256k -c:a:1 libopus -b:a:1 64k -disposition:a "
         "default",
         ImportResult::BadCodec, "cannot hold one of its tracks (stream 1's sound) in the codec"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const bool isTwo = std::string_view(test.sound).starts_with("-map");
        const std::filesystem::path source =
            MakeMovie(mFolder / "source.mp4", {.width = 98, .height = 66, .frames = 12},
                      SoundInput(2, 48000, 0.48) + (isTwo ? SoundInput(2, 48000, 0.48) : "") +
                          test.sound + " " + test.video);
        EXPECT_THROW(Ffmpeg({"-i", source.string()}, "-map 0 -c copy -f mov", {output.string()}),
                     std::exception);
        std::filesystem::remove(output);
        const Movie movie(mPlugin, source);
        try {
            movie.Trim(2, 5, output);
            ADD_FAILURE() << "trimmed";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.GetResult(), test.result);
            EXPECT_THAT(error.what(), testing::HasSubstr(test.cause));
        }
        EXPECT_FALSE(exists(output));
    }
}

TEST_F(Trim, AFailedTrimLeavesNoOutputAndTheSourceUntouched)
{
    MakeMovie(mPath, {.frames = 6}, "-c:v prores");
    const std::string source = ReadFile(mPath);
    const std::filesystem::path existing = mFolder / "existing.mov";
    std::ofstream(existing) << "earlier work";
    const Movie movie(mPlugin, mPath);
    const std::filesystem::path output = mFolder / "trimmed.mov";

    struct Case
    {
        uint32_t start;
        uint32_t count;
        std::filesystem::path destination;
        bool isDiskFull;
        int32_t result;
        bool killsServer = false;
    };
    const Case cases[] = {
        {0, 2, existing, false, 14},
        {0, 2, mPath, false, 14},
        {6, 2, output, false, 3},
        {0, 0, output, false, 3},
        {0, 2, mFolder / "none" / "trimmed.mov", false, 5},
        {0, 2, kUnwritableFolder / "trimmed.mov", false, 5},
        {0, 4, output, true, 5},
        {0, 4, output, true, 5, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.destination.string() + (test.isDiskFull ? " full" : "") +
                     (test.killsServer ? " killed" : ""));
        {
            std::optional<WritesStopAt> full;
            if (test.isDiskFull)
                full.emplace(source.size() / 4, test.killsServer);
            EXPECT_EQ(ResultOfCall([&] { movie.Trim(test.start, test.count, test.destination); }),
                      test.result);
        }
        EXPECT_EQ(ReadFile(mPath), source);
        EXPECT_EQ(ReadFile(existing), "earlier work");
        EXPECT_FALSE(exists(output));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 2);

    SetFlag(LobrinClient::kDisabledFlag, "true");
    EXPECT_EQ(ResultOfCall([&] { movie.Trim(0, 2, output); }), 3);
}

} // namespace
} // namespace Testing
