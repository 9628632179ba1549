// The commands of solvane that describe a movie, read its sound and captions, and copy, move or
// trim it: against ffprobe's and ffmpeg's view of the same files, the file system afterwards, and
// what the movies were written with.
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using namespace Testing;
using testing::HasSubstr;

namespace {

constexpr int kFrames = 5;
constexpr int kSoundFrames = 3000;
constexpr int kTimecodeStart = 90000; // one hour at 25 frames a second

// Each string is the whole data of one caption sample. The second joins two atoms, so a reader
// that stopped after the first atom would give too little data.
const std::vector<std::string> kCaptions = {
    Atom("cdat", "\x94\x20"),
    Atom("cdat", "\xC1\xC2") + Atom("cdt2", "\x15\x2C"),
};

// Gives each test a fresh folder that holds one movie with a video, a sound, a caption and a
// timecode track. The movie's bytes are kept as they were written, so that a test can show
// afterwards that a command left its source alone.
class Commands : public testing::Test
{
protected:
    Commands()
    {
        std::vector<std::string> frames;
        // A 2vuy picture takes two bytes a pixel, so each frame is 8 * 4 * 2 = 64 bytes. The
        // frame's number goes into the noise to tell the frames apart, which the trim test needs
        // to see which ones were kept.
        for (int frame = 0; frame < kFrames; ++frame)
            frames.push_back(Noise(8 * 4 * 2, unsigned(frame)));
        // The sound is 16-bit stereo, four bytes for each sample frame, so 3000 sample frames take
        // 12000 bytes. Tests count on there being exactly one track of each kind, as in the
        // report's text and in the refusal of audio stream 1.
        TestMovie movie{.tracks = {
                            VideoTrack("2vuy", 8, 4, frames),
                            SoundTrack({.code = "sowt"}, Noise(4 * kSoundFrames, 99)),
                            CaptionTrack(kCaptions),
                            TimecodeTrack({.startFrame = kTimecodeStart, .reelName = "A001"}),
                        }};
        WriteMovie(mMovie, movie);
        // Read back from the disk rather than built a second time, so later comparisons are with
        // the file that the commands were really given.
        mBytes = ReadFile(mMovie);
    }

    static ToolResult Solvane(std::vector<std::string> arguments)
    {
        // The arguments are a copy of the caller's, so the program's path can go in front without
        // changing a list that the caller still uses or prints.
        arguments.insert(arguments.begin(), BinFolder() / "solvane");
        return RunTool(arguments);
    }

    /// The standard output of a command that must succeed and say nothing else.
    static std::string Output(const std::vector<std::string>& arguments)
    {
        // The checks below are EXPECT and not ASSERT, because ASSERT can only leave a function
        // that returns void. After a failure the caller therefore goes on with whatever was
        // printed, and a JSON parse of that may throw and end the test.
        const ToolResult result = Solvane(arguments);
        EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(arguments) << result.err;
        EXPECT_EQ(result.err, "") << testing::PrintToString(arguments);
        return result.out;
    }

    /// One number that ffprobe gives for the stream ("v:0", "a:1").
    static int64_t Probed(const std::filesystem::path& path, const std::string& entry,
                          const std::string& stream)
    {
        // The csv=p=0 form prints the bare value without a section name, and stoll stops at the
        // newline after it. An answer that is no number, such as N/A, makes stoll throw, which
        // fails the test.
        return std::stoll(ToolOutput({"ffprobe", "-v", "error", "-select_streams", stream,
                                      "-show_entries", "stream=" + entry, "-of", "csv=p=0", path}));
    }

