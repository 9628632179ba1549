// Walks the chunks of a track, the runs of samples that lie together in the file.
#pragma once

#include "platform/container/reading/MovieData.h"

namespace QT {

struct Chunk
{
    uint64_t offset = 0;
    uint32_t firstSample = 0; ///< from 0
    uint32_t sampleCount = 0;
    uint32_t description = 0; ///< from 0; past the track's descriptions where stored so
};

/// Visits the chunks that hold samples, in order, and stops at the track's sample count.
template <class Visit>
void ForEachChunk(const SampleTables& tables, Visit visit)
{
    const auto& runs = tables.chunkRuns;
    size_t run = 0;
    uint32_t sample = 0;
    for (size_t chunk = 0; chunk < tables.chunkOffsets.size() && !runs.empty(); ++chunk) {
        while (run + 1 < runs.size() && runs[run + 1].firstChunk <= chunk + 1)
            ++run;
        const uint32_t count = std::min(runs[run].samplesPerChunk, tables.sampleCount - sample);
        if (count > 0)
            visit(Chunk{tables.chunkOffsets[chunk], sample, count, runs[run].description - 1});
        sample += count;
    }
}

/// The bytes of `count` samples from `first` on.
inline uint64_t SizeOfSamples(const SampleTables& tables, uint32_t first, uint32_t count)
{
    if (tables.commonSize != 0)
        return uint64_t{tables.commonSize} * count;
    uint64_t size = 0;
    for (uint32_t i = 0; i < count; ++i)
        size += tables.sizes[first + i];
    return size;
}

} // namespace QT
