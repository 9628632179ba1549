/*
 * Writes a text about a movie's tracks into one growing memory handle, then copies it to the
 * host's buffer or tells the size that it needs. The frame rate for showing times is chosen first,
 * because the builder reads it from the context. The builder then counts the tracks, and the
 * counts decide which sections follow: video, audio, captions, timecode. Sections append their
 * blocks to the same handle, so the order of the calls is the order of the text.
 */
#include "Src/frontend/report/FileReport.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/frontend/report/FrameDurations.h"
#include "Src/native/CodecDescription.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/OpenDecision.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/tracks/Timecode.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/Text.h"
#include "platform/foundation/InterfaceRef.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace Report {
namespace {

// Joins key path, name and default text as adjacent literals at compile time, so both arguments
// must be string literals. In the texts, the digit after a mark is the position, from 0, in the
// list given to FormatBlock: in kVideoHeader, %1 is the duration and ^3 the number of
// descriptions. A change to a list's order needs the same change in its text.
#define TOVALINE_KEY(name, text) "$$$/Halvane/Importers/Tovaline/" name "=" text

constexpr char kMovie[] = TOVALINE_KEY(
    "fsMovie", "QuickTime Details:^nMovie contains ^0 video track(s), ^1 audio track(s), ^2 closed "
               "caption track(s), and ^3 timecode track(s).^n");
constexpr char kReferencingMovie[] =
    TOVALINE_KEY("fsReferencingMovie", "This is a referencing movie.");
constexpr char kVideoHeading[] = TOVALINE_KEY("hsVideo", "Video:^n");
constexpr char kVideoHeader[] = TOVALINE_KEY(
    "fsVidHeader", "Video track ^0:^nDuration is %1^nAverage frame rate is /2 fps^n^nVideo track "
                   "^0 contains ^3 type(s) of video data:^n");
constexpr char kVideoItem[] =
    TOVALINE_KEY("fsVidItem", "Video data block #^0:^nFrame Size = ^1 x ^2^nCompressor = "
                              "/3^nQuality = &4 (/5)");
constexpr char kTemporal[] = TOVALINE_KEY("fsTemporal", "Temporal = &0 (/1)");
// Ordered from least to most, because wordOf in VideoItem gives an index into this list.
constexpr const char* kQualityWords[] = {
    TOVALINE_KEY("frLeast", "Least"), TOVALINE_KEY("frLow", "Low"),
    TOVALINE_KEY("frNormal", "Normal"), TOVALINE_KEY("frHigh", "High"),
    TOVALINE_KEY("frMost", "Most")};
constexpr char kAudioHeading[] = TOVALINE_KEY("hsAudio", "Audio:^n");
constexpr char kAudioHeader[] =
    TOVALINE_KEY("fsAudHeader", "Audio track ^0 contains ^1 type(s) of audio data:^n");
constexpr char kAudioItem[] =
    TOVALINE_KEY("fsAudItem", "Audio data block #^0:^nFormat = ^1 bit - &2^nRate = /3 "
                              "Hz^nCompressor = /4^n");
constexpr char kMono[] = TOVALINE_KEY("frMono", "Mono");
constexpr char kStereo[] = TOVALINE_KEY("frStereo", "Stereo");
constexpr char kChannels[] = TOVALINE_KEY("nchannel", " channels");
constexpr char kUncompressed[] = TOVALINE_KEY("uncompressed", "uncompressed");
constexpr char kChannelUnknown[] = TOVALINE_KEY("channelUnknown", "N/A");
constexpr char kNoChannels[] = TOVALINE_KEY("noChannels", "unchannelized");
constexpr char kCaptionHeading[] = TOVALINE_KEY("hsClosedCaptions", "Closed Captions:^n");
constexpr char kCaptionHeader[] =
    TOVALINE_KEY("fsCCHeader", "Closed Caption track ^0 contains ^1 type(s) of data:^n");
constexpr char kCaptionItem[] =
    TOVALINE_KEY("fsCCItem", "Closed Caption data block #^0:^nFormat = /1^n");
constexpr char kCea608[] = TOVALINE_KEY("CEA608", "CEA-608");
constexpr char kCea708[] = TOVALINE_KEY("CEA708", "CEA-708");
constexpr char kAtsc[] = TOVALINE_KEY("ATSC", "ATSC/52 Part-4");
constexpr char kTimecodeHeading[] = TOVALINE_KEY("hsTimecode", "Timecode:^n");
constexpr char kTimecodeHeader[] =
    TOVALINE_KEY("fsTCHeader", "Timecode track ^0 contains ^1 type(s) of data:^n");
constexpr char kTimecodeItem[] =
    TOVALINE_KEY("fsTCItem", "Timecode data block #^0:^nStart Time = /1^nReel name = /2^n");
constexpr char kReferencedFile[] = TOVALINE_KEY("fsReferencedFile", "External path = /0");

#undef TOVALINE_KEY

// Found by a channel's position in the layout list, not by the value stored there;
// ChannelLayoutText numbers the channels after the sixth.
constexpr const char* kSpeakerNames[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
constexpr FourCC kLinearPcm = MakeFourCC("lpcm");

struct TrackCounts
{
    int16_t video = 0;
    int16_t audio = 0;
    int16_t captions = 0;
    int16_t timecode = 0;
    // Set as soon as one track, of whatever media type, has its data outside the movie file.
    // Without it ExternalPath writes nothing.
    bool referencing = false;
};

TrackCounts CountTracks(const QT::IQTMovie& movie)
{
    TrackCounts counts;
    for (uint32_t index = 0; index < movie.GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = movie.GetTrack(index);
        // Stands before the switch so that tracks of kinds that are not counted still mark the
        // movie as referencing.
        counts.referencing |= !track->HasLocalData();
        switch (track->GetMediaType()) {
        case kMediaVideo:
            ++counts.video;
            break;
        case kMediaSound:
            ++counts.audio;
            break;
        case kMediaCaptions:
            ++counts.captions;
            break;
        case kMediaTimecode:
            ++counts.timecode;
            break;
        default:
            break;
        }
    }
    return counts;
}

/// One report, built on one thread from start to end.
class ReportBuilder
{
public:
    ReportBuilder(const QTNativeReader& reader, MemoryHandle report, const Context& context,
                  const LobrinClient::ILobrinClient* client,
                  const std::vector<std::u16string>& paths)
        : mReader(reader), mMovie(*reader.GetMovie()), mReport(report), mContext(context),
          mMemory(context.memory), mClient(client), mPaths(paths)
    {}

    void Build()
    {
        // Counted before anything is written, since the first block states the counts and the
        // sections below are chosen by them.
        mCounts = CountTracks(mMovie);
        Append(FormatBlock(mContext, kMovie,
                           {mCounts.video, mCounts.audio, mCounts.captions, mCounts.timecode}));
        if (mCounts.referencing) {
            Append(FormatBlock(mContext, kReferencingMovie));
        }
        AppendLineBreak(mReport, mMemory);
        if (mCounts.video != 0) {
            VideoSection();
        }
        if (mCounts.audio != 0) {
            // The blank line parts this section from the video section, so it is left out where
            // audio comes first.
            if (mCounts.video != 0) {
                AppendLineBreak(mReport, mMemory);
            }
            AudioSection();
        }
        if (mCounts.captions != 0) {
            AppendLineBreak(mReport, mMemory);
            CaptionSection();
        }
        if (mCounts.timecode != 0) {
            if (mCounts.video != 0 && mCounts.audio == 0) {
                AppendLineBreak(mReport, mMemory);
            }
            TimecodeSection();
        }
    }

private:
    void Append(MemoryHandle block) { AppendBlock(mReport, block, mMemory); }

    /// Calls `each` for every track of the kind, with its index and its number from 1.
    template <class Each>
    void ForEachTrack(FourCC mediaType, Each each) const
    {
        int16_t number = 0;
        for (uint32_t index = 0; index < mMovie.GetTrackCount(); ++index) {
            const QT::IQTTrackRef track = mMovie.GetTrack(index);
            // The order of the tests matters: the number goes up only for tracks of the kind,
            // while the index counts all tracks. In a movie with sound, video, video, the video
            // tracks come as index 1, number 1 and index 2, number 2. A callback that returns
            // false ends the walk.
            if (track->GetMediaType() == mediaType && !each(track, index, ++number)) {
                return;
            }
        }
    }

    void VideoSection()
    {
        AppendLocalisedLine(kVideoHeading, mReport, mMemory);
        uint32_t firstVideo = 0;
        ForEachTrack(kMediaVideo, [&](const auto&, uint32_t index, int16_t number) {
            firstVideo = index;
            // The first number is 1, so this is false at once and the walk stops with the index of
            // the first video track.
            return number < 1;
        });
        uint32_t frameCount = 0;
        // Has to run before the loop below: it fills in frameCount, from which VideoHeader works
        // out the average rate.
        Append(BuildFrameDurationText(mContext, mReader.GetMovie(), firstVideo, frameCount));
        AppendLineBreak(mReport, mMemory);
        ForEachTrack(kMediaVideo,
                     [&](const QT::IQTTrackRef& track, uint32_t index, int16_t number) {
                         const uint32_t descriptions = track->GetSampleDescriptionCount();
                         Append(VideoHeader(*track, number, descriptions, frameCount));
                         for (uint32_t description = 0; description < descriptions; ++description) {
                             Append(VideoItem(track, description));
                             AppendLineBreak(mReport, mMemory);
                         }
                         ExternalPath(index);
                         return true;
                     });
    }

    MemoryHandle VideoHeader(const QT::IQTTrack& track, int16_t number, uint32_t descriptions,
                             uint32_t frameCount) const
    {
        // A time scale of 0 is raised to 1, since it divides the duration below.
        const uint32_t trackScale = std::max(track.GetTimeScale(), 1u);
        int64_t duration = track.GetDuration();
        // The two durations can be compared only in the same time scale. There the track is cut to
        // the movie's length, so a track of 5000 units in a movie of 4800 is shown with 4800.
        if (trackScale == mMovie.GetTimeScale()) {
            duration = std::min(mMovie.GetDuration(), duration);
        }
        // Keeps the division for the rate from dividing by 0 when the track is empty.
        duration = std::max<int64_t>(duration, 1);
        // The track's duration is in its own time scale, and so is the rate that it is divided by.
        const float rate = float(double(trackScale) * frameCount / double(duration) + 0.005);
        // The half hundredth added above is the rounding, so the text keeps only the whole
        // hundredths: rounded once more, 30000/1001 frames a second would read 29.98.
        const double hundredths = std::floor(double(rate) * 100);
        // The time is shown at the movie's rate, whose time scale may not be the track's.
        const uint32_t shownScale = mContext.time.timeScale;
        // Converts the duration to the shown scale, rounding halves up: 115 units at 600 a second,
        // shown at 24, give (115 * 24 + 300) / 600 = 5, where the exact value is 4.6. The product
        // is taken in 128 bits because a long duration times a large scale can exceed 64. A shown
        // scale of 0 means that no rate was found, and the duration stays in the track's units.
        const int64_t shown =
            shownScale == 0 || shownScale == trackScale
                ? duration
                : int64_t((static_cast<__int128>(duration) * shownScale + trackScale / 2) /
                          trackScale);
        return FormatBlock(
            mContext, kVideoHeader,
            {number, shown, NumberToText(hundredths / 100, true, 2), int16_t(descriptions)});
    }

    MemoryHandle VideoItem(const QT::IQTTrackRef& track, uint32_t description) const
    {
        // Gives the index into kQualityWords: 512 is not below 384 but below 640, so it gives 2,
        // Normal.
        const auto wordOf = [](uint32_t quality) {
            return quality < 128   ? 0
                   : quality < 384 ? 1
                   : quality < 640 ? 2
                   : quality < 796 ? 3
                                   : 4;
        };
        // Works in whole numbers, so the result is a step from 1 to 5 for qualities up to 1023:
        // 512 gives 512 * 400 / 1023 = 200, then 300 / 100 = 3.
        const auto numberOf = [](uint32_t quality) {
            return NumberToText(double((quality * 400 / 1023 + 100) / 100), true, 2);
        };
        // These defaults stand when the track cannot tell its quality: both words are then Low,
        // with empty numbers.
        int spatialWord = 1;
        int temporalWord = 1;
        std::string spatialNumber;
        std::string temporalNumber;
        uint32_t temporal = 0;
        uint32_t spatial = 0;
        if (!KVL::Failed(track->GetQuality(description, temporal, spatial))) {
            spatialWord = wordOf(spatial);
            temporalWord = wordOf(temporal);
            spatialNumber = numberOf(spatial);
            temporalNumber = numberOf(temporal);
        }
        const std::string compressor =
            vodurav::utility::UTF16to8(GetSampleDescriptionCompressor(track, description));
        MemoryHandle item = FormatBlock(mContext, kVideoItem,
                                        {int16_t(description + 1), track->GetWidth(description),
                                         track->GetHeight(description), compressor,
                                         kQualityWords[spatialWord], spatialNumber});
        // The temporal line is added only from a quality of 128 upwards. It goes onto the item,
        // not the report, since the caller appends the item as a whole.
        if (temporalWord != 0) {
            AppendBlock(
                item,
                FormatBlock(mContext, kTemporal, {kQualityWords[temporalWord], temporalNumber}),
                mMemory);
        }
        return item;
    }

    void AudioSection()
    {
        AppendLocalisedLine(kAudioHeading, mReport, mMemory);
        ForEachTrack(
            kMediaSound, [&](const QT::IQTTrackRef& track, uint32_t index, int16_t number) {
                const uint32_t descriptions = track->GetSampleDescriptionCount();
                Append(FormatBlock(mContext, kAudioHeader, {number, int16_t(descriptions)}));
                for (uint32_t description = 0; description < descriptions; ++description) {
                    Append(AudioItem(*track, description));
                    AppendLineBreak(mReport, mMemory);
                }
                ExternalPath(index);
                return true;
            });
    }

    MemoryHandle AudioItem(const QT::IQTTrack& track, uint32_t description) const
    {
        // The client is needed only to name audio formats, so a missing one matters first here; a
        // movie without audio descriptions gets its report without a client.
        if (!mClient) {
            throw KVL::NullInterfaceException();
        }
        const int16_t channels = track.GetChannelCount(description);
        const FourCC format = track.GetAudioCompressorType(description);
        std::string compressor = vodurav::utility::UTF16to8(mClient->GetAudioFormatName(format));
        // For a format that the client cannot name, linear PCM is called uncompressed and others
        // show their four-character code.
        if (compressor.empty()) {
            compressor = format == kLinearPcm ? LocalisedText(kUncompressed) : FourCCToText(format);
        }
        std::string channelText = channels == 2 ? kStereo : channels == 1 ? kMono : "";
        // Neither mono nor stereo: the count is written out, and the loudspeakers follow in
        // brackets when the track gives a labelled layout. Six channels without one read "6
        // channels" in the default text.
        if (channelText.empty()) {
            channelText = fmt::format("{}", channels) + LocalisedText(kChannels);
            std::vector<int32_t> layout;
            bool unlabelled = false;
            if (track.GetChannelLayout(description, layout, unlabelled) && !unlabelled) {
                if (const std::string text = ChannelLayoutText(layout); !text.empty()) {
                    channelText += " (" + text + ")";
                }
            }
        }
        return FormatBlock(mContext, kAudioItem,
                           {int16_t(description + 1), track.GetBitsPerSample(description),
                            channelText, fmt::format("{}", track.GetSampleRate(description)),
                            compressor});
    }

    void CaptionSection()
    {
        AppendLocalisedLine(kCaptionHeading, mReport, mMemory);
        ForEachTrack(
            kMediaCaptions, [&](const QT::IQTTrackRef& track, uint32_t index, int16_t number) {
                const uint32_t descriptions = track->GetSampleDescriptionCount();
                Append(FormatBlock(mContext, kCaptionHeader, {number, int16_t(descriptions)}));
                for (uint32_t description = 0; description < descriptions; ++description) {
                    Append(FormatBlock(mContext, kCaptionItem,
                                       {int16_t(description + 1),
                                        CaptionFormatText(track->GetCaptionFormat(description))}));
                    AppendLineBreak(mReport, mMemory);
                }
                ExternalPath(index);
                return true;
            });
    }

    static std::string CaptionFormatText(FourCC format)
    {
        // A code outside these three, or one whose localised name is empty, is shown as its four
        // characters.
        const char* key = format == MakeFourCC("atcc")   ? kAtsc
                          : format == MakeFourCC("c608") ? kCea608
                          : format == MakeFourCC("c708") ? kCea708
                                                         : nullptr;
        const std::string text = key ? LocalisedText(key) : std::string();
        return text.empty() ? FourCCToText(format) : text;
    }

    /// A timecode that cannot be shown ends the report; what was built is still delivered.
    void TimecodeSection()
    {
        AppendLocalisedLine(kTimecodeHeading, mReport, mMemory);
        ForEachTrack(kMediaTimecode, [&](const QT::IQTTrackRef& track, uint32_t, int16_t number) {
            TimecodeRecord record;
            if (KVL::Failed(ReadTimecodeSample(mReader, track, record))) {
                // A track whose sample cannot be read is passed over, but it has used up its
                // number: if the first of two fails, the other is still shown as track 2.
                return true;
            }
            const auto start = FormatStartTimecode(record, *mReader.GetSuites().legacy);
            if (!start) {
                return false;
            }
            Append(FormatBlock(mContext, kTimecodeHeader, {number, int16_t{1}}));
            // One record is read for each track, hence the fixed 1 as count and block number. The
            // start text is cut to 255 characters.
            Append(FormatBlock(
                mContext, kTimecodeItem,
                {int16_t{1}, start->substr(0, 255), vodurav::utility::UTF16to8(record.reelName)}));
            AppendLineBreak(mReport, mMemory);
            return true;
        });
    }

    void ExternalPath(uint32_t index)
    {
        // The paths are looked up by the track's index among all tracks of the movie, not by its
        // number within a kind. The list may be shorter than the movie or have empty entries, and
        // a track whose path is the movie's own gets no line.
        if (mCounts.referencing && index < mPaths.size() && !mPaths[index].empty() &&
            mPaths[index] != mReader.GetMoviePath()) {
            Append(FormatBlock(mContext, kReferencedFile,
                               {vodurav::utility::UTF16to8(mPaths[index])}));
            AppendLineBreak(mReport, mMemory);
        }
    }

    const QTNativeReader& mReader;
    const QT::IQTMovie& mMovie;
    const MemoryHandle mReport;
    const Context& mContext;
    const MemoryFunctions& mMemory;
    const LobrinClient::ILobrinClient* const mClient;
    const std::vector<std::u16string>& mPaths;
    TrackCounts mCounts;
};

} // namespace

// Looks at the first video track only. Both values are set to 0 beforehand, so they stay 0 for a
// movie without video or when the sample table cannot be read.
void ChooseVideoFrameRate(const QT::IQTMovieRef& movie, uint32_t& timeScale,
                          uint32_t& frameDuration)
{
    timeScale = 0;
    frameDuration = 0;
    for (uint32_t index = 0; index < movie->GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = movie->GetTrack(index);
        if (track->GetMediaType() != kMediaVideo) {
            continue;
        }
        QT::SampleTable samples;
        if (!KVL::Failed(track->GetSampleTable(true, false, samples))) {
            ChooseTrackFrameRate(track, samples, timeScale, frameDuration);
        }
        return;
    }
}

// Names go by position in the list, their order by the value stored there: for the values 2, 0, 1
// the names L, R, C come out as "R, C, L". An entry of kNoChannel is shown as not available, and a
// list that is empty or has nothing else gives the "unchannelized" text.
std::string ChannelLayoutText(const std::vector<int32_t>& channels)
{
    std::vector<std::pair<std::string, int32_t>> named;
    bool anyNamed = false;
    for (size_t at = 0; at < channels.size(); ++at) {
        // The list names six loudspeakers; further channels are known by their number.
        std::string name =
            at < std::size(kSpeakerNames) ? kSpeakerNames[at] : fmt::format("Ch{}", at + 1);
        if (channels[at] == QT::kNoChannel) {
            name = LocalisedText(kChannelUnknown);
        } else {
            anyNamed = true;
        }
        named.emplace_back(std::move(name), channels[at]);
    }
    if (!anyNamed) {
        return LocalisedText(kNoChannels);
    }
    // The names are fixed before the sort, so they move with their values. Compared as unsigned,
    // negative values come after the others; channels of equal value keep their order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return uint32_t(a.second) < uint32_t(b.second);
    });
    std::string text;
    for (const auto& [name, value] : named) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Appends to a handle that the caller made and still has to free. The context must already hold