    // Must stay declared before mMovie: members are initialised in the order of their declaration,
    // and mMovie's path is built from this folder.
    ScratchFolder mFolder;
    const std::filesystem::path mMovie = mFolder / "movie.mov";
    std::string mBytes;
};

// The complete text is compared, so a changed order, a repeated extension or one more codec fails
// as surely as a missing one. An importer that offers something new needs its line added here.
TEST_F(Commands, FormatsListTheFileTypesAndCodecsThatTheImporterOffersAlone)
{
    // For an editor: the seven movie extensions, then the editor's extras, each once.
    EXPECT_EQ(Output({"--no-fallback", "formats"}),
              "File types:\n"
              "  'MooV'  QuickTime Movie: mov 3gp 3g2 mp4 m4v m4a qt avi dif dv gif pct pict vfw\n"
              "Codecs:\n"
              "  'v210'  Uncompressed YUV 10 bit 4:2:2\n"
              "  '2vuy'  Uncompressed YUV 8 bit 4:2:2\n"
              "  'UYVY'  Uncompressed YUV 8 bit 4:2:2\n");
}

TEST_F(Commands, InfoDescribesThePicturesAndEachSoundAsFfprobeAndTheAtomsTell)
{
    const auto info = nlohmann::json::parse(Output({"--no-fallback", "info", mMovie}));
    const auto& video = info.at("video");
    EXPECT_EQ(video.at("codec"), "2vuy");
    EXPECT_EQ(video.at("width"), Probed(mMovie, "width", "v:0"));
    EXPECT_EQ(video.at("height"), Probed(mMovie, "height", "v:0"));
    EXPECT_EQ(video.at("frames"), Probed(mMovie, "nb_frames", "v:0"));
    // The JSON holds the rate as a pair of numbers and ffprobe prints a fraction, so the pair is
    // written in ffprobe's form before they are compared.
    EXPECT_EQ(fmt::format("{}/{}", int(video.at("rate")[0]), int(video.at("rate")[1])),
              ProbeStreams(mMovie, "r_frame_rate").at(0));
    EXPECT_EQ(info.at("audio").size(), 1u);
    EXPECT_EQ(info.at("audio")[0].at("channels"), Probed(mMovie, "channels", "a:0"));
    EXPECT_EQ(info.at("audio")[0].at("rate"), Probed(mMovie, "sample_rate", "a:0"));
    EXPECT_EQ(info.at("audio")[0].at("samples"), kSoundFrames);
    // The timecode track starts at frame 90000, and 90000 / 25 = 3600 seconds, which is one hour.
    EXPECT_EQ(info.at("timecode"), "01:00:00:00");
    EXPECT_EQ(info.at("reel"), "A001");

    // The standard spherical-video atoms: the picture covers the half of the circle that lies a
    // quarter of it off each side, and its two views stand side by side.
    TestMovie sphere{.tracks = {VideoTrack("2vuy", 8, 4, {Noise(64, 3)})}};
    // The bounds are fractions of 2^32 cut from each edge. Twelve zero bytes stand for version,
    // flags, top and bottom; left and right are 2^30 each, a quarter. That leaves 360 * (1 - 1/4 -
    // 1/4) = 180 degrees across and the full 180 from top to bottom, the "view" expected below.
    sphere.tracks[0].descriptions = {VideoDescription(
        "2vuy", 8, 4, 24,
        Atom("st3d", U32(0) + U8(2)) +
            Atom("sv3d", Atom("proj", Atom("equi", Zeros(12) + U32(1 << 30) + U32(1 << 30)))))};
    const auto spherical = nlohmann::json::parse(
        Output({"--no-fallback", "info", WriteMovie(mFolder / "sphere.mov", sphere)}));
    EXPECT_EQ(spherical.at("video").at("immersive"),
              nlohmann::json::parse(R"({"projection": "equirectangular", "layout": "side-by-side",
                                        "view": [180, 180]})"));
    // The fixture's movie has no spherical atoms, and the key must then be absent altogether, not
    // null or empty.
    EXPECT_FALSE(info.at("video").contains("immersive"));

    // Through the movie client: each further sound stream, and the half size as a draft.
    const auto client = mFolder / "client.mov";
    // The two sounds differ in both channels and rate, so streams that were swapped or described
    // twice would show. At 0.12 seconds they should hold about 5760 and 5292 samples.
    MakeMovie(client, {.width = 640, .height = 480, .frames = 3},
              SoundInput(1, 48000, 0.12) + " " + SoundInput(2, 44100, 0.12) +
                  " -map 0 -map 1 -map 2 -disposition:a default -c:a pcm_s16le -c:v libx264");
    const auto described = nlohmann::json::parse(Output({"info", client}));
    EXPECT_EQ(described.at("video").at("draft_sizes"), nlohmann::json::parse("[[320, 240]]"));
    // An ASSERT, because the loop below indexes both entries.
    ASSERT_EQ(described.at("audio").size(), 2u);
    for (size_t stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(stream);
        const auto& audio = described.at("audio")[stream];
        const std::string probed = fmt::format("a:{}", stream);
        EXPECT_EQ(audio.at("channels"), Probed(client, "channels", probed));
        EXPECT_EQ(audio.at("rate"), Probed(client, "sample_rate", probed));
        // ffprobe's duration_ts counts units of the stream's time base. For these PCM tracks that
        // is one sample, so it can be compared with the number of samples directly.
        EXPECT_EQ(audio.at("samples"), Probed(client, "duration_ts", probed));
    }
}

// A rate worked out from the rounded frame alone misses the drop-frame rate. At 600 units a second
// a frame of 30000/1001 lasts 20.02 units and is stored as 20, which looks like exactly 30; at
// 1000 it is 33.37, stored as 33, which looks like 30.3. The timecode must come out right all the
// same.
TEST_F(Commands, InfoTellsADropFrameTimecodeAsFfprobeReadsItAtTimeScalesThatRoundTheRate)
{
    // ffmpeg writes the timecode track at the video's time scale, its frame rounded to a unit.
    const std::tuple<const char*, uint32_t> rates[] = {
        {"30000/1001", 600}, {"30000/1001", 1000}, {"60000/1001", 600}, {"60000/1001", 90000}};
    // Each road pairs a codec with the options it is read with: ProRes by the importer alone,
    // H.264 with the fallback allowed. Both must give the same timecode.
    const std::pair<const char*, std::vector<std::string>> roads[] = {
        {"-c:v prores -profile:v 0", {"--no-fallback"}}, {"-c:v libx264", {}}};
    for (const auto& [rate, timeScale] : rates) {
        for (const auto& [codec, road] : roads) {
            SCOPED_TRACE(fmt::format("{} at {}, {}", rate, timeScale, codec));
            // This replaces the fixture's movie, so mBytes no longer describes the file in this
            // test.
            MakeMovie(mMovie, {.width = 34, .height = 18, .frames = 3, .rate = rate},
                      fmt::format("{} -video_track_timescale {} -timecode 00:59:59;00", codec,
                                  timeScale));
            std::string probed =
                ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream_tags=timecode", "-of", "csv=p=0", mMovie});
            // First makes sure that ffmpeg wrote the timecode that was asked for; otherwise a
            // fault in the test movie would look like one of solvane's.
            ASSERT_EQ(probed, "00:59:59;00\n");
            // The host's drop-frame timecode separates every field alike.
            probed.pop_back();
            // Turns "00:59:59;00" into "00;59;59;00".
            std::ranges::replace(probed, ':', ';');
            std::vector<std::string> arguments = road;
            arguments.insert(arguments.end(), {"info", mMovie});
            EXPECT_EQ(nlohmann::json::parse(Output(arguments)).at("timecode"), probed);
        }
    }
}

// Counting with the rounded rate would drift from the track's own count. A start of 00:10:00:00 at
// 60 frames a second is frame 36000; divided by 59, the nearest whole number to 58.8, it would
// read 00:10:10:10.
TEST_F(Commands, InfoNumbersATimecodesFramesAsItsTrackDoesAtTimeScalesThatRoundTheRate)
{
    // At 1000, a frame of 59.94 or 60 is rounded to 17 units, 58.8 a second, but the track numbers
    // 60 frames a second, as ffprobe reads them; 29.97 at 600 without drops stays without them.
    const std::tuple<const char*, uint32_t, const char*> rows[] = {
        {"60000/1001", 1000, "00:10:00:00"},
        {"60", 1000, "01:00:00:00"},
        {"60000/1001", 1000, "00:59:59:30"},
        {"30000/1001", 600, "00:09:59:29"}};
    const std::pair<const char*, std::vector<std::string>> roads[] = {
        {"-c:v prores -profile:v 0", {"--no-fallback"}}, {"-c:v libx264", {}}};
    for (const auto& [rate, timeScale, timecode] : rows) {
        for (const auto& [codec, road] : roads) {
            SCOPED_TRACE(fmt::format("{} at {} from {}, {}", rate, timeScale, timecode, codec));
            MakeMovie(mMovie, {.width = 34, .height = 18, .frames = 3, .rate = rate},
                      fmt::format("{} -video_track_timescale {} -timecode {}", codec, timeScale,
                                  timecode));
            const std::string probed =
                ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream_tags=timecode", "-of", "csv=p=0", mMovie});
            // The colon before the frames marks a timecode without drops. Here solvane's text
            // needs no change of separators and is compared with the row's as it stands.
            ASSERT_EQ(probed, std::string(timecode) + "\n");
            std::vector<std::string> arguments = road;
            arguments.insert(arguments.end(), {"info", mMovie});
            EXPECT_EQ(nlohmann::json::parse(Output(arguments)).at("timecode"), timecode);
        }
    }
}

// Four commands read the same movie: the report is searched for single lines, while the other
// three outputs must match completely.
TEST_F(Commands, ReportRatesFilesAndCaptionsTellWhatTheMovieWasWrittenWith)
{
    // The report's times are timecode at the movie's own rate, with both digits of the hours.
    const std::string report = Output({"--no-fallback", "report", mMovie});
    // Each piece begins and ends with a line break, so it only matches whole lines and not the
    // tail or the start of a longer one.
    for (const char* line :
         {"\r\nMovie contains 1 video track(s), 1 audio track(s), 1 closed caption track(s), and 1 "
          "timecode track(s).\r\n",
          "\r\nDuration is 00:00:00:05\r\n",
          "\r\nStart Time = 01:00:00:00\r\nReel name = A001\r\n"})
        EXPECT_THAT(report, HasSubstr(line));

    // The expected table is built from ffprobe's packets, one row for each sample, numbered from
    // 0. This relies on the packets coming in the order of the samples.
    std::string rates = "sample,duration,sync,size\n";
    const std::vector<Packet> packets = ProbePackets(mMovie, "v:0");
    for (size_t at = 0; at < packets.size(); ++at)
        rates += fmt::format("{},{},{},{}\n", at, packets[at].duration, packets[at].isKey ? 1 : 0,
                             packets[at].size);
    EXPECT_EQ(Output({"--no-fallback", "rates", mMovie}), rates);

    // The movie refers to no other file, so the list is its own path alone.
    EXPECT_EQ(Output({"--no-fallback", "files", mMovie}), mMovie.string() + "\n");

    // Each sample lasts 1001 at 30000 a second, and its data is the whole sample.
    std::string captions;
    for (size_t at = 0; at < kCaptions.size(); ++at) {
        std::string hex;
        // The cast matters where char is signed: without it a byte such as 0x94 would be negative
        // and would not print as "94".
        for (const char byte : kCaptions[at])
            hex += fmt::format("{:02x}", uint8_t(byte));
        // Doubled braces give single ones in the output. The second sample, for example, has time
        // 1001 and seconds 1001 / 30000, printed as 0.033367.
        captions +=
            fmt::format(
                R"({{"time":{},"time_scale":30000,"seconds":{:.6f},"standard":608,"data":"{}"}})",
                1001 * at, 1001.0 * double(at) / 30000, hex) +
            "\n";
    }
    EXPECT_EQ(Output({"--no-fallback", "captions", mMovie}), captions);
}

// Takes ffmpeg's decoding of the whole sound as the reference and compares each range that solvane
// writes with the same slice of it.
TEST_F(Commands, AudioWritesFfmpegsSamplesFromAnyStartAsFloatWav)
{
    const std::vector<float> all = DecodeSound(mMovie, 0);
    ASSERT_EQ(all.size(), size_t(2 * kSoundFrames));
    // The last two cases sit at the end of the sound. A count of 10 from sample 2999 is cut to the
    // one sample left, and a start of 3000, just past the last, still succeeds with an empty file.
    // A start of 3001 is an error, as the refusal test shows.
    const struct
    {
        std::vector<std::string> range;
        int start;
        int count;
    } cases[] = {
        {{}, 0, kSoundFrames},
        {{"--start", "1234", "--count", "1000"}, 1234, 1000},
        {{"--start", "2999", "--count", "10"}, 2999, 1},
        {{"--start", "3000"}, 3000, 0},
    };
    const auto wav = mFolder / "sound.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<std::string> line = {"--no-fallback", "audio", mMovie, "-o", wav};
        line.insert(line.end(), c.range.begin(), c.range.end());
        // The returned text is not needed; the call is made for its checks of the exit code and of
        // a silent standard error. Each pass writes the same file again, so audio must replace an
        // earlier output.
        Output(line);
        EXPECT_EQ(ProbeStreams(wav, "codec_name").at(0), "pcm_f32le");
        EXPECT_EQ(Probed(wav, "channels", "a:0"), 2);
        EXPECT_EQ(Probed(wav, "sample_rate", "a:0"), 48000);
        // The samples are interleaved, two floats for each sample frame. A start of 1234 with a
        // count of 1000 is the slice from 2468 up to 4468.
        const std::vector<float> expected(all.begin() + 2 * c.start,
                                          all.begin() + 2 * (c.start + c.count));
        // With no samples there is nothing to decode, so ffmpeg is not asked, and the probes above
        // speak for the empty file.
        EXPECT_EQ(c.count == 0 ? std::vector<float>() : DecodeSound(wav), expected);
    }

