// Unfolds the run-length tables of a track into one record for each sample or chunk.
#pragma once

#include "platform/container/reading/MovieData.h"

namespace QT {

/// Steps through a run-length table; beyond its end every value is 0.
class RunCursor
{
public:
    explicit RunCursor(std::span<const SampleTables::TimeRun> runs) : mRuns(runs) {}

    /// Passes `count` samples and gives the sum of their values.
    int64_t Advance(uint32_t count);

private:
    std::span<const SampleTables::TimeRun> mRuns;
    uint32_t mUsed = 0; ///< of the first run
};

struct Sample
{
    uint64_t offset = 0;
    int64_t decodeTime = 0;
    int64_t compositionTime = 0;
    uint32_t duration = 0;
    uint32_t size = 0;
    bool isSync = false;
    uint32_t description = 0; ///< from 0, as its chunk names it (see TrackData::DescriptionAt)
};

/// Whether samples are shown in another order than they are stored in.
bool IsReordered(const SampleTables& tables);

/// `count` samples from `first` on, in decode order. A few bytes of tables can claim billions of
/// samples, so a number out of proportion to the file is refused.
Status ListSamples(const MovieData& movie, const TrackData& track, uint32_t first, uint32_t count,
                   std::vector<Sample>& samples);

/// All chunks of a track of uncompressed sound, in the order of their frames; none for other
/// tracks.
std::vector<ChunkRecord> ListSoundChunks(const TrackData& track);
uint64_t CountSoundFrames(const TrackData& track);

} // namespace QT
