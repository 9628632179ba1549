// Records of the selectors that tell about a file: timecode, metadata, reports, the camera look.
// Where a record has a buffer, the host first asks without one to learn the size.
#pragma once

#include "platform/abi/HostTypes.h"

/// The host clears it beforehand; a text that fills its field has no NUL.
struct [[gnu::packed]] TimeInfoRecord
{
    void* privateData;
    uint8_t reserved8[8];
    char sourceTimecode[18];
    int32_t sourceTimeScale;
    int32_t sourceFrameDuration;
    char trackTimecode[18];
    int32_t trackTimeScale;
    int32_t trackFrameDuration;
    char reelName[40];
    char trackReelName[40];
    char comment[256];
};
SV_PIN_OFFSET(TimeInfoRecord, sourceTimecode, 16);
SV_PIN_OFFSET(TimeInfoRecord, sourceTimeScale, 34);
SV_PIN_OFFSET(TimeInfoRecord, sourceFrameDuration, 38);
SV_PIN_OFFSET(TimeInfoRecord, trackTimecode, 42);
SV_PIN_OFFSET(TimeInfoRecord, trackTimeScale, 60);
SV_PIN_OFFSET(TimeInfoRecord, trackFrameDuration, 64);
SV_PIN_OFFSET(TimeInfoRecord, reelName, 68);
SV_PIN_OFFSET(TimeInfoRecord, trackReelName, 108);
SV_PIN_OFFSET(TimeInfoRecord, comment, 148);

struct [[gnu::packed]] MetadataItemRecord
{
    void* privateData;
    uint8_t reserved8[8];
    FourCC key;
    uint32_t size;
    void* buffer;
};
SV_PIN_OFFSET(MetadataItemRecord, key, 16);
SV_PIN_OFFSET(MetadataItemRecord, size, 20);
SV_PIN_OFFSET(MetadataItemRecord, buffer, 24);

/// When a DV camera recorded the first frame.
struct [[gnu::packed]] DVInfoRecord
{
    uint32_t day;
    uint32_t month;
    uint32_t year;
    uint32_t hours;
    uint32_t minutes;
    double seconds;
};
SV_PIN_OFFSET(DVInfoRecord, month, 4);
SV_PIN_OFFSET(DVInfoRecord, year, 8);
SV_PIN_OFFSET(DVInfoRecord, hours, 12);
SV_PIN_OFFSET(DVInfoRecord, minutes, 16);
SV_PIN_OFFSET(DVInfoRecord, seconds, 20);

/// The effect that shows a movie as its camera meant it.
struct [[gnu::packed]] SourceSettingsRecord
{
    void* privateData;
    uint32_t dataSize;
    void* data;
    HostString matchName; ///< The host disposes of it.
};
SV_PIN_OFFSET(SourceSettingsRecord, dataSize, 8);
SV_PIN_OFFSET(SourceSettingsRecord, data, 12);
SV_PIN_OFFSET(SourceSettingsRecord, matchName, 20);

/// Bits of AnalysisRecord::displayFlags: how a report writes times.
namespace DisplayFlags {
constexpr uint32_t kRateMask = 0xFFFF; ///< Frames a second; 0 means 1 and 2997 means 30.
constexpr uint32_t kModeMask = 0xF0000;
constexpr uint32_t kFrameCount = 0x10000;
constexpr uint32_t kTimecode = 0x20000;
constexpr uint32_t kDropFrameTimecode = 0x40000;
constexpr uint32_t kFeetAndFrames = 0x80000;
constexpr uint32_t kShowHours = 1 << 20;
constexpr uint32_t kShowTensOfHours = 1 << 21;
constexpr uint32_t kSecondsOnly = 1 << 23;
constexpr uint32_t kStripLeadingZeros = 1 << 24;
} // namespace DisplayFlags

struct [[gnu::packed]] AnalysisRecord
{
    void* privateData;
    uint8_t reserved8[8];
    int32_t bufferSize; ///< Raised to the size needed when it is too small.
    char* buffer;
    uint32_t displayFlags;
};
SV_PIN_OFFSET(AnalysisRecord, bufferSize, 16);
SV_PIN_OFFSET(AnalysisRecord, buffer, 20);
SV_PIN_OFFSET(AnalysisRecord, displayFlags, 28);

constexpr uint32_t kDataRateSyncFlag = 0x80000000;

struct [[gnu::packed]] DataRateSample
{
    uint32_t duration; ///< With kDataRateSyncFlag for a sync sample.
    uint32_t size;
};
SV_PIN_OFFSET(DataRateSample, size, 4);
static_assert(sizeof(DataRateSample) == 8);

struct [[gnu::packed]] DataRateRecord
{
    void* privateData;
    uint8_t reserved8[8];
    uint32_t size; ///< In bytes.
    DataRateSample* samples;
};
SV_PIN_OFFSET(DataRateRecord, size, 16);
SV_PIN_OFFSET(DataRateRecord, samples, 20);
