/*
 * ForEachChunk drives both listings here. ListSamples clips each chunk to the requested window and
 * moves two RunCursors, for durations and composition offsets, in step with the samples, so times
 * carry over from chunk to chunk. ListSoundChunks counts frames instead and numbers them through
 * the whole track, and CountSoundFrames reads its total from the last record.
 */
#include "platform/container/tracks/Samples.h"

#include "platform/container/reading/Chunks.h"

namespace QT {
namespace {

/// What even a small reference movie may list: three hours at 50 frames a second.
constexpr uint64_t kSamplesOfAnyFile = 1 << 19;

/// Usually a sample of uncompressed sound is one frame, whatever size the table gives it.
bool SamplesAreFrames(const TrackData& track)
{
    const SampleTables& tables = track.tables;
    const SoundFields& sound = track.DescriptionAt(0).sound;
    // A single run of value 1 at a time scale of 48000 and a rate of 48000 makes each sample last
    // exactly one frame.
    const bool lastOneFrameEach = tables.durations.size() == 1 && tables.durations[0].value == 1 &&
                                  track.timeScale == sound.sampleRate;
    return lastOneFrameEach || tables.commonSize == 1;
}

} // namespace

int64_t RunCursor::Advance(uint32_t count)
{
    int64_t sum = 0;
    while (count > 0 && !mRuns.empty()) {
        // With runs of 3 x 10 and 2 x 5, Advance(4) takes 30 from the first and 5 from the second,
        // gives 35 and leaves mUsed at 1.
        const uint32_t step = std::min(count, mRuns.front().count - mUsed);
        sum += int64_t{step} * mRuns.front().value;
        count -= step;
        mUsed += step;
        // A run with a count of 0 is dropped here too, so the loop still moves on.
        if (mUsed == mRuns.front().count) {
            mRuns = mRuns.subspan(1);
            mUsed = 0;
        }
    }
    return sum;
}

bool IsReordered(const SampleTables& tables)
{
    const auto& runs = tables.compositionOffsets;
    // One offset shared by all runs only shifts the pictures. Without runs the lambda is not
    // called, so runs[0] is not read.
    return std::ranges::any_of(runs, [&](const auto& run) { return run.value != runs[0].value; });
}

Status ListSamples(const MovieData& movie, const TrackData& track, uint32_t first, uint32_t count,
                   std::vector<Sample>& samples)
{
    const SampleTables& tables = track.tables;
    samples.clear();
    if (uint64_t{first} + count > tables.sampleCount)
        return kNotFound;
    // A file of 4 MiB may list 524288 + 1048576 samples; the check comes before the reserve below.
    if (movie.isFragmented || count > kSamplesOfAnyFile + movie.fileSize / sizeof(uint32_t))
        return kUnsupported;
    if (count > 0 && tables.durations.empty())
        return kDamaged;

    RunCursor durations(tables.durations);
    RunCursor compositionOffsets(tables.compositionOffsets);
    int64_t time = durations.Advance(first);
    compositionOffsets.Advance(first);
    // Sync samples count from 1 and must ascend: with first = 4 and a table of 1, 5, 9 this finds
    // 5, which is index 4.
    auto nextSync = std::ranges::upper_bound(tables.syncSamples, first);

    samples.reserve(count);
    ForEachChunk(tables, [&](const Chunk& chunk) {
        const uint32_t begin = std::max(chunk.firstSample, first);
        const uint32_t end = std::min(chunk.firstSample + chunk.sampleCount, first + count);
        if (begin >= end)
            return;
        // Samples lie back to back in a chunk, so a window that begins inside one skips the bytes
        // before it.
        uint64_t offset =
            chunk.offset + SizeOfSamples(tables, chunk.firstSample, begin - chunk.firstSample);
        for (uint32_t index = begin; index < end; ++index) {
            const bool isListed = nextSync != tables.syncSamples.end() && *nextSync == index + 1;
            const auto duration = static_cast<uint32_t>(durations.Advance(1));
            samples.push_back({offset, time, time + compositionOffsets.Advance(1), duration,
                               tables.SizeOf(index), isListed || !tables.listsSyncSamples,
                               chunk.description});
            nextSync += isListed;
            offset += tables.SizeOf(index);
            time += duration;
        }
    });
    return kOk;
}

std::vector<ChunkRecord> ListSoundChunks(const TrackData& track)
{
    std::vector<ChunkRecord> chunks;
    const SoundFields& sound = track.DescriptionAt(0).sound;
    if (sound.pcmFormat == 0)
        return chunks;

    const bool samplesAreFrames = SamplesAreFrames(track);
    uint64_t firstFrame = 0;
    ForEachChunk(track.tables, [&](const Chunk& chunk) {
        const uint64_t frames =
            samplesAreFrames ? chunk.sampleCount
                             : SizeOfSamples(track.tables, chunk.firstSample, chunk.sampleCount) /
                                   sound.BytesPerFrame();
        // firstFrame grows by the clamped count, so the records stay contiguous.
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
        chunks.push_back({count, firstFrame, chunk.offset});
        firstFrame += count;
    });
    return chunks;
}

uint64_t CountSoundFrames(const TrackData& track)
{
    const std::vector<ChunkRecord> chunks = ListSoundChunks(track);
    return chunks.empty() ? 0 : chunks.back().firstFrame + chunks.back().frameCount;
}

} // namespace QT
