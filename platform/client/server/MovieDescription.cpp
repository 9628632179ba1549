#include "platform/client/server/MovieDescription.h"

#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/MovieHeaderFields.h"
#include "platform/client/server/ShownStreams.h"
#include "platform/client/server/SoundLength.h"
#include "platform/client/server/SoundReader.h"
#include "platform/codec/HeaderInfo.h"
#include "platform/foundation/RegularFile.h"
#include "platform/mediatypes/TrackRate.h"
#include "platform/pixels/Libav.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
}

namespace LobrinServer {
namespace {

constexpr uint32_t kTimecodeTag = MKTAG('t', 'm', 'c', 'd');

const char* FindTagIn(const AVDictionary* tags, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

template <size_t Size>
void CopyTag(const char* value, char (&field)[Size])
{
    if (value) {
        std::snprintf(field, Size, "%s", value);
    }
}

/// A text such as "01:02:03;04", counted at `rate`, as the frame where it starts.
LobrinProtocol::TimecodeStart ParseTimecode(const char* text, AVRational rate)
{
    AVTimecode timecode{};
    if (!text || rate.num <= 0 || rate.den <= 0 ||
        av_timecode_init_from_string(&timecode, rate, text, nullptr) < 0 || timecode.start < 0) {
        return {};
    }
    return {.frame = timecode.start,
            .timeScale = rate.num,
            .frameDuration = rate.den,
            .dropFrame = (timecode.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0};
}

/// The demuxer's two-letter orders name the field shown first with their first letter, as the
/// stored 'fiel' atoms that they come from do.
LobrinProtocol::FieldOrder ToFieldOrder(AVFieldOrder order)
{
    using LobrinProtocol::FieldOrder;
    switch (order) {
    case AV_FIELD_PROGRESSIVE:
        return FieldOrder::Progressive;
    case AV_FIELD_TT:
    case AV_FIELD_TB:
        return FieldOrder::UpperFirst;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
        return FieldOrder::LowerFirst;
    default:
        return FieldOrder::Unknown;
    }
}

/// The kinds of alpha that the host is told of; libav's pixel formats carry straight alpha, but
/// for TIFF's associated alpha, which its decoder leaves premultiplied.
constexpr uint32_t kStraightAlpha = 1;
constexpr uint32_t kPremultipliedAlpha = 2;

/// How long each of the pictures shown at `shown`, in rising order, lasts: until the next begins,
/// the last until `shownEnd`; 0 for a duration that a table could not hold.
std::vector<uint32_t> ShownDurations(std::span<const int64_t> shown, int64_t shownEnd)
{
    std::vector<uint32_t> lasting;
    for (size_t at = 0; at < shown.size(); ++at) {
        const int64_t end = at + 1 < shown.size() ? shown[at + 1] : shownEnd;
        const int64_t duration = end - shown[at];
        lasting.push_back(duration > 0 && duration <= INT32_MAX ? uint32_t(duration) : 0);
    }
    return lasting;
}

/// The durations that tell a rate: a sample before the last that lasts nothing shares its decode
/// time with the next, which lasts for both and says nothing of the rate, as the native reader
/// and ffprobe read them (three such samples before the end of 29.97 at 2997 would otherwise
/// hide the 100 units that every other sample lasts).
std::vector<uint32_t> RatedDurations(std::span<const uint32_t> durations)
{
    std::vector<uint32_t> rated;
    rated.reserve(durations.size());
    for (size_t at = 0; at < durations.size(); ++at) {
        if (durations[at] != 0 || at + 1 == durations.size()) {
            rated.push_back(durations[at]);
        }
    }
    return rated;
}

/// How many samples at the start of the index an encoder that reorders pictures decodes before
/// the first picture in `shown` is shown, at times that it guessed, where each later sample is
/// decoded at the shown time of a picture, in the order shown; 0 where the times are otherwise.
size_t GuessedDecodeTimes(AVStream& indexed, std::span<const int64_t> shown)
{
    const int count = avformat_index_get_entries_count(&indexed);
    if (shown.empty()) {
        return 0;
    }
    int guessed = 0;
    while (guessed < count && avformat_index_get_entry(&indexed, guessed)->timestamp < shown[0]) {
        ++guessed;
    }
    for (int at = guessed; at < count && size_t(at - guessed) < shown.size(); ++at) {
        if (avformat_index_get_entry(&indexed, at)->timestamp != shown[size_t(at - guessed)]) {
            return 0;
        }
    }
    return guessed < count ? size_t(guessed) : 0;
}

} // namespace

const AVStream* FindTimecodeTrack(const AVFormatContext& input)
{
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (input.streams[at]->codecpar->codec_tag == kTimecodeTag) {
            return input.streams[at];
        }
    }
    return nullptr;
}

const char* FindTag(const AVFormatContext& input, int video, const char* key)
{
    if (video >= 0) {
        if (const char* value = FindTagIn(input.streams[video]->metadata, key)) {
            return value;
        }
    }
    for (unsigned at = 0; at < input.nb_streams; ++at) {
        if (const char* value = FindTagIn(input.streams[at]->metadata, key)) {
            return value;
        }
    }
    return FindTagIn(input.metadata, key);
}

bool HasSampleTable(const AVFormatContext& input)
{
    return std::string_view(input.iformat->name).starts_with("mov");
}

AVRational PixelAspectOf(const AVStream& stream)
{
    return stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio
                                              : stream.codecpar->sample_aspect_ratio;
}

int64_t HeldPictureEnd(const AVStream& stream, bool isReordered, int64_t showingDelay)
{
    if (!isReordered || stream.duration == AV_NOPTS_VALUE) {
        return isReordered ? stream.duration : AV_NOPTS_VALUE;
    }
    return showingDelay > 0 && stream.duration <= std::numeric_limits<int64_t>::max() - showingDelay
               ? stream.duration + showingDelay
               : stream.duration;
}

/// Where a track's times cannot tell the rate that they fit from its 1000/1001 twin, which an
/// H.264 stream states in its own headers, the stated rate, which ffmpeg counts its
/// frames at (its r_frame_rate), and else `rate`. They cannot where the track is too short for
/// the two to drift a quarter of a frame apart and every picture after the first (often held or
/// cut short) is nearest a frame of its own at the stated rate: 60 pictures of 29.97 that jitter
/// by a third of a frame fit 30 as well.
AVRational StreamsOwnTwinOr(const AVStream& stream, std::span<const int64_t> shown, AVRational rate)
{
    constexpr int64_t kQuartersApart = 4;
    const AVCodecID codec = stream.codecpar->codec_id;
    const AVRational own = stream.r_frame_rate;
    if (codec != AV_CODEC_ID_H264 || own.num <= 0 || own.den <= 0 || rate.num <= 0 ||
        rate.den <= 0 || stream.time_base.num != 1 || stream.time_base.den <= 0 ||
        shown.size() < 3 ||
        !zelmediatypes::AreNtscTwins({uint32_t(own.num), uint32_t(own.den)},
                                     {uint32_t(rate.num), uint32_t(rate.den)})) {
        return rate;
    }
    // At a time scale of a few units a frame, the times are roundings that fit either twin, and
    // are read at the whole one (59.94 at 90, 24 at 100), whatever ffmpeg guesses.
    if (int64_t{stream.time_base.den} * own.den <
        int64_t{zelmediatypes::detail::kUnitsOfARoundedTwin} * own.num) {
        return rate;
    }
    // Over the track, twins drift apart by one frame in 1000.
    const __int128 span = shown.back() - shown.front();
    if (span * own.num * kQuartersApart >=
        __int128{zelmediatypes::kNtscNumerator} * stream.time_base.den * own.den) {
        return rate;
    }
    // Each picture's place in frames of the stated rate, counted from the second picture; the
    // frames may lie at any offset from it, which each picture's own offset is tried for.
    const double framesPerUnit = double(own.num) / (double(own.den) * stream.time_base.den);
    std::vector<double> place;
    for (size_t at = 1; at < shown.size(); ++at) {
        place.push_back(double(shown[at] - shown[1]) * framesPerUnit);
    }
    const auto fitsFramesOffBy = [&](double offset) {
        double frame = -1;
        for (const double at : place) {
            const double nearest = std::round(at - offset);
            if (nearest <= frame) {
                return false;
            }
            frame = nearest;
        }
        return true;
    };
    for (const double at : place) {
        const double fraction = at - std::floor(at);
        for (const double offset : {fraction - 0.499, fraction + 0.499 - 1}) {
            if (fitsFramesOffBy(offset)) {
                return own;
            }
        }
    }
    return rate;
}

AVRational ChooseFrameRate(const AVFormatContext& input, const AVStream& stream,
                           std::span<const int64_t> shown, int64_t shownEnd,
                           ParsedHeaderOnce* header, bool isShownShared)
{
    // The demuxer's index is the track's sample table in decode order; each sample lasts until
    // the next begins, and the last until the track ends, or else as long as the one before it.
    auto& indexed = const_cast<AVStream&>(stream);
    const int count = avformat_index_get_entries_count(&indexed);
    // A sample table of one entry gives no rate, as the importer's own reader finds: the movie is
    // a still. The index holds only the samples that the edits show; the stream counts them all.
    if (HasSampleTable(input) && std::max<int64_t>(stream.nb_frames, count) < 2) {
        return {0, 1};
    }
    // Fragments have no sample table of their own, and the index only those read so far.
    if (HasSampleTable(input) && !IsFragmented(input) && stream.time_base.num == 1 &&
        stream.time_base.den > 0 && count >= 2) {
        std::vector<uint32_t> durations(static_cast<size_t>(count));
        // Where several edits show the media, the index holds each edit's samples in turn, some
        // of them twice: the sample table itself tells the durations.
        const std::string path = PathOf(input);
        std::optional<ParsedHeaderOnce> own;
        if (!header) {
            header = &own.emplace(path);
        }
        // With one edit or none, the index holds the table's samples in their order, but tells
        // the last one's duration from the end of the track, a shown time, where its own start is
        // a decode time: where an encoder that reorders pictures shifts the one from the other,
        // the last picture of two would seem to last two frames. The table states it; it has a
        // say only among the first samples.
        const bool hasLastASay = size_t(count) <= 1 + zelmediatypes::kSamplesForTrackRate;
        std::optional<SampleDurations> table =
            CountsFramesAtRate(input, stream, path) && !hasLastASay
                ? std::nullopt
                : ReadSampleDurations(header->Get(), uint32_t(stream.id));
        const bool isStated = table && table->timeScale == uint32_t(stream.time_base.den) &&
                              table->durations.size() >= 2;
        const std::vector<uint32_t> stated =
            isStated && table->edits < 2 && table->durations.size() == size_t(count)
                ? table->durations
                : std::vector<uint32_t>{};
        if (!isStated || table->edits < 2) {
            table.reset();
        }
        if (table) {
            durations = std::move(table->durations);
        }
        for (int at = 0; !table && at < count; ++at) {
            const AVIndexEntry* entry = avformat_index_get_entry(&indexed, at);
            const AVIndexEntry* next =
                at + 1 < count ? avformat_index_get_entry(&indexed, at + 1) : nullptr;
            const bool endsTrack = stream.duration != AV_NOPTS_VALUE &&
                                   stream.duration > entry->timestamp && entry->timestamp >= 0;
            const int64_t duration = next        ? next->timestamp - entry->timestamp
                                     : endsTrack ? stream.duration - entry->timestamp
                                     : at > 0    ? durations[size_t(at - 1)]
                                                 : 0;
            durations[size_t(at)] = duration > 0 && duration <= INT32_MAX ? uint32_t(duration) : 0;
        }
        if (!stated.empty() && stated.back() != 0 &&
            std::equal(stated.begin(), stated.end() - 1, durations.begin())) {
            durations.back() = stated.back();
        }
        const auto timeScale = uint32_t(stream.time_base.den);
        const std::vector<uint32_t> rated = RatedDurations(durations);
        zelmediatypes::TrackRate rate = zelmediatypes::FitTrackRate(timeScale, rated);
        // An encoder that reorders pictures decodes each at the shown time of a picture shown
        // earlier, and guesses the decode times of those decoded before the first is shown; over
        // jittered pictures the guess can tip the decode durations towards a rate 1001/1000 off
        // (30/1 for 29.97), whose frames then show other pictures. Where the later decode times
        // are the shown times so, the guessed ones have no say. At a time scale of a few units a
        // frame (kUnitsOfARoundedTwin), where every picture is shown, the shown times tell the
        // rate as they tell it without reordering, here and where no rule of a clock reads them:
        // the rounding of a guessed decode time is a large part of a frame there (five pictures
        // of 25 a second at 40 shown 2, 1, 2, 1 units apart are decoded 1, 2, 2, 1 apart, which
        // reads frames of two units that lose a picture).
        std::vector<uint32_t> lasting = rated;
        if (!table) {
            const size_t guessed = GuessedDecodeTimes(indexed, shown);
            std::vector<uint32_t> shownLasting = guessed > 0 && shown.size() == durations.size()
                                                     ? ShownDurations(shown, shownEnd)
                                                     : std::vector<uint32_t>{};
            const bool isCoarse =
                shownLasting.size() >= 2 &&
                std::all_of(shownLasting.begin(), shownLasting.end() - 1, [](uint32_t units) {
                    return units > 0 && units < zelmediatypes::detail::kUnitsOfARoundedTwin;
                });
            const std::vector<uint32_t> known =
                guessed < durations.size() ? RatedDurations(std::span(durations).subspan(guessed))
                                           : std::vector<uint32_t>{};
            if (isCoarse) {
                lasting = std::move(shownLasting);
                rate = zelmediatypes::FitTrackRate(timeScale, lasting);
            } else if (guessed > 0 && known.size() >= 3) {
                const zelmediatypes::TrackRate own = zelmediatypes::FitTrackRate(timeScale, known);
                if (own.timeScale != 0) {
                    rate = own;
                }
            }
        }
        // An encoder that reorders pictures may space the decode times evenly at the time scale's
        // rounding of its frame (4 units at 1000 for 240 a second, which reads 250), where the
        // shown times round the frames themselves: where the shown pictures do not each begin
        // in a frame of their own of the decode durations' rate, and do of the rate of their own
        // durations, that rate is the track's. So is it where it is only the other's NTSC or
        // whole twin in a short track: the decode times of a few pictures, some of them guessed,
        // tell the two apart less well than the shown times do; those of a longer track, evenly
        // spaced, tell them better than shown times that jitter. Where pictures share a shown
        // time, the muxer moved decode times to a unit after it, and the shown times tell.
        const bool isShort = shown.size() <= 1 + zelmediatypes::kSamplesForTrackRate;
        if (rate.timeScale != 0 && shown.size() >= 3) {
            const auto isShownOnePerFrame = [&](zelmediatypes::TrackRate of) {
                return zelmediatypes::detail::FitFrames(shown, shown.front(), of, 1, timeScale)
                               .furthest >= 0 ||
                       zelmediatypes::detail::FitOnePictureToAFrame(shown, shown.front(), of, 1,
                                                                    timeScale)
                           .fits;
            };
            // A hold among reordered pictures moves some of those shown before a later-decoded
            // one a frame on, and two of them may then share a frame of the rate decoded (50 a
            // second at 2997, held among a B-frame pyramid), while a lower rate gives each its
            // own. Where every shown picture still lies within a quarter of a frame and half a
            // unit (the time scale's rounding) of a frame of the rate decoded, the pictures keep
            // its frames, as ffmpeg's fps filter shows them; pictures of another rate drift off
            // them within a few frames.
            const auto isShownNearFrames = [&](zelmediatypes::TrackRate of) {
                const __int128 frame = __int128{timeScale} * of.sampleDuration;
                return frame > 0 && shown.size() > 1 + zelmediatypes::kSamplesForTrackRate &&
                       std::all_of(shown.begin(), shown.end(), [&](int64_t start) {
                           __int128 off = __int128{start - shown.front()} * of.timeScale % frame;
                           off = off < 0 ? off + frame : off;
                           return zelmediatypes::kQuartersOfAFrame * std::min(off, frame - off) <=
                                  frame + 2 * __int128{of.timeScale};
                       });
            };
            const zelmediatypes::TrackRate own =
                zelmediatypes::FitTrackRate(timeScale, ShownDurations(shown, shownEnd));
            const bool isHeldAmongReordered = own.timeScale != 0 &&
                                              !zelmediatypes::AreNtscTwins(rate, own) &&
                                              isShownNearFrames(rate);
            if (own.timeScale != 0 && isShownOnePerFrame(own) && !isHeldAmongReordered &&
                (!isShownOnePerFrame(rate) ||
                 ((isShort || isShownShared) && zelmediatypes::AreNtscTwins(rate, own)))) {
                rate = own;
            }
            // Stills each held for whole frames, reordered, are decoded at other stills' shown
            // times, and a few of them then last as a lower rate's frames (5 stills of 3 and 5
            // frames of 29.97 decode as 8 a second), which show each still at another time. The
            // shown times lie within a unit of the frames of the stills' own rate, as no decode
            // guess does: where they read that rate, above the one decoded, it is the track's.
            // Decode times that lie within a unit of the frames of the rate they read are that
            // rate's own (pictures a frame apart whose shown times a gap moved by half a frame);
            // and shown times on fixed fractions of its frames, as a clock's jitter puts them, lie
            // on the frames of a whole multiple of it.
            const std::vector<int64_t> decoded = zelmediatypes::detail::StartsOf(lasting);
            const zelmediatypes::detail::FramesFit decodedFit =
                zelmediatypes::detail::FitFrames(decoded, 0, rate, 1, timeScale);
            const bool isDecodedOnFrames =
                decodedFit.furthest >= 0 && decodedFit.furthest <= decodedFit.perUnit;
            const zelmediatypes::TrackRate stills = zelmediatypes::detail::FitPicturesHeldOnFrames(
                timeScale, ShownDurations(shown, shownEnd), zelmediatypes::detail::Holds::Every);
            const bool isStillsAbove = stills.timeScale != 0 && own.timeScale != 0 &&
                                       uint64_t{own.timeScale} * stills.sampleDuration ==
                                           uint64_t{stills.timeScale} * own.sampleDuration &&
                                       uint64_t{own.timeScale} * rate.sampleDuration >
                                           uint64_t{rate.timeScale} * own.sampleDuration &&
                                       !zelmediatypes::AreNtscTwins(rate, own) &&
                                       !isDecodedOnFrames &&
                                       !zelmediatypes::detail::IsWholeMultiple(own, rate);
            if (isStillsAbove) {
                rate = own;
            }
        }
        // Shown times that jitter, where the muxer moved the decode times of pictures shown
        // early, disturb the decode durations: where those fit no rate, the shown times keep it.
        // Decode durations that fit a rate, all alike among them, keep it.
        if (rate.timeScale == 0 && shown.size() >= 3) {
            rate = zelmediatypes::FitTrackRate(timeScale, ShownDurations(shown, shownEnd));
        }
        if (rate.timeScale == 0) {
            rate = zelmediatypes::detail::ChooseRateOfTheFirstSamples(timeScale, lasting);
        }
        if (rate.timeScale != 0) {
            return StreamsOwnTwinOr(stream, shown, {int(rate.timeScale), int(rate.sampleDuration)});
        }
    }
    // Fragments have no sample table, but the shown times of all their pictures, where they are
    // known, tell a rate that the time scale rounds (59.94 at 600 lasts 10 units and now and then
    // 11, which the stream's own rate takes for 60), holds and jitter as a table's would.
    if (HasSampleTable(input) && IsFragmented(input) && stream.time_base.num == 1 &&
        stream.time_base.den > 0 && shown.size() >= 3) {
        const zelmediatypes::TrackRate rate = zelmediatypes::FitTrackRate(
            uint32_t(stream.time_base.den), ShownDurations(shown, shownEnd));
        if (rate.timeScale != 0) {
            return {int(rate.timeScale), int(rate.sampleDuration)};
        }
    }
    return stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0 ? stream.r_frame_rate
                                                                      : stream.avg_frame_rate;
}

uint32_t NameDVCodec(int height, int pixelFormat, AVRational rate)
{
    constexpr auto code = [](const char(&text)[5]) {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
               uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
    };
    const bool is422 = pixelFormat == AV_PIX_FMT_YUV422P;
    // DVCPRO HD's 1080 and 720 lines come at 50 or 60 fields; standard definition's sampling tells
    // DV25 (4:1:1 at 525 lines, 4:2:0 at 625), DVCPRO's 4:1:1 at 625 and DV50's 4:2:2 apart. A
    // sampling not yet known gives DV25.
    const double perSecond = rate.den > 0 ? av_q2d(rate) : 0;
    if (height == 1080) {
        return perSecond > 0 && perSecond < 26 ? code("dvh5") : code("dvh6");
    }
    if (height == 720) {
        return perSecond > 0 && perSecond < 55 ? code("dvhq") : code("dvhp");
    }
    if (height == 576) {
        return is422                               ? code("dv5p")
               : pixelFormat == AV_PIX_FMT_YUV411P ? code("dvpp")
                                                   : code("dvcp");
    }
    return is422 ? code("dv5n") : code("dvc ");
}

void DescribeTime(const AVFormatContext& input, int video, LobrinProtocol::MovieFacts& facts,
                  ParsedHeaderOnce* header)
{
    // A timecode track tells its own start apart from what the movie says of itself; without one,
    // such as in a DV stream, the movie's timecode is the only one.
    if (const AVStream* track = FindTimecodeTrack(input)) {
        const AVRational rate = track->avg_frame_rate.num > 0 ? track->avg_frame_rate
                                : video >= 0
                                    ? ChooseFrameRate(input, *input.streams[video], {}, 0, header)
                                    : AVRational{0, 1};
        facts.trackTimecode = ParseTimecode(FindTagIn(track->metadata, "timecode"), rate);
        CopyTag(FindTagIn(track->metadata, "reel_name"), facts.trackReelName);
        CopyTag(FindTagIn(input.metadata, "timecode"), facts.sourceTimecode);
        CopyTag(FindTagIn(input.metadata, "reel_name"), facts.reelName);
    } else if (video >= 0) {
        facts.trackTimecode =
            ParseTimecode(FindTag(input, video, "timecode"),
                          ChooseFrameRate(input, *input.streams[video], {}, 0, header));
        CopyTag(FindTag(input, video, "reel_name"), facts.trackReelName);
    }
    CopyTag(FindTagIn(input.metadata, "comment"), facts.comment);
}

bool HasKnownTimes(const AVFormatContext& input, const AVStream& stream, const std::string& path)
{
    // The index holds only the samples that the edits show; the stream counts them all.
    auto& indexed = const_cast<AVStream&>(stream);
    const int count = avformat_index_get_entries_count(&indexed);
    if (!HasSampleTable(input) || std::max<int64_t>(stream.nb_frames, count) < 2) {
        return true;
    }
    // The demuxer counts a time scale of 0 as 1.
    if (stream.time_base.num == 1 && stream.time_base.den == 1 &&
        ReadMediaTimeScale(path, stream.id) == 0u) {
        return false;
    }
    const int64_t first = count > 0 ? avformat_index_get_entry(&indexed, 0)->timestamp : 0;
    for (int at = 1; at < count; ++at) {
        if (avformat_index_get_entry(&indexed, at)->timestamp != first) {
            return true;
        }
    }
    return count < 2;
}

bool CountsFramesAtRate(const AVFormatContext& input, const AVStream& stream,
                        const std::string& path)
{
    constexpr size_t kEntryCountAt = 4;
    return HasSampleTable(input) &&
           ReadTrackField(path, stream.id, "edts", "elst", kEntryCountAt, 0, 0u).value_or(2) <= 1;
}

bool PictureCarriesAlpha(int codec, std::span<const uint8_t> picture)
{
    switch (codec) {
    case AV_CODEC_ID_PNG:
        return Varnel::PngCarriesAlpha(picture);
    case AV_CODEC_ID_TIFF:
        return Varnel::TiffCarriesAlpha(picture);
    case AV_CODEC_ID_SGI:
        return Varnel::SgiCarriesAlpha(picture);
    case AV_CODEC_ID_TARGA:
        return Varnel::TargaCarriesAlpha(picture);
    default:
        return false;
    }
}

void DescribePictures(const AVStream& stream, int pixelFormat, ParsedHeaderOnce* header,
                      LobrinProtocol::MovieFacts& facts, std::span<const uint8_t> firstSample,
                      bool picturesCarryAlpha)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    const bool isPalette = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    // The depth that the movie states, such as 32 for Animation with alpha or 8 for a palette
    // (the demuxer gives grey, stated as 32 more, by its own bits); where it states none, the
    // pictures' own. The host knows alpha by a depth of 32 or 64: pictures that carry it are told
    // as 32 bits where the movie states another, as FFV1, TIFF and PNG of grey or 16 bits are
    // stated as 24.
    const int stated = stream.codecpar->bits_per_coded_sample;
    const bool isAlphaDepth = stated == 32 || stated == 64;
    // libav gives every palette an alpha: QuickTime's palettes are opaque. The pictures of a
    // codec with a header in each may each hold another pixel format than the first, which the
    // decoder's names: a movie of any that holds alpha, or whose depth states it, as the native
    // road reads PNG, has alpha, given as opaque in the pictures without, as ffmpeg decodes
    // them. So a trim's copy of its opaque pictures alone is described as it (StateAlphaDepth).
    const AVCodecID codec = stream.codecpar->codec_id;
    const bool hasOwnHeaders = codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_TIFF ||
                               codec == AV_CODEC_ID_SGI || codec == AV_CODEC_ID_TARGA;
    const bool decodesAlpha =
        descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 && !isPalette;
    const bool hasAlpha = decodesAlpha || (hasOwnHeaders && (picturesCarryAlpha || isAlphaDepth));
    facts.depth = hasAlpha && !isAlphaDepth ? 32 : stated > 0 ? stated : 24;
    facts.alphaPresent = hasAlpha;
    facts.alphaKindFlag = 0;
    const bool isPremultiplied = stream.codecpar->codec_id == AV_CODEC_ID_TIFF &&
                                 Varnel::TiffAlphaIsPremultiplied(firstSample);
    facts.alphaKind = !hasAlpha ? 0 : isPremultiplied ? kPremultipliedAlpha : kStraightAlpha;
    facts.fieldOrder = ToFieldOrder(stream.codecpar->field_order);
    facts.matrix = Libav::StoredCode(stream.codecpar->color_space);
    facts.fullRange =
        stream.codecpar->color_range == AVCOL_RANGE_JPEG || Libav::IsFullRangeByName(pixelFormat);
    // Both roads tell what the movie states alike: the host knows some ratios by others.
    const AVRational demuxed = PixelAspectOf(stream);
    const std::optional<zelmediatypes::PixelAspectRatio> statedAspect =
        ReadStatedPixelAspect(header ? header->GetDescriptions() : nullptr, uint32_t(stream.id));
    const zelmediatypes::PixelAspectRatio aspect =
        zelmediatypes::NormalizePixelAspect(statedAspect.value_or(zelmediatypes::PixelAspectRatio{
            uint32_t(std::max(demuxed.num, 0)), uint32_t(std::max(demuxed.den, 0))}));
    if (aspect.IsKnown()) {
        facts.pixelAspectNumerator = int32_t(aspect.numerator);
        facts.pixelAspectDenominator = int32_t(aspect.denominator);
    }
}

void DescribeSound(const AVFormatContext& input, const std::string& path, bool followReferences,
                   int32_t hostStream, LobrinProtocol::MovieFacts& facts)
{
    const std::vector<HostSoundStream> streams = ListHostSoundStreams(input);
    facts.audioStreams = int32_t(streams.size());
    if (hostStream < 0 || size_t(hostStream) >= streams.size()) {
        return;
    }
    const HostSoundStream& chosen = streams[size_t(hostStream)];
    const AVStream& stream = *input.streams[chosen.index];
    facts.audioChannels = stream.codecpar->ch_layout.nb_channels;
    facts.audioStreamChannels = chosen.channel < 0 ? facts.audioChannels : 1;
    facts.audioFirstChannel = std::max(chosen.channel, 0);
    facts.audioRate = stream.codecpar->sample_rate;
    facts.audioCodec = stream.codecpar->codec_id;
    if (facts.audioRate > 0) {
        facts.audioFrames = FindSoundLength(input, stream, path, followReferences, facts.audioRate);
    }
}

void DescribeRefusedPictures(const AVStream& stream, LobrinProtocol::MovieFacts& facts)
{
    facts.hasVideo = 1;
    facts.videoRefused = 1;
    facts.width = stream.codecpar->width;
    facts.height = stream.codecpar->height;
    facts.codecTag = __builtin_bswap32(stream.codecpar->codec_tag);
}

} // namespace LobrinServer