    // A further stream, with channels and a rate of its own.
    TestMovie two{.tracks = {SoundTrack({.code = "sowt"}, Noise(4 * 1000, 5)),
                             SoundTrack({.code = "sowt", .channels = 1, .sampleRate = 44100},
                                        Noise(2 * 2000, 6))}};
    const auto streams = WriteMovie(mFolder / "streams.mov", two);
    // Streams are counted from 0, so 1 is the mono sound at 44100. The first stream would give two
    // channels at another rate.
    Output({"--no-fallback", "audio", streams, "--stream", "1", "-o", wav});
    EXPECT_EQ(Probed(wav, "channels", "a:0"), 1);
    EXPECT_EQ(Probed(wav, "sample_rate", "a:0"), 44100);
    const std::vector<float> second = DecodeSound(streams, 1);
    // Keeps the comparison below from passing on two empty decodings.
    ASSERT_EQ(second.size(), 2000u);
    EXPECT_EQ(DecodeSound(wav), second);
}

TEST_F(Commands, CopyMoveAndTrimMakeTheFilesThatTheyName)
{
    const auto copy = mFolder / "copy.mov";
    const auto moved = mFolder / "moved.mov";
    EXPECT_EQ(Output({"--no-fallback", "copy", mMovie, copy}), "");
    // The move below takes this copy as its source, so its contents have to be right first.
    EXPECT_EQ(ReadFile(copy), mBytes);
    EXPECT_EQ(Output({"--no-fallback", "move", copy, moved}), "");
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(ReadFile(moved), mBytes);
    // The original must outlive both the copy and the move of that copy.
    EXPECT_EQ(ReadFile(mMovie), mBytes);

    // The movie client writes the trimmed movie, with the samples as they were.
    const auto trimmed = mFolder / "trimmed.mov";
    // Frames are counted from 0, so this keeps frames 1, 2 and 3 of the five.
    EXPECT_EQ(Output({"trim", mMovie, "--start", "1", "--count", "3", "-o", trimmed}), "");
    const std::string frames = DecodeVideo(mMovie, "-pix_fmt uyvy422");
    // The decoded frames follow one another without gaps, so a fifth of the whole is one frame:
    // 320 / 5 = 64 bytes. The expected part is then the 192 bytes from byte 64 on.
    const size_t frameSize = frames.size() / kFrames;
    EXPECT_EQ(DecodeVideo(trimmed, "-pix_fmt uyvy422"), frames.substr(frameSize, 3 * frameSize));
    EXPECT_EQ(ReadFile(mMovie), mBytes);
}

