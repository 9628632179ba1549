#include "Src/native/tracks/Timecode.h"

#include "Src/native/QTNativeReader.h"
#include "platform/core/Text.h"
#include "platform/foundation/File.h"
#include "platform/mediatypes/FrameRate.h"

#include <cstdlib>
#include <utility>

using KVL::Failed;
using KVL::Status;

namespace {

constexpr uint32_t kLongestTimecodeSample = 999;

Status ReadStartFrame(const QTNativeReader& reader, const QT::IQTTrackRef& track,
                      const QT::TimecodeDescription& description, int64_t& frame)
{
    if (description.startElsewhere) {
        return track->GetTimecodeStartFrame(frame);
    }
    std::vector<uint8_t> bytes;
    const Status status = ReadFirstTimecodeSample(reader, track, bytes);
    return Failed(status) ? status : track->DecodeTimecodeSample(bytes, description, frame);
}

/// Drop-frame numbers are those of the NTSC rates alone. A timecode track that counts in them at
/// a time scale that cannot state its rate gives the rate rounded to the nearest unit (20 units
/// of 1/600 for 29.97, 17 of 1/1000 or 1502 of 1/90000 for 59.94): it counts at the NTSC rate
/// whose frame lies within half a unit of its own, and whose whole rate is within one of its
/// rounded rate. 30 frames a second at 30000 are a whole unit off, and 25 at 25 five frames.
SvTime CountingRate(const QT::TimecodeDescription& description, SvTime stated)
{
    constexpr std::pair<int64_t, zelmediatypes::FrameRate> kDropFrameRates[] = {
        {30, zelmediatypes::kFrameRate_VideoNTSC}, {60, zelmediatypes::kFrameRate_VideoNTSC_HD}};
    if (!description.dropFrame || description.frameDuration == 0) {
        return stated;
    }
    const int64_t timeScale = description.timeScale;
    const int64_t duration = description.frameDuration;
    const int64_t rounded = (timeScale + duration / 2) / duration;
    for (const auto& [perSecond, rate] : kDropFrameRates) {
        // |duration - timeScale * 1001 / (perSecond * 1000)| <= 1/2, in whole numbers.
        const int64_t twiceOff = 2 * (duration * perSecond * 1000 - timeScale * 1001);
        if (std::abs(twiceOff) <= perSecond * 1000 && std::abs(rounded - perSecond) <= 1) {
            return rate;
        }
    }
    return stated;
}

} // namespace

Status ReadTimecodeSample(const QTNativeReader& reader, const QT::IQTTrackRef& track,
                          TimecodeRecord& record)
{
    TimecodeRecord read;
    Status status = track->GetTimecodeDescription(read.description, read.reelName);
    if (!Failed(status)) {
        status = ReadStartFrame(reader, track, read.description, read.startFrame);
    }
    if (Failed(status)) {
        return status;
    }
    record = std::move(read);
    return KVL::kOk;
}

Status ReadFirstTimecodeSample(const QTNativeReader& reader, const QT::IQTTrackRef& track,
                               std::vector<uint8_t>& bytes)
{
    uint64_t offset = 0;
    uint32_t size = 0;
    const Status located = track->GetFirstSampleLocation(offset, size);
    if (Failed(located) || size == 0 || size > kLongestTimecodeSample) {
        return located;
    }
    KVL::File file;
    const Status opened = file.Open(reader.GetTrackPath(track).value_or(reader.GetMoviePath()));
    if (Failed(opened)) {
        return opened;
    }
    bytes.resize(size);
    size_t bytesRead = 0;
    const Status read = file.ReadAt(offset, bytes.data(), size, bytesRead);
    return Failed(read) || bytesRead < size ? KVL::kFailure : KVL::kOk;
}

std::optional<std::string> FormatStartTimecode(const TimecodeRecord& record,
                                               const LegacySuite& legacySuite)
{
    const QT::TimecodeDescription& description = record.description;
    if (description.frameDuration == 0 || record.startFrame < 0) {
        return std::nullopt;
    }
    SvTime stated = 0;
    legacySuite.GetTicksPerFrame(description.timeScale, description.frameDuration, &stated);
    const SvTime rate = CountingRate(description, stated);
    SvTime start = 0;
    if (__builtin_mul_overflow(rate, record.startFrame, &start)) {
        return std::nullopt;
    }
    auto display = zelmediatypes::GetTimeDisplayForFrameRate(rate, description.dropFrame, false);
    // Without drops the track numbers its frames as its description says: 60 a second for 59.94
    // or 60 at 1000, whose frame, rounded to 17 units, would count 59. A count more than one off
    // the rate's is not the rate's, and is left to it; drops count at the NTSC rate's own.
    if (!display.dropFrame && description.frames > 0 &&
        std::abs(description.frames - display.framesPerSecond) <= 1) {
        display.framesPerSecond = description.frames;
    }
    return vodurav::utility::UTF16to8(zelmediatypes::TimeToTimecode(start, rate, display));
}

void FillTimeInfoFromTrack(TimeInfoRecord& record)
{
    if (!record.sourceTimecode[0] && record.trackTimecode[0]) {
        std::ranges::copy(record.trackTimecode, record.sourceTimecode);
        record.sourceTimeScale = record.trackTimeScale;
        record.sourceFrameDuration = record.trackFrameDuration;
    }
    if (!record.reelName[0]) {
        std::ranges::copy(record.trackReelName, record.reelName);
    }
}
