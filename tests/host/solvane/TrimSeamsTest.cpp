// Trims of H.264 with B frames (the movie client's road) whose range crosses the seams between the
// edits that show the media: two and three edits, edits that skip media, repeat
// it or show it backwards, open GOPs and pyramids of B frames, at the time scales that writers use;
// and of HEVC whose later edit begins in an open GOP, next to its clean random access picture.
// The copy holds exactly ffmpeg's pictures of the range, as many frames as the range at the
// source's rate, and its sound in step with them, and ffmpeg decodes HEVC's without a
// complaint; ranges that end or begin on a seam are copied too.
#include "tests/host/solvane/TrimChecks.h"
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <sstream>

using namespace Testing;

namespace {

constexpr int kPictures = 120;

/// Pictures `from` to `to` - 1 in display order, or, with `from` -1, a gap of `to` frames.
struct Shown
{
    int from;
    int to;
};

struct SeamCase
{
    std::string name;
    std::string rate;
    uint32_t timeScale;  ///< the video track's
    uint32_t movieScale; ///< the movie's, which the edits count in
    std::string codec;   ///< x264's options beyond B frames and the GOP
    std::vector<Shown> edits;
    std::vector<std::pair<int, int>> ranges; ///< first frame and count
    /// Whether the movie server reads the source's pictures across its seams; it cannot where a
    /// later edit begins within an open GOP (ffmpeg shows them).
    bool isServed = true;
    /// ffmpeg's options for the sound.
    std::string sound = "-c:a pcm_s16le";
    int soundRate = 48000;
    /// ffmpeg's encoder and its options before `codec`.
    std::string video = "-c:v libx264 -g 12 -bf 2";
    /// Whether the range's pictures are those of the media that the edits name, as ffmpeg decodes
    /// the media without the edits: ffmpeg decodes an HEVC source whose later edit begins in an
    /// open GOP wrongly itself, the leading pictures of a key frame after pictures that it has
    /// shown before, yet must decode a copy of a range right.
    bool isFromMedia = false;
    int width = 34; ///< the pictures' size (x265 encodes few sizes this small)
    int height = 18;
    /// Whether the HEVC source's clean random access pictures tell a decoder that starts a
    /// sequence at them to drop the pictures that it holds unshown, as a decoder that reaches
    /// them within the stream ignores.
    bool dropsHeldPictures = false;
};

// Each picture's number is written in its top rows, so that no frame can pass for another.
const std::string kNumbered = "-vf format=yuv444p,geq=lum='if(lt(Y,2)*lt(X,32),if(bitand(floor(N/"
                              "pow(2,floor(X/2))),1),235,16),lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)' ";

/// Sets in every slice segment of the HEVC movie's clean random access pictures that the
/// pictures that a decoder holds are to be dropped unshown where it starts a sequence there.
void DropHeldPicturesAtCleanRandomAccess(const std::filesystem::path& path)
{
    TestMovie movie = LoadMovie(path);
    int marked = 0;
    for (TestSample& sample : movie.tracks.at(0).samples) {
        std::string& bytes = sample.bytes;
        for (size_t at = 0; at + 4 < bytes.size();) {
            const size_t length = size_t(uint8_t(bytes[at])) << 24 |
                                  size_t(uint8_t(bytes[at + 1])) << 16 |
                                  size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
            at += 4;
            ASSERT_LE(length, bytes.size() - at);
            if ((uint8_t(bytes[at]) >> 1 & 0x3f) == 21) {
                bytes[at + 2] = char(bytes[at + 2] | 0x40);
                ++marked;
            }
            at += length;
        }
    }
    ASSERT_GT(marked, 0);
    WriteMovie(path, movie);
}

/// ffmpeg's complaints in decoding the movie; but not of each slice segment after the first of
/// the leading pictures that it drops at the start of a sequence, as it complains of those of
/// any stream that begins at an open GOP.
std::string DecodeComplaints(const std::filesystem::path& movie)
{
    const ToolResult decoded =
        RunTool({"ffmpeg", "-v", "warning", "-i", movie.string(), "-f", "null", "-"});
    std::string complaints =
        decoded.exitCode == 0 ? "" : fmt::format("exit {}\n", decoded.exitCode);
    bool isOfDropped = false;
    std::istringstream lines(decoded.err);
    for (std::string line; std::getline(lines, line);) {
        const bool isRepeat = line.find("Last message repeated") != std::string::npos;
        if (!isRepeat) {
            isOfDropped = line.find("First slice in a frame missing") != std::string::npos;
        }
        if (!isOfDropped) {
            complaints += line + "\n";
        }
    }
    return complaints;
}

/// The frame rate as numerator and denominator.
std::pair<int64_t, int64_t> TermsOf(const std::string& rate)
{
    const size_t slash = rate.find('/');
    return {std::stoll(rate.substr(0, slash)),
            slash == std::string::npos ? 1 : std::stoll(rate.substr(slash + 1))};
}

/// Replaces the track's edits by `edits` over its pictures in display order; gives when each
/// edit begins in the movie, in seconds (a gap's too), and what each shows, in the track's units.
struct MadeEdits
{
    std::vector<double> starts;
    std::vector<int64_t> mediaTimes; ///< -1 for a gap
    std::vector<int64_t> shownTimes; ///< each picture's composition time, in display order
};

/// Gives the movie the time scale `movieScale`, in which every track's edits count.
void CountEditsIn(TestMovie& movie, uint32_t movieScale)
{
    for (TestTrack& track : movie.tracks) {
        for (TestEdit& edit : track.edits)
            edit.duration = uint32_t(uint64_t{edit.duration} * movieScale / movie.timeScale);
    }
    movie.timeScale = movieScale;
}

MadeEdits EditMovie(const std::filesystem::path& made, const std::filesystem::path& path,
                    const std::vector<Shown>& edits, uint32_t movieScale)
{
    TestMovie movie = LoadMovie(made);
    CountEditsIn(movie, movieScale);
    TestTrack& track = movie.tracks.at(0);
    EXPECT_EQ(track.mediaType, "vide");
    MadeEdits result;
    int64_t decoded = 0;
    int64_t end = 0;
    for (const TestSample& sample : track.samples) {
        result.shownTimes.push_back(decoded + sample.compositionOffset);
        end = std::max(end, decoded + sample.compositionOffset + int64_t(sample.duration));
        decoded += sample.duration;
    }
    std::sort(result.shownTimes.begin(), result.shownTimes.end());
    const auto timeOf = [&](int picture) {
        return picture < int(result.shownTimes.size()) ? result.shownTimes[size_t(picture)] : end;
    };
    const int64_t frame = (end - result.shownTimes.front()) / int64_t(result.shownTimes.size());
    // Movie units, rounded to the nearest as readers round them back.
    const auto inMovie = [&](int64_t units) {
        return uint32_t((2 * units * movieScale + track.timeScale) / (2 * track.timeScale));
    };
    track.edits.clear();
    double start = 0;
    for (const Shown& shown : edits) {
        const bool isGap = shown.from < 0;
        const uint32_t duration =
            isGap ? inMovie(shown.to * frame) : inMovie(timeOf(shown.to) - timeOf(shown.from));
        track.edits.push_back({duration, isGap ? -1 : int32_t(timeOf(shown.from))});
        result.starts.push_back(start);
        result.mediaTimes.push_back(isGap ? -1 : timeOf(shown.from));
        start += double(duration) / movieScale;
    }
    WriteMovie(path, movie);
    return result;
}

/// When the source shows frame `frame` in its movie, in seconds, where every frame up to it is a
/// picture that one of the edits before any gap shows; nothing past a gap, where ffmpeg's reading
/// of the gap decides.
std::optional<double> MovieTimeOf(const MadeEdits& made, const std::vector<Shown>& edits, int frame,
                                  uint32_t timeScale)
{
    for (size_t at = 0; at < edits.size(); ++at) {
        if (edits[at].from < 0) {
            return std::nullopt;
        }
        const int pictures = edits[at].to - edits[at].from;
        if (frame < pictures) {
            const int64_t time = made.shownTimes[size_t(edits[at].from + frame)];
            return made.starts[at] + double(time - made.mediaTimes[at]) / timeScale;
        }
        frame -= pictures;
    }
    return std::nullopt;
}

nlohmann::json VideoOf(const std::filesystem::path& movie)
{
    return nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", movie})).at("video");
}

/// ffprobe's count of the pictures that the video's edits show, and its rate.
std::pair<int, std::string> ProbedFrames(const std::filesystem::path& movie)
{
    const std::string counted =
        ToolOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", movie});
    return {std::stoi(counted), ProbeStreams(movie, "r_frame_rate").at(0)};
}

/// The copy's pictures as the movie server gives them, frames `order` in turn, by ffmpeg's MD5.
std::vector<std::string> ServedChecksums(const std::filesystem::path& movie,
                                         const std::filesystem::path& raw,
                                         const std::vector<int>& order, int width, int height)
{
    const ToolResult read = RunTool({BinFolder() / "solvane", "frames", movie, "--pick",
                                     fmt::format("{}", fmt::join(order, ",")), "-o", raw});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return RawFrameChecksums(raw, "yuv420p", width, height);
}

class TrimAcrossSeams : public ScratchTest<SeamCase>
{};

TEST_P(TrimAcrossSeams, HoldsFfmpegsPicturesOfTheRangeWithTheirSound)
{
    const SeamCase& test = GetParam();
    const auto [numerator, denominator] = TermsOf(test.rate);
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made,
              {.width = test.width, .height = test.height, .frames = kPictures, .rate = test.rate},
              fmt::format("{}{}{} {} -pix_fmt yuv420p {} -shortest -video_track_timescale {}",
                          SoundInput(1, test.soundRate,
                                     double(kPictures) * double(denominator) / double(numerator)),
                          kNumbered, test.video, test.codec, test.sound, test.timeScale));
    if (test.dropsHeldPictures) {
        DropHeldPicturesAtCleanRandomAccess(made);
    }
    const MadeEdits edited = EditMovie(made, movie, test.edits, test.movieScale);
    std::vector<std::string> shown;
    if (test.isFromMedia) {
        const std::vector<std::string> media = FrameChecksums(made, "-fps_mode passthrough");
        ASSERT_EQ(media.size(), size_t{kPictures});
        for (const Shown& edit : test.edits) {
            ASSERT_GE(edit.from, 0);
            shown.insert(shown.end(), media.begin() + edit.from, media.begin() + edit.to);
        }
    } else {
        shown = FrameChecksums(movie, "-fps_mode passthrough");
    }
    const nlohmann::json source = VideoOf(movie);
    ASSERT_EQ(source.at("frames").get<size_t>(), shown.size());
    const auto [probedCount, probedRate] = ProbedFrames(movie);
    if (!test.isFromMedia) {
        ASSERT_EQ(size_t(probedCount), shown.size());
    }
    const std::vector<float> sound = DecodeSound(movie);
    // When ffmpeg shows each frame, in seconds; where its decode of the source drops or repeats
    // pictures, when the edits show the media's.
    std::vector<double> frameTimes;
    if (test.isFromMedia) {
        for (size_t frame = 0; frame < shown.size(); ++frame) {
            const std::optional<double> time =
                MovieTimeOf(edited, test.edits, int(frame), test.timeScale);
            ASSERT_TRUE(time);
            frameTimes.push_back(*time);
        }
    } else {
        frameTimes = ProbeShownSeconds(movie);
    }
    ASSERT_EQ(frameTimes.size(), shown.size());

    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [start, count] : test.ranges) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, count, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> range(shown.begin() + start, shown.begin() + start + count);
        EXPECT_EQ(FrameChecksums(trimmed, "-fps_mode passthrough"), range);
        if (test.isServed) {
            std::vector<int> order(static_cast<size_t>(count));
            std::iota(order.begin(), order.end(), 0);
            EXPECT_EQ(
                ServedChecksums(trimmed, mFolder / "frames.yuv", order, test.width, test.height),
                range);
            std::reverse(order.begin(), order.end());
            std::vector<std::string> backwards(range.rbegin(), range.rend());
            EXPECT_EQ(
                ServedChecksums(trimmed, mFolder / "frames.yuv", order, test.width, test.height),
                backwards);
        }

        const nlohmann::json copy = VideoOf(trimmed);
        EXPECT_EQ(copy.at("frames").get<int>(), count);
        EXPECT_EQ(copy.at("rate").at(0).get<int64_t>() * source.at("rate").at(1).get<int64_t>(),
                  source.at("rate").at(0).get<int64_t>() * copy.at("rate").at(1).get<int64_t>())
            << copy.at("rate") << " for " << source.at("rate");
        EXPECT_EQ(ProbedFrames(trimmed), std::pair(count, probedRate));
        EXPECT_EQ(ProbeComplaints(trimmed), "");
        // H.264 has no mark for a key frame whose leading pictures lose their references, which
        // ffmpeg then decodes with complaints, hidden by the edit; HEVC's copy has one.
        if (test.video.find("libx265") != std::string::npos) {
            EXPECT_EQ(DecodeComplaints(trimmed), "");
        }

        // The sound is the source's from when the movie shows the range's first frame, and lasts
        // as long as the copy's pictures.
        const std::vector<float> kept = DecodeSound(trimmed);
        const std::optional<size_t> found = FindSoundAmong(sound, kept);
        ASSERT_TRUE(found);
        const std::optional<double> shownAt =
            MovieTimeOf(edited, test.edits, start, test.timeScale);
        ASSERT_TRUE(shownAt) << "the range begins past a gap";
        // A copy within one edit begins its sound at the host's time of its first frame (n frames
        // of the rate), off which a time scale that cannot state the rate rounds the picture's
        // own; a copy made of pieces of several edits begins it at the edits' time of the picture.
        const double frameAt = start * double(source.at("rate").at(1).get<int64_t>()) /
                               double(source.at("rate").at(0).get<int64_t>());
        const double foundAt = double(*found) / test.soundRate;
        EXPECT_TRUE(std::abs(foundAt - frameAt) <= 1.0 / test.soundRate ||
                    std::abs(foundAt - *shownAt) <= 1.0 / test.soundRate)
            << "the sound begins at " << foundAt << " s, where the host shows the frame at "
            << frameAt << " s and the edits the picture at " << *shownAt << " s";
        const double lasts =
            std::stod(ToolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                  "-show_entries", "stream=duration", "-of", "csv=p=0", trimmed}));
        // ffmpeg decodes the last packet of AAC (1,024 samples) or ALAC (4,096) whole, which may
        // reach a packet past the edit.
        const double packet = test.sound.find("aac") != std::string::npos ? 1024.0 / test.soundRate
                              : test.sound.find("alac") != std::string::npos
                                  ? 4096.0 / test.soundRate
                                  : 0;
        EXPECT_NEAR(double(kept.size()) / test.soundRate, lasts + packet / 2, 0.002 + packet / 2);
        // To the sample, as long as the range's frames at the rate, as ffprobe counts its edit,
        // ffmpeg decodes uncompressed sound and the host reads it, wherever the source's edits
        // show the range for as long within half a frame (not where an edit that the movie's
        // units round up shows a sliver of a picture, which is a frame on every road).
        const int64_t frames =
            (2 * int64_t{count} * denominator * test.soundRate + numerator) / (2 * numerator);
        const double frameLasts = double(denominator) / double(numerator);
        if (size_t(start + count) < frameTimes.size() &&
            std::abs(frameTimes[size_t(start + count)] - frameTimes[size_t(start)] -
                     count * frameLasts) > frameLasts / 2) {
            continue;
        }
        EXPECT_EQ(std::stoll(ProbeStreams(trimmed, "duration_ts").at(1)), frames);
        if (test.sound.find("pcm") != std::string::npos) {
            EXPECT_EQ(std::ssize(kept), frames);
        }
        EXPECT_EQ(nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", trimmed}))
                      .at("audio")
                      .at(0)
                      .at("samples"),
                  frames);
    }
}

