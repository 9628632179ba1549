// Trims of a movie with two picture tracks of different rates: the copy holds the first track's
// pictures of the range, as many frames as asked for, and the second track's pictures that ffmpeg
// shows within the range's time, each its own, also where the first track's rate is no whole
// number of units of the time scale and its copy is re-timed onto its frames (25 a second beside
// 29.97 at 2997), whose units could not hold the second track's times.
#include "tests/support/ScratchTest.h"
#include "tests/support/Tools.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace Testing;

namespace {

// Each picture's number is written in its top rows, so that no frame can pass for another.
const std::string kNumbered = "format=yuv444p,geq=lum='if(lt(Y,2)*lt(X,32),if(bitand(floor(N/"
                              "pow(2,floor(X/2))),1),235,16),lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'";

struct TracksCase
{
    std::string name;
    std::string codec;     ///< ffmpeg's options for both tracks
    std::string layout;    ///< the encoder's pixel format
    uint32_t timeScale;    ///< both tracks', or 0 for ffmpeg's own choice for each
    std::string firstRate; ///< the first track's, which frames count
    std::string secondRate;
};

void PrintTo(const TracksCase& test, std::ostream* out)
{
    *out << test.name;
}

/// ffmpeg's checksums of stream `stream`'s pictures, each once, with their times in seconds.
std::vector<std::pair<double, std::string>> ShownPictures(const std::filesystem::path& movie,
                                                          int stream)
{
    const std::string text = Ffmpeg({"-i", movie, "-map", fmt::format("0:v:{}", stream)},
                                    "-fps_mode passthrough -copyts -f framemd5", {"-"});
    std::vector<std::pair<double, std::string>> pictures;
    std::istringstream lines(text);
    double unit = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#tb 0: ")) {
            const std::string base = line.substr(7);
            const size_t slash = base.find('/');
            unit = std::stod(base.substr(0, slash)) / std::stod(base.substr(slash + 1));
        }
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() == 6)
            pictures.emplace_back(std::stod(fields[2]) * unit, fields[5].substr(1));
    }
    return pictures;
}

double Seconds(const std::string& rate, int frames)
{
    const size_t slash = rate.find('/');
    const double perSecond = slash == std::string::npos ? std::stod(rate)
                                                        : std::stod(rate.substr(0, slash)) /
                                                              std::stod(rate.substr(slash + 1));
    return frames / perSecond;
}

class PictureTracksTrim : public ScratchTest<TracksCase>
{};

TEST_P(PictureTracksTrim, EachTrackKeepsItsOwnPicturesOfTheRange)
{
    const TracksCase& test = GetParam();
    constexpr int kSeconds = 4;
    const std::filesystem::path movie = mFolder / "movie.mov";
    const auto source = [&](const std::string& rate, int width, int height) {
        return fmt::format("testsrc2=s={}x{}:r={}:d={}", width, height, rate, kSeconds);
    };
    std::string options = fmt::format(
        "-filter_complex [0:v]{0},format={1}[a];[1:v]{0},format={1}[b] -map [a] -map [b] {2}",
        kNumbered, test.layout, test.codec);
    if (test.timeScale > 0)
        options += fmt::format(" -video_track_timescale {}", test.timeScale);
    Ffmpeg({"-f", "lavfi", "-i", source(test.firstRate, 34, 18), "-f", "lavfi", "-i",
            source(test.secondRate, 26, 14)},
           options, {movie});
    const std::vector<std::pair<double, std::string>> first = ShownPictures(movie, 0);
    const std::vector<std::pair<double, std::string>> second = ShownPictures(movie, 1);
    ASSERT_GE(first.size(), 90u);
    ASSERT_GE(second.size(), 90u);

    const std::filesystem::path trimmed = mFolder / "trimmed.mov";
    const int pictures = int(first.size());
    for (const auto& [start, count] : std::vector<std::pair<int, int>>{
             {0, 9}, {11, 20}, {pictures / 2 + 1, 9}, {pictures - 7, 7}}) {
        SCOPED_TRACE(fmt::format("{} frames from {}", count, start));
        std::filesystem::remove(trimmed);
        const ToolResult result = RunTrim(movie, start, count, trimmed);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto copy =
            nlohmann::json::parse(ToolOutput({BinFolder() / "solvane", "info", trimmed}));
        EXPECT_EQ(copy.at("video").at("frames").get<int>(), count);
        std::vector<std::string> expected;
        for (int at = start; at < start + count; ++at)
            expected.push_back(first.at(size_t(at)).second);
        std::vector<std::string> given;
        for (const auto& picture : ShownPictures(trimmed, 0))
            given.push_back(picture.second);
        EXPECT_EQ(given, expected) << "first track";
        // The second track's pictures that begin within the range's time; none lies so near its
        // ends that a unit of the time scale could tell otherwise.
        const double from = Seconds(test.firstRate, start);
        const double to = Seconds(test.firstRate, start + count);
        expected.clear();
        for (const auto& [time, checksum] : second) {
            for (const double end : {from, to})
                ASSERT_FALSE(time != end && std::abs(time - end) < 1e-3) << time << " by " << end;
            if (time >= from && time < to)
                expected.push_back(checksum);
        }
        given.clear();
        for (const auto& picture : ShownPictures(trimmed, 1))
            given.push_back(picture.second);
        EXPECT_EQ(given, expected) << "second track";
        const ToolResult decoded =
            RunTool({"ffmpeg", "-v", "warning", "-i", trimmed, "-map", "0:v", "-f", "null", "-"});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.err, "");
    }
}

const std::string kH264 = "-c:v libx264 -bf 2 -g 12";
const std::string kProRes = "-c:v prores -profile:v 0";

INSTANTIATE_TEST_SUITE_P(
    , PictureTracksTrim,
    testing::Values(
        TracksCase{"H264_25_Beside_29_97_At2997", kH264, "yuv420p", 2997, "25", "30000/1001"},
        TracksCase{"ProRes_25_Beside_29_97_At2997", kProRes, "yuv422p10", 2997, "25", "30000/1001"},
        TracksCase{"H264_29_97_Beside_25_At2997", kH264, "yuv420p", 2997, "30000/1001", "25"},
        TracksCase{"H264_25_Beside_29_97_AtTheirOwn", kH264, "yuv420p", 0, "25", "30000/1001"}),
    [](const auto& info) { return info.param.name; });

} // namespace
