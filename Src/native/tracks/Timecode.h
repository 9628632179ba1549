// The start timecode and reel name that a timecode track gives its movie.
#pragma once

#include "platform/abi/MetadataRecords.h"
#include "platform/container/IQTTrack.h"

#include <optional>

class QTNativeReader;
struct LegacySuite;

struct TimecodeRecord
{
    QT::TimecodeDescription description;
    int64_t startFrame = 0;
    std::u16string reelName;
};

/// Leaves the record alone on failure.
KVL::Status ReadTimecodeSample(const QTNativeReader& reader, const QT::IQTTrackRef& track,
                               TimecodeRecord& record);

/// Gives no bytes for a sample that is too long to be a timecode.
KVL::Status ReadFirstTimecodeSample(const QTNativeReader& reader, const QT::IQTTrackRef& track,
                                    std::vector<uint8_t>& bytes);

/// Such as "01:02:03:04". Nothing for a frame duration of 0, or a start that is negative or
/// beyond the host's clock.
std::optional<std::string> FormatStartTimecode(const TimecodeRecord& record,
                                               const LegacySuite& legacySuite);

/// The timecode track's start and tape stand in for those that the movie does not give itself.
void FillTimeInfoFromTrack(TimeInfoRecord& record);
