// solvane info MOVIE
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/driver/RecordText.h"
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <numeric>

namespace Solvane {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kIndent = 2;

// Divides both numbers by their greatest common divisor and gives them as a two-element array:
// 24000 and 1000 share 1000 and become [24, 1], while 30000 and 1001 share only 1 and stay as they
// are. The gcd of 0 and 0 is 0, so the floor of 1 keeps the division defined and yields [0, 0].
Json LowestTerms(int64_t numerator, int64_t denominator)
{
    const int64_t divisor = std::max<int64_t>(std::gcd(numerator, denominator), 1);
    return {numerator / divisor, denominator / divisor};
}

// A default-built Json is null, so the key stays in the output and an absent text reads as null,
// not as "".
Json TextOrNull(const std::string& text)
{
    return text.empty() ? Json() : Json(text);
}

// The names must stand in the order of the enum's values, counted from 0: for the field order, 2
// gives "lower" and 3 gives "unknown". A negative value turns into a huge size_t and so fails the
// same bound check.
template <class Enum>
const char* NameOf(Enum value, std::initializer_list<const char*> names)
{
    return size_t(value) < names.size() ? names.begin()[size_t(value)] : "unknown";
}

/// What only some movies have.
void AddVideoExtras(const Movie& movie, Json& video)
{
    const FileInfoRecord& info = movie.GetInfo();
    const std::vector<SvPixelFormat> formats = movie.GetPixelFormats();
    if (!formats.empty()) {
        const std::vector<FrameFormat> sizes = movie.GetFrameSizes(formats.front());
        // Starts at 1 to pass over the first size. With one size or none the loop does not run,
        // and the key "draft_sizes" is never created.
        for (size_t draft = 1; draft < sizes.size(); ++draft) {
            video["draft_sizes"].push_back({sizes[draft].width, sizes[draft].height});
        }
    }
    // DV's pulldown from the native reader; the movie client's alpha code, in the same field,
    // for anything else, whose pictures have no pulldown to tell.
    if (info.hasPulldown) {
        // The upper two bytes of the codec are its first two characters: 'dvc ' is 0x64766320, and
        // shifted by 16 it leaves 0x6476, which is "dv". The comparison is case-sensitive.
        const bool isDV = info.codec >> 16 == (uint32_t{'d'} << 8 | 'v');
        video[isDV ? "pulldown" : "alpha_code"] = int32_t{info.pulldownCode};
    }
    if (const auto dv = movie.GetDVInfo()) {
        // The unary plus passes fmt a plain value and promotes a narrow integer to int, so that a
        // field of a character type would print as a number. Seconds print without a fraction.
        video["recorded"] =
            fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02.0f}", +dv->year, +dv->month, +dv->day,
                        +dv->hours, +dv->minutes, +dv->seconds);
    }
    if (info.projectionType != SvIVProjectionType::None) {
        video["immersive"] = {
            {"projection", NameOf(info.projectionType, {"none", "equirectangular"})},
            {"layout", NameOf(info.frameLayout, {"monoscopic", "over-under", "side-by-side"})},
            {"view", {uint32_t{info.horizontalView}, uint32_t{info.verticalView}}},
        };
    }
}