TEST_F(Commands, ANameWithControlCharactersIsWrittenAsItIsAndShownOnOneLine)
{
    // A newline, a tab and a terminal's colour sequence. All are legal in a file name, but printed
    // raw they would break a message into lines or change the terminal's state.
    const std::string name = "two\nlines\t\x1b[31m.mov";
    // As a regular expression: each escape is a backslash and its letters.
    const std::string shown = "two\\\\nlines\\\\t\\\\x1b\\[31m\\.mov";
    const auto copy = mFolder / name;
    // The file itself must get the raw name; only messages show the escaped one.
    EXPECT_EQ(Output({"--no-fallback", "copy", mMovie, copy}), "");
    EXPECT_EQ(ReadFile(copy), mBytes);

    // The sound's codec is reported with the movie's name.
    const ToolResult traced = Solvane({"--trace", "Usage", "--no-fallback", "info", copy});
    EXPECT_EQ(traced.exitCode, 0);
    EXPECT_THAT(traced.err, testing::ContainsRegex("audio codec '[^']+' in [^\n]*" + shown));
    // Each line of the trace must begin with "<". A raw newline from the name would start a line
    // with "lines" and break the match.
    EXPECT_THAT(traced.err, testing::MatchesRegex("(<[^\n]+\r?\n)+"));

    // The prefix makes a name that does not exist but holds the same control characters, so the
    // error message is tested as well as the trace.
    const ToolResult refused = Solvane({"--no-fallback", "info", mFolder / ("absent " + name)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, testing::MatchesRegex("solvane: [^\n]*" + shown + ": [^\n]+\n"));
}

TEST_F(Commands, ARefusalAnswersOneOrTwoSaysWhyAndTouchesNoFile)
{
    const auto existing = mFolder / "existing.mov";
    // The known text shows whether a command wrote over a file that was there. One trim case below
    // names this file and also asks for frames 4 to 6 of a movie that ends at frame 4; it expects
    // result 14 and not 3, so the taken output has to be refused before the range is judged.
    WriteFile(existing, "earlier work");
    const auto output = mFolder / "out";
    // This movie and the next each lack the kind of track that a command below asks for.
    TestMovie pictures{.tracks = {VideoTrack("2vuy", 8, 4, {Noise(64, 1)})}};
    TestMovie sound{.tracks = {SoundTrack({.code = "sowt"}, Noise(400, 2))}};
    const auto picturesOnly = WriteMovie(mFolder / "pictures.mov", pictures);
    const auto soundOnly = WriteMovie(mFolder / "sound.mov", sound);
    const auto aiff = MakeSoundMovie(mFolder / "sound.aif", 1, 48000, 0.1, "-c:a pcm_s16be");
    // The importer's result codes: 2 for a file that cannot be opened, 14 for a refused file
    // operation, 3 for a range that the movie does not have, 19 for no further stream.
    const struct
    {
        std::vector<std::string> arguments;
        // 1 when a well-formed command fails on its files, 2 when the command line itself is
        // wrong, such as a trim to standard output or one without --start.
        int exitCode;
        // A regular expression that is searched for anywhere in the message, so literal
        // parentheses need their backslashes.
        const char* says;
    } cases[] = {
        {{"--no-fallback", "info", mFolder / "absent.mov"}, 1, "absent.mov: .*\\(result 2\\)"},
        {{"--no-fallback", "report", mFolder / "absent.mov"}, 1, "absent.mov: .*\\(result 2\\)"},
        {{"--no-fallback", "captions", mFolder / "absent.mov"}, 1, "absent.mov: .*\\(result 2\\)"},
        {{"--no-fallback", "copy", mMovie, existing}, 1, "movie.mov: .*copy.*\\(result 14\\)"},
        {{"--no-fallback", "move", mMovie, mFolder / "none" / "moved.mov"},
         1,
         "movie.mov: .*move.*\\(result 14\\)"},
        {{"--no-fallback", "move", mMovie, mMovie}, 1, "movie.mov: .*move.*\\(result 14\\)"},
        {{"trim", mMovie, "--start", "4", "--count", "3", "-o", existing},
         1,
         "movie.mov: .*trim.*\\(result 14\\)"},
        {{"trim", mMovie, "--start", "5", "--count", "3", "-o", output},
         1,
         "movie.mov: cannot trim the movie: frames 5 to 7 are not all in the movie, which has "
         "5 \\(result 3\\)"},
        {{"trim", mMovie, "--start", "0", "--count", "0", "-o", output},
         1,
         "movie.mov: cannot trim the movie: a count of 0 keeps no frame \\(result 3\\)"},
        {{"trim", mMovie, "--start", "1", "--count", "3", "-o", "-"}, 2, "a file of its own"},
        {{"trim", mMovie, "--count", "3", "-o", output}, 2, "--start"},
        {{"--no-fallback", "audio", mMovie, "--stream", "1", "-o", output},
         1,
         "movie.mov: there is no audio stream 1 \\(result 19\\)"},
        {{"--no-fallback", "audio", mMovie, "--start", "3001", "-o", output},
         1,
         "movie.mov: there is no sample 3001 among its 3000"},
        {{"--no-fallback", "audio", picturesOnly, "-o", output}, 1, "pictures.mov: .*no audio"},
        {{"--no-fallback", "frames", soundOnly, "-o", output}, 1, "sound.mov: .*no video"},
        // A movie without a camera look: the importer answers Ok with nothing.
        {{"--no-fallback", "look", picturesOnly, "-o", output},
         1,
         "pictures.mov: cannot read the camera look: the movie carries none that can be used\n"},
        // The details report is one of movies alone.
        {{"report", aiff}, 1, "sound.aif: .*report.*\\(result 3\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ToolResult result = Solvane(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The message has to be a single line, and this pattern must match all of it, unlike the
        // search below.
        EXPECT_THAT(result.err, testing::MatchesRegex("solvane: [^\n]+\n"));
        EXPECT_THAT(result.err, testing::ContainsRegex(c.says));
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(mMovie), mBytes);
        EXPECT_EQ(ReadFile(existing), "earlier work");
        // The five are movie.mov, existing.mov, pictures.mov, sound.mov and sound.aif. A sixth
        // would be an output or a temporary file left behind, so a new input file made above has
        // to be counted here.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 5);
    }
}

TEST_F(Commands, AWriteThatFailsLeavesNoHalfWrittenFile)
{
    // As on a full disk: the shell lets no file grow past 2 KiB, and writing past that fails
    // rather than killing the process.
    const std::string solvane = (BinFolder() / "solvane").string();
    // Both outputs must outgrow 2048 bytes for the limit to act: the WAV needs 3000 * 2 * 4 =
    // 24000 bytes of floats, and the movie has 12000 bytes of sound alone. The paths stand in
    // single quotes for the shell, so they must not contain one.
    const std::pair<std::string, const char*> cases[] = {
        {fmt::format("audio '{}' -o '{}'", mMovie.string(), (mFolder / "sound.wav").string()),
         "sound.wav: cannot write"},
        {fmt::format("copy '{}' '{}'", mMovie.string(), (mFolder / "copy.mov").string()),
         "movie.mov: cannot copy"},
    };
    for (const auto& [command, says] : cases) {
        SCOPED_TRACE(command);
        // The limit counts blocks of 512 bytes, so 4 gives 2048. An ignored signal stays ignored
        // across exec, so solvane sees a failed write instead of being ended by XFSZ. The limit
        // holds only for this shell and what it becomes, not for the test itself.
        const ToolResult result =
            RunTool({"sh", "-c",
                     fmt::format("trap '' XFSZ; ulimit -f 4; exec '{}' --no-fallback {}", solvane,
                                 command)});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, HasSubstr(says));
        // Only the source movie may remain: the part that was written before the limit has to be
        // removed again.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder.Path()), {}), 1);
        EXPECT_EQ(ReadFile(mMovie), mBytes);
    }
}

} // namespace