std::vector<SeamCase> SeamCases()
{
    const std::string openGop = "-x264-params open-gop=1";
    const std::string pyramid = "-bf 3 -x264-params b-pyramid=normal";
    const std::string openGopPieces =
        "-bf 3 -x264-params open-gop=1:keyint=24:min-keyint=24:scenecut=0";
    const std::string hevc = "-c:v libx265 -tag:v hvc1";
    const auto hevcOpenGop = [](int bFrames, int keyInterval) {
        return fmt::format("-x265-params log-level=error:open-gop=1:scenecut=0:bframes={}:"
                           "keyint={}:min-keyint={}",
                           bFrames, keyInterval, keyInterval);
    };
    return {
        // Two edits that skip 20 pictures: ranges across the seam, from either side of it, and
        // the whole movie.
        {"TwoEdits_30000_1001_At30000",
         "30000/1001",
         30000,
         30000,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {39, 2}, {37, 5}, {10, 60}, {0, 100}, {30, 10}, {40, 5}}},
        // Three edits, each beginning inside a GOP, at a time scale that cannot hold the rate: the
        // copy states it in its own terms.
        {"ThreeEdits_30000_1001_At600",
         "30000/1001",
         600,
         600,
         "",
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{38, 4}, {36, 45}, {39, 2}, {77, 2}, {70, 8}, {78, 6}}},
        {"ThreeEdits_24000_1001_At90000",
         "24000/1001",
         90000,
         1000,
         "",
         {{3, 40}, {52, 90}, {100, kPictures}},
         {{35, 4}, {30, 46}, {27, 10}}},
        {"TwoEdits_24000_1001_At2997",
         "24000/1001",
         2997,
         600,
         "",
         {{0, 36}, {48, 90}},
         {{35, 2}, {30, 9}}},
        // The second edit repeats pictures of the first; another shows earlier media after later.
        {"Repeated_30000_1001_At1000",
         "30000/1001",
         1000,
         1000,
         "",
         {{0, 40}, {20, 60}},
         {{35, 10}, {39, 2}, {32, 8}}},
        {"Backwards_25_At1000", "25", 1000, 1000, "", {{60, 100}, {5, 30}}, {{38, 4}, {30, 30}}},
        // Open GOPs, whose key frames leave the pictures before them to the next ones, and
        // pyramids of B frames.
        {"OpenGop_30000_1001_At30000",
         "30000/1001",
         30000,
         30000,
         openGop,
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{38, 4}, {36, 9}, {30, 10}},
         false},
        {"Pyramid_50_At1000",
         "50",
         1000,
         1000,
         pyramid,
         {{0, 40}, {52, 90}},
         {{38, 4}, {37, 20}, {36, 4}}},
        // A range that begins with a later edit, whose pictures the demuxer shows late.
        {"PyramidThreeEdits_50_At1000",
         "50",
         1000,
         1000,
         pyramid,
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{40, 45}, {50, 30}}},
        // Ranges within a later edit, copied by one edit, beside AAC, whose packets the copy
        // takes from a second before the range. Without the noise that AAC's decoder
        // substitutes for some bands, which counts on from the stream's start, the copy's
        // samples are the source's.
        {"PyramidThreeEditsAac_30000_1001_At30000",
         "30000/1001",
         30000,
         30000,
         pyramid,
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{45, 10}, {40, 38}, {80, 6}, {38, 4}},
         true,
         "-c:a aac -aac_pns 0"},
        // The same at a time scale of 600 and edits in the movie's 1,000 beside ALAC, whose
        // 4,096-sample packets reach far before the range; beside plain B frames, which the
        // demuxer gives late too, at 2,997; and at 90,000, where no edit rounds.
        {"PyramidThreeEditsAlac_25_At600",
         "25",
         600,
         1000,
         pyramid,
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{45, 10}, {41, 3}, {80, 6}},
         true,
         "-c:a alac"},
        {"BFramesThreeEditsAac_60000_1001_At2997",
         "60000/1001",
         2997,
         2997,
         "",
         {{0, 40}, {51, 90}, {99, kPictures}},
         {{45, 10}, {40, 3}, {79, 6}},
         true,
         "-c:a aac -aac_pns 0"},
        // Pieces of the media in another order, each beginning inside an open GOP of 24
        // pictures after its leading pictures: ffmpeg shows the third edit's pictures early, by
        // those pictures, and the second's late. A range within either keeps the sound of its
        // frames as the movie shows them.
        {"OpenGopPieces_25_At600",
         "25",
         600,
         1000,
         openGopPieces,
         {{50, 80}, {10, 50}, {85, 115}},
         {{75, 20}, {72, 8}, {35, 10}, {0, 20}}},
        {"OpenGopPieces_24000_1001_At90000",
         "24000/1001",
         90000,
         90000,
         openGopPieces,
         {{50, 80}, {10, 50}, {85, 115}},
         {{75, 20}, {30, 10}}},
        // Two short edits, the second within the first's open GOP: the demuxer reads the packets
        // up to its first picture again, at times among the first edit's.
        {"OpenGopShortEdits_25_At12800",
         "25",
         12800,
         12800,
         "-bf 3 -x264-params open-gop=1:keyint=24:min-keyint=12:scenecut=0",
         {{0, 7}, {9, 14}},
         {{0, 12}, {5, 4}, {6, 3}, {7, 5}, {6, 1}}},
        {"OpenGopShortEdits_25_At600",
         "25",
         600,
         600,
         "-bf 3 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0",
         {{0, 7}, {9, 14}},
         {{0, 12}, {5, 4}, {7, 5}}},
        {"OpenGopShortEdits_25_At90000",
         "25",
         90000,
         1000,
         "-bf 3 -x264-params open-gop=1:keyint=24:min-keyint=12:scenecut=0",
         {{0, 7}, {9, 14}},
         {{0, 12}, {6, 2}, {7, 5}}},
        // Sound at 44.1 and 48 kHz, AAC and uncompressed, beside two edits at the rates and time
        // scales that cameras and editors write: a range across the seam holds its frames' sound
        // to the sample, which a time scale that cannot state the rate rounds in the source.
        {"TwoEditsAac44100_30000_1001_At600",
         "30000/1001",
         600,
         600,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {36, 9}, {35, 13}},
         true,
         "-c:a aac -aac_pns 0",
         44100},
        {"TwoEditsPcm44100_24000_1001_At1000",
         "24000/1001",
         1000,
         1000,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {33, 10}, {39, 2}},
         true,
         "-c:a pcm_s24le",
         44100},
        {"TwoEditsAac_24000_1001_At600",
         "24000/1001",
         600,
         600,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {31, 13}},
         true,
         "-c:a aac -aac_pns 0"},
        {"TwoEditsPcm44100_25_At90000",
         "25",
         90000,
         90000,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {35, 7}},
         true,
         "-c:a pcm_s16le",
         44100},
        {"TwoEditsAac_30000_1001_At1000",
         "30000/1001",
         1000,
         1000,
         "",
         {{0, 40}, {60, kPictures}},
         {{38, 4}, {30, 15}},
         true,
         "-c:a aac -aac_pns 0"},
        // Long GOPs whose B frames lead each key frame (MPEG-2's open GOPs, H.264 of three B
        // frames), two edits, one beginning at a GOP's key frame and one within a GOP:
        // ffmpeg shows the second edit's first pictures early, at the times of the first's last,
        // and the importer after them. Ranges of one to five frames and long ones, within each
        // edit and across the seam. The time scales are ffmpeg's own for the rate (12,800 at
        // 25), a writer's 600 and 90,000.
        {"Mpeg2_25_At12800",
         "25",
         12800,
         1000,
         "",
         {{15, 65}, {82, 115}},
         {{1, 1}, {10, 3}, {48, 2}, {49, 2}, {50, 1}, {50, 5}, {60, 20}, {0, 83}, {45, 10}},
         true,
         "-c:a pcm_s16le",
         48000,
         "-c:v mpeg2video -g 15 -bf 2 -q:v 2"},
        {"Mpeg2_30000_1001_At600",
         "30000/1001",
         600,
         600,
         "",
         {{30, 70}, {77, 115}},
         {{1, 1}, {39, 1}, {38, 4}, {40, 5}, {45, 30}, {0, 78}},
         true,
         "-c:a pcm_s16le",
         48000,
         "-c:v mpeg2video -g 15 -bf 2 -q:v 2"},
        {"Mpeg2_25_At90000",
         "25",
         90000,
         90000,
         "",
         {{22, 60}, {75, 110}},
         {{0, 5}, {36, 4}, {37, 1}, {39, 1}, {40, 3}, {0, 73}},
         true,
         "-c:a pcm_s16le",
         48000,
         "-c:v mpeg2video -g 15 -bf 2 -q:v 2"},
        {"BFrames3Gop48_25_At90000",
         "25",
         90000,
         90000,
         "",
         {{0, 48}, {70, 115}},
         {{1, 1}, {46, 4}, {47, 2}, {49, 1}, {50, 5}, {0, 93}},
         true,
         "-c:a pcm_s16le",
         48000,
         "-c:v libx264 -g 48 -bf 3"},
        {"PyramidThreeEditsPcm_24000_1001_At90000",
         "24000/1001",
         90000,
         90000,
         pyramid,
         {{0, 40}, {52, 90}, {100, kPictures}},
         {{45, 10}, {41, 3}, {80, 6}, {79, 1}}},
        // HEVC whose second edit begins just after a clean random access picture, at one of its
        // leading pictures, or two after it, in GOPs of 24 to 100 pictures: the copy's piece of
        // that edit begins at the key frame, whose leading pictures refer to pictures that the
        // copy leaves out, and ffmpeg decodes the copy from its first picture as a player does.
        {"HevcOpenGopAfterKey_25_At12800",
         "25",
         12800,
         1000,
         hevcOpenGop(4, 100),
         {{0, 25}, {101, kPictures}},
         {{24, 4}, {24, 5}, {23, 5}, {22, 6}, {24, 1}, {20, 6}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48},
        {"HevcOpenGopAtLeading_25_At90000",
         "25",
         90000,
         90000,
         hevcOpenGop(3, 24),
         {{0, 20}, {47, kPictures}},
         {{17, 6}, {18, 4}, {19, 2}, {19, 6}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48},
        {"HevcOpenGopSixBFrames_30000_1001_At30000",
         "30000/1001",
         30000,
         30000,
         hevcOpenGop(6, 60),
         {{0, 30}, {62, kPictures}},
         {{29, 4}, {27, 6}, {28, 3}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48},
        // Pictures of four slices each, or of rows decoded in waves, every slice segment of the
        // key frame marked; and pyramids of eight B frames.
        {"HevcOpenGopSlices_25_At12800",
         "25",
         12800,
         1000,
         hevcOpenGop(4, 24) + ":slices=4:ctu=16",
         {{0, 25}, {50, kPictures}},
         {{24, 4}, {23, 5}, {22, 6}, {20, 6}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         64},
        {"HevcOpenGopWavefronts_24000_1001_At24000",
         "24000/1001",
         24000,
         24000,
         hevcOpenGop(3, 24) + ":wpp=1:ctu=16",
         {{0, 30}, {49, kPictures}},
         {{29, 4}, {28, 3}, {27, 6}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         64},
        {"HevcOpenGopPyramid_30_At2997",
         "30",
         2997,
         600,
         hevcOpenGop(8, 32) + ":b-pyramid=1",
         {{0, 30}, {62, kPictures}},
         {{29, 4}, {27, 6}, {28, 3}, {29, 1}, {30, 1}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48},
        // Three edits that each begin after a clean random access picture, ranges across one
        // seam or both.
        {"HevcOpenGopThreeEdits_25_At90000",
         "25",
         90000,
         90000,
         hevcOpenGop(3, 24),
         {{0, 25}, {50, 75}, {100, kPictures}},
         {{20, 40}, {24, 27}, {49, 3}, {23, 3}, {48, 4}, {0, 70}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48},
        // A key frame that would have a decoder starting at it drop the earlier edit's pictures
        // that it has not yet shown.
        {"HevcOpenGopDropsHeld_25_At90000",
         "25",
         90000,
         90000,
         hevcOpenGop(4, 24),
         {{0, 25}, {50, kPictures}},
         {{24, 4}, {22, 6}, {20, 6}, {0, 30}},
         true,
         "-c:a pcm_s16le",
         48000,
         hevc,
         true,
         64,
         48,
         true},
    };
}

INSTANTIATE_TEST_SUITE_P(, TrimAcrossSeams, testing::ValuesIn(SeamCases()),
                         [](const auto& info) { return info.param.name; });

/// A sound track edited as its pictures are: its codec, and the sample frames that its encoder
/// primes it with, which its first edit skips.
struct EditedSoundCase
{
    std::string name;
    std::string sound;
    int priming;
    int channels = 1;
};

class TrimBesideEditedSound : public ScratchTest<EditedSoundCase>
{};

// ffmpeg reads a sound track's second edit at shifted times (it drops the samples of the packet
// that the edit begins within, or lets the packet before overlap them): a copy within the first
// edit holds the movie's sound, and one whose sound reaches into the second is refused with its
// cause, never written with the sound of other samples.
TEST_P(TrimBesideEditedSound, CopiesWithinItsFirstEditAndRefusesPast)
{
    constexpr int kSoundRate = 48000;
    const EditedSoundCase& test = GetParam();
    const std::filesystem::path made = mFolder / "made.mov";
    const std::filesystem::path pictures = mFolder / "pictures.mov";
    const std::filesystem::path movie = mFolder / "movie.mov";
    MakeMovie(made, {.width = 34, .height = 18, .frames = kPictures, .rate = "25"},
              fmt::format("{}{}-c:v mpeg2video -g 15 -bf 2 -q:v 2 -pix_fmt yuv420p {} -shortest",
                          SoundInput(test.channels, kSoundRate, kPictures / 25.0), kNumbered,
                          test.sound));
    const std::vector<Shown> edits = {{15, 65}, {82, 115}};
    EditMovie(made, pictures, edits, 1000);
    TestMovie edited = LoadMovie(pictures);
    TestTrack& sound = edited.tracks.at(1);
    ASSERT_EQ(sound.mediaType, "soun");
    sound.edits.clear();
    for (const Shown& shown : edits) {
        sound.edits.push_back({uint32_t((shown.to - shown.from) * 1000 / 25),
                               int32_t(shown.from * kSoundRate / 25 + test.priming)});
    }
    WriteMovie(movie, edited);
    const std::vector<std::string> shown = FrameChecksums(movie, "-fps_mode passthrough");
    ASSERT_EQ(shown.size(), 83u);
    const std::vector<float> played = DecodeSoundBesidePictures(movie);

    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    for (const auto& [start, count] : {std::pair{10, 3}, {46, 4}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, count, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FrameChecksums(trimmed, "-fps_mode passthrough"),
                  std::vector(shown.begin() + start, shown.begin() + start + count));
        const std::optional<size_t> found =
            FindSoundAmong(played, DecodeSoundBesidePictures(trimmed));
        ASSERT_TRUE(found);
        EXPECT_NEAR(double(*found) / test.channels, start * kSoundRate / 25.0, 1.0);
    }
    for (const auto& [start, count] : {std::pair{50, 1}, {55, 5}, {48, 4}, {0, 83}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, count, trimmed);
        EXPECT_NE(result.exitCode, 0);
        // The cause is the sound's later edits, not the pictures of the range.
        EXPECT_NE(result.err.find(fmt::format(
                      "cannot trim the movie: no copy of the sound track, without re-encoding, "
                      "plays its samples past its first edit as the movie does, and frames {} to "
                      "{} reach past it (result 2)",
                      start, start + count - 1)),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(trimmed));
    }
}

INSTANTIATE_TEST_SUITE_P(, TrimBesideEditedSound,
                         testing::Values(EditedSoundCase{"Pcm", "-c:a pcm_s16le", 0},
                                         EditedSoundCase{"Aac", "-c:a aac -aac_pns 0", 1024},
                                         // Each channel a stream of its own, on the client's road.
                                         EditedSoundCase{"FourChannelPcm", "-c:a pcm_s24le", 0, 4}),
                         [](const auto& info) { return info.param.name; });

// A piece that the source shows within half a frame of its frames lasts its frames in the copy;
// one beside it that the source shows for less (a sliver of its last picture) keeps the source's
// length. The copy's sound is the source's, unbroken, so each piece's pictures must lie where the
// source shows them: snapping the first piece of a quarter frame less than five left every
// later picture a quarter frame from the sound that the source plays beside it (6 units of 1/600
// at 25 a second). Reference: ffprobe's times of the source's and the copy's frames, and
// ffmpeg's decoding of both sounds.
TEST(TrimPiecesOfOtherLengths, EachPictureKeepsTheSoundThatTheSourcePlaysBesideIt)
{
    const ScratchFolder folder;
    constexpr int kSoundRate = 48000;
    for (const uint32_t timeScale : {600u, 1000u, 90000u}) {
        SCOPED_TRACE(timeScale);
        const std::filesystem::path made = folder / "made.mov";
        const std::filesystem::path movie = folder / "movie.mov";
        std::filesystem::remove(made);
        MakeMovie(made, {.width = 34, .height = 18, .frames = 60, .rate = "25"},
                  fmt::format("{}{}-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a pcm_s16le "
                              "-shortest -video_track_timescale {}",
                              SoundInput(1, kSoundRate, 2.4), kNumbered, timeScale));
        TestMovie edited = LoadMovie(made);
        CountEditsIn(edited, timeScale);
        TestTrack& track = edited.tracks.at(0);
        ASSERT_EQ(track.timeScale, timeScale);
        const std::vector<int64_t> shown = ShownTimes(track);
        const int64_t frame = timeScale / 25;
        // Five pictures for a quarter frame less than five frames, then six, the last shown for
        // a quarter of a frame, which every road counts as a frame.
        track.edits = {{uint32_t(5 * frame - frame / 4), int32_t(shown[0])},
                       {uint32_t(5 * frame + frame / 4), int32_t(shown[20])}};
        WriteMovie(movie, edited);
        const std::vector<double> sourceTimes = ProbeShownSeconds(movie);
        ASSERT_EQ(sourceTimes.size(), 11u);
        const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
        const std::vector<float> sound = DecodeSound(movie);
        const std::filesystem::path copy = folder / "copy.mov";
        for (const auto& [start, count] : {std::pair{0, 11}, {2, 6}, {4, 2}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
            const std::vector<double> copyTimes = ProbeShownSeconds(copy);
            ASSERT_EQ(copyTimes.size(), size_t(count));
            const std::vector<float> kept = DecodeSound(copy);
            const std::optional<size_t> found = FindSoundAmong(sound, kept);
            ASSERT_TRUE(found);
            // Where the copy's sound plays beside each frame, as the
            // source's sound; and where the source plays it beside that
            // frame.
            for (int at = 0; at < count; ++at) {
                EXPECT_NEAR(double(*found) + (copyTimes[size_t(at)] - copyTimes[0]) * kSoundRate,
                            sourceTimes[size_t(start + at)] * kSoundRate, 1.0)
                    << "frame " << at;
            }
        }
    }
}

// Pieces of a frame and a half or three quarters before the last, each from another place in the
// groups of B frames: a copy whose pieces keep those lengths is counted otherwise by the reader,
// and the trim is then written with every piece snapped to its frames, as the host counts them,
// rather than refused. Reference: ffmpeg's decoding of the source's pictures.
TEST(TrimPiecesOfOtherLengths, ShortPiecesTheReaderCountsOtherwiseAreSnappedNotRefused)
{
    const ScratchFolder folder;
    const std::filesystem::path made = folder / "made.mov";
    MakeMovie(made, {.width = 64, .height = 36, .frames = 60, .rate = "25"},
              fmt::format("{}-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a pcm_s16le -shortest "
                          "-video_track_timescale 600",
                          SoundInput(1, 48000, 2.4)));
    for (const uint32_t lasts : {60u, 70u}) { // in the movie's units of 1/1000
        SCOPED_TRACE(lasts);
        TestMovie edited = LoadMovie(made);
        ASSERT_EQ(edited.timeScale, 1000u);
        TestTrack& track = edited.tracks.at(0);
        const std::vector<int64_t> shown = ShownTimes(track);
        track.edits = {{lasts, int32_t(shown[0])},
                       {lasts, int32_t(shown[8])},
                       {lasts, int32_t(shown[18])},
                       {40, int32_t(shown[28])}};
        const std::filesystem::path movie = folder / "movie.mov";
        std::filesystem::remove(movie);
        WriteMovie(movie, edited);
        const std::vector<std::string> pictures = FrameChecksums(movie, "-fps_mode passthrough");
        ASSERT_EQ(pictures.size(), 7u);
        const std::filesystem::path copy = folder / "copy.mov";
        for (const auto& [start, count] : {std::pair{0, 5}, {2, 3}, {0, 7}}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            ASSERT_NO_FATAL_FAILURE(ExpectTrimHoldsPictures(movie, start, count, copy, pictures));
            EXPECT_EQ(VideoOf(copy).at("frames"), count);
        }
    }
}

} // namespace