// the time scale in which durations are shown.
void BuildFileInfoText(const QTNativeReader& reader, MemoryHandle report, const Context& context,
                       const LobrinClient::ILobrinClient* client,
                       const std::vector<std::u16string>& paths)
{
    ReportBuilder(reader, report, context, client, paths).Build();
}

ImportResult BuildFileReport(const QTNativeReader& reader, AnalysisRecord& record,
                             const HostParams& hostParams,
                             const LobrinClient::ILobrinClient* client,
                             const std::vector<std::u16string>& paths)
{
    const MemoryFunctions& memory = hostParams.GetMemoryFunctions();
    Context context{memory, record.displayFlags, {}};
    uint32_t frameDuration = 0;
    // Must come before the build, which shows durations in this scale.
    ChooseVideoFrameRate(reader.GetMovie(), context.time.timeScale, frameDuration);
    context.time.sampleSize = int32_t(frameDuration);

    const MemoryHandle report = memory.NewHandle(0);
    if (!report) {
        // Without a handle the record stays as it was, although the result is Ok.
        return ImportResult::Ok;
    }
    BuildFileInfoText(reader, report, context, client, paths);
    const uint32_t size = memory.GetHandleSize(report);
    // The test for a negative size comes before the cast, which would turn -1 into 4294967295 and
    // let the text pass as fitting. A text of 300 bytes in a buffer of 1000 is copied, and the
    // other 700 bytes are set to zero.
    if (record.buffer && record.bufferSize >= 0 && size <= uint32_t(record.bufferSize)) {
        std::memcpy(record.buffer, *report, size);
        std::memset(record.buffer + size, 0, size_t(record.bufferSize) - size);
    } else {
        // Without a buffer, or with one too small, no text is copied and the size needed goes back
        // in bufferSize. After a copy that field keeps the caller's value.
        record.bufferSize = int32_t(size);
    }
    memory.DisposeHandle(report);
    // The flag is only asked for: no trace of interleaving is made, and the report does not depend
    // on it.
    (void)DebugFlags::kTraceInterleave.IsOn();
    return ImportResult::Ok;
}

} // namespace Report
