// What the header of a movie says, as read from its atoms. Nothing changes once the movie is open,
// so that any thread may ask for it.
#pragma once

#include "platform/container/Records.h"
#include "platform/container/atoms/AtomWalker.h"

#include <filesystem>
#include <string>

namespace QT {

inline constexpr int32_t kFixedOne = 0x10000; ///< 1 in 16.16 fixed point

/// The part of a display matrix that turns and scales, in 16.16 fixed point.
struct Matrix
{
    int32_t a = kFixedOne;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = kFixedOne;

    bool operator==(const Matrix&) const = default;
};

struct Edit
{
    uint64_t duration = 0; ///< in the movie's time scale
    int64_t mediaTime = 0; ///< in the track's; negative for a gap
    int32_t rate = kFixedOne;
};

struct DataReference
{
    bool isLocal = true;
    /// Where the file was found, or else the likeliest place; empty when no local file is named.
    std::filesystem::path path;
};

struct VideoFields
{
    uint32_t temporalQuality = 0;
    uint32_t spatialQuality = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t depth = 0;
    std::string compressorName;
};

struct SoundFields
{
    uint32_t sampleRate = 0;
    uint16_t channelCount = 0;
    uint16_t bitsPerSample = 0;
    uint16_t storedBitsPerSample = 0;
    uint32_t pcmFormat = 0; ///< 0 unless the samples are interleaved and uncompressed

    uint32_t BytesPerFrame() const { return uint32_t{channelCount} * storedBitsPerSample / 8; }
};

/// Only the fields of the track's media type are filled.
struct Description
{
    uint32_t format = 0;
    uint16_t dataReference = 0; ///< from 1
    bool isComplete = false;
    Bytes extensions; ///< the atoms after the fixed fields
    VideoFields video;
    SoundFields sound;
    TimecodeDescription timecode;
};

/// The sample tables in the run-length form of the file.
struct SampleTables
{
    struct TimeRun
    {
        uint32_t count = 0;
        int32_t value = 0;
    };

    struct ChunkRun
    {
        uint32_t firstChunk = 0; ///< from 1
        uint32_t samplesPerChunk = 0;
        uint32_t description = 1; ///< from 1, as stored: the description of the run's samples
    };

    uint32_t sampleCount = 0;
    uint32_t commonSize = 0; ///< 0 when each sample has its own in `sizes`
    std::vector<uint32_t> sizes;
    std::vector<TimeRun> durations;
    std::vector<TimeRun> compositionOffsets;
    std::vector<ChunkRun> chunkRuns;
    std::vector<uint64_t> chunkOffsets;
    bool listsSyncSamples = false;     ///< without a list every sample is one
    std::vector<uint32_t> syncSamples; ///< from 1, ascending, with the I frames of open GOPs

    uint32_t SizeOf(uint32_t sample) const { return commonSize ? commonSize : sizes[sample]; }
    bool HasNonSyncSamples() const { return listsSyncSamples && syncSamples.size() < sampleCount; }
};

struct TrackData
{
    Bytes atoms;
    uint32_t mediaType = 0;
    bool isEnabled = false;
    uint64_t headerDuration = 0; ///< in the movie's time scale
    Matrix matrix;
    uint32_t headerWidth = 0; ///< 16.16 fixed point
    uint32_t headerHeight = 0;
    uint32_t timeScale = 0;
    /// As the media header states it, in the track's time scale; 0 where it states none.
    uint64_t mediaHeaderDuration = 0;
    /// Whether its sample table groups samples by a roll distance ('sgpd' of 'roll'), as an
    /// encoder of sound whose decoder must be primed with a packet writes it.
    bool declaresRoll = false;
    std::vector<Edit> edits;
    /// Whether the edits ended in a gap of some length after media, which they no longer hold:
    /// nothing is shown there, where a demuxer may show the media's first pictures.
    bool endsInGap = false;
    std::vector<DataReference> references;
    std::vector<Description> descriptions;
    SampleTables tables;

    /// An empty description for an index that the track does not have.
    const Description& DescriptionAt(uint32_t index) const;
    /// Where the samples of that description lie.
    const DataReference& ReferenceOf(const Description& description) const;
};

struct KeyedItem
{
    bool isText = false;
    Bytes value;
};

struct MovieData
{
    MovieData() = default;
    MovieData(const MovieData&) = delete;
    MovieData& operator=(const MovieData&) = delete;

    std::filesystem::path path;
    uint64_t fileSize = 0;
    ByteBlock atoms; ///< the body of 'moov'; every `Bytes` of the movie points into it

    uint32_t posterTime = 0; ///< in units of the movie's time scale
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    Matrix matrix;
    bool isFragmented = false;
    std::vector<TrackData> tracks;
    std::map<uint32_t, Bytes> userData;
    std::map<std::string, KeyedItem, std::less<>> keyedItems;
};

} // namespace QT