Json DescribeVideo(const Movie& movie)
{
    const FileInfoRecord& info = movie.GetInfo();
    // A zero on either side means that the ratio is not known, and square pixels, [1, 1], are
    // reported.
    const bool knowsAspect = info.pixelAspectNumerator != 0 && info.pixelAspectDenominator != 0;
    // Made an array at once, so that a movie offering no formats shows [] and not null.
    Json formats = Json::array();
    for (const SvPixelFormat format : movie.GetPixelFormats()) {
        formats.push_back(PixelFormatToText(format));
    }
    // The ordered Json keeps the keys as they are listed here. A still has the rate [0, 1],
    // whatever its time fields hold.
    Json video = {
        {"codec", FourCCToText(info.codec)},
        {"description", TextOrNull(movie.GetCodecDescription())},
        {"width", int32_t{info.width}},
        {"height", int32_t{info.height}},
        {"depth", int16_t{info.depth}},
        {"frames", movie.GetFrameCount()},
        {"rate",
         info.isStill ? LowestTerms(0, 1) : LowestTerms(info.timeScale, info.sampleDuration)},
        {"pixel_aspect", knowsAspect
                             ? LowestTerms(info.pixelAspectNumerator, info.pixelAspectDenominator)
                             : LowestTerms(1, 1)},
        {"field_order", NameOf(info.fieldOrder, {"progressive", "upper", "lower"})},
        {"alpha", info.alpha == AlphaCode::Straight},
        {"pixel_formats", formats},
    };
    // Runs last, so the optional keys follow the fixed ones.
    AddVideoExtras(movie, video);
    return video;
}

/// Adds the movie's stream, and says whether another follows.
bool AddAudioStream(const Movie& movie, Json& streams)
{
    // A stream without audio adds nothing and returns false, which also ends the walk in
    // DescribeAudio.
    const FileInfoRecord& info = movie.GetInfo();
    if (!info.hasAudio) {
        return false;
    }
    streams.push_back({
        {"channels", int32_t{info.audioChannels}},
        {"rate", std::llround(info.audioSampleRate)},
        {"samples", int64_t{info.audioDuration}},
        {"sequential", info.audioAccess != AudioAccess::Random},
    });
    return movie.HasMoreStreams();
}

Json DescribeAudio(const Movie& first)
{
    // Stream 0 comes from the movie that is already open; each later one is opened under the same
    // name with its index, and closed before the next. With two audio streams, the first call
    // returns true, index 1 adds the second and returns false.
    Json streams = Json::array();
    bool more = AddAudioStream(first, streams);
    for (int32_t index = 1; more; ++index) {
        more = AddAudioStream(Movie(first.GetPlugin(), first.GetName(), index), streams);
    }
    return streams;
}

/// A look that is in the pictures already is none to apply; one that cannot be read, for want of
/// memory or otherwise, is a failure and not the absence of a look. The importer's answer to the
/// size of the look tells, without the look itself.
bool HasUsableCameraLook(const Movie& movie)
{
    ImportResult answer = ImportResult::Ok;
    const bool found = movie.OffersSourceSettings(&answer);
    if (answer != ImportResult::Unsupported) {
        Check(answer, movie.GetName(), "cannot read the camera look");
    }
    return found;
}

class InfoCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override { arguments.Movie(mMovie); }

    void Run(const Plugin& plugin) override
    {
        const Movie movie(plugin, mMovie);
        const FileInfoRecord& info = movie.GetInfo();
        const TimeInfoRecord time = movie.GetTimeInfo();
        // The whole description is built before anything is printed, so an exception on the way
        // leaves no partial JSON. The importer is asked about a camera look only when the info
        // record does not already report one.
        const Json description = {
            {"video", info.hasVideo ? DescribeVideo(movie) : Json()},
            {"video_refused", movie.IsVideoRefused()},
            {"audio", DescribeAudio(movie)},
            {"timecode", TextOrNull(RecordText(time.sourceTimecode))},
            {"reel", TextOrNull(RecordText(time.reelName))},
            {"comment", TextOrNull(RecordText(time.comment))},
            {"camera_look", info.hasCameraLook != 0 || HasUsableCameraLook(movie)},
            {"incomplete", info.mayBeGrowing != 0},
        };
        // Texts from a file need not be UTF-8.
        Print(description.dump(kIndent, ' ', false, Json::error_handler_t::replace) + "\n");
    }

private:
    std::string mMovie;
};

} // namespace

std::unique_ptr<Command> MakeInfoCommand()
{
    return std::make_unique<InfoCommand>();
}

} // namespace Solvane
