#include "Src/native/tracks/Timecode.h"

#include "Src/native/QTNativeReader.h"
#include "platform/core/Text.h"
#include "platform/foundation/File.h"
#include "platform/mediatypes/FrameRate.h"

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
    SvTime rate = 0;
    legacySuite.GetTicksPerFrame(description.timeScale, description.frameDuration, &rate);
    SvTime start = 0;
    if (__builtin_mul_overflow(rate, record.startFrame, &start)) {
        return std::nullopt;
    }
    const auto display =
        zelmediatypes::GetTimeDisplayForFrameRate(rate, description.dropFrame, false);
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
