// Reads the tables that say where each sample lies, when it is shown and whether it stands alone.
#include "platform/container/reading/Chunks.h"
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

// Fills SampleTables from the children of a sample table atom, then makes the tables agree with
// one another. ReadSampleTables sends each child to its reader through kTableReaders, and counts
// the samples that chunks hold only once all are read, so the order of the children does not
// matter. That count then bounds the time runs and the sync list.
std::vector<SampleTables::TimeRun> ReadTimeRuns(ByteReader body)
{
    body.Version();
    std::vector<SampleTables::TimeRun> runs(body.Count(8));
    for (auto& run : runs) {
        run.count = body.U32();
        run.value = body.I32();
    }
    // FitRuns stretches the last run, so an empty one at the end must not stand in for the last
    // that holds samples.
    std::erase_if(runs, [](const auto& run) { return run.count == 0; });
    return runs;
}

void ReadDurations(ByteReader body, SampleTables& tables)
{
    tables.durations = ReadTimeRuns(body);
    // Time must not run backwards; a duration with its top bit set is a writer's slip.
    for (auto& run : tables.durations) {
        if (run.value < 0)
            run.value = 1;
    }
}

void ReadCompositionOffsets(ByteReader body, SampleTables& tables)
{
    tables.compositionOffsets = ReadTimeRuns(body);
}

void ReadChunkRuns(ByteReader body, SampleTables& tables)
{
    body.Version();
    tables.chunkRuns.resize(body.Count(12));
    for (auto& run : tables.chunkRuns) {
        run.firstChunk = body.U32();
        run.samplesPerChunk = body.U32();
        run.description = body.U32();
    }
}

void ReadSizeList(ByteReader& body, uint32_t bitsEach, SampleTables& tables)
{
    const uint32_t claimed = body.U32();
    // SizeOf prefers a common size, so one left by an earlier atom would hide the list.
    tables.commonSize = 0;
    // The claimed count is held to what the bytes can carry before memory is set aside: 10 bytes
    // at 4 bits each give at most 20 samples.
    tables.sampleCount =
        static_cast<uint32_t>(std::min<uint64_t>(claimed, body.Left() * 8 / bitsEach));
    tables.sizes.resize(tables.sampleCount);
    for (uint32_t i = 0; i < tables.sampleCount; ++i) {
        // The first sample of a pair sits in the upper half of the byte: 0x5A gives 5, then 10.
        if (bitsEach == 4)
            tables.sizes[i] = body.Rest()[i / 2] >> (i % 2 ? 0 : 4) & 0xF;
        else
            tables.sizes[i] = static_cast<uint32_t>(body.Unsigned(bitsEach / 8));
    }
}

void ReadSizes(ByteReader body, SampleTables& tables)
{
    body.Version();
    tables.commonSize = body.U32();
    if (tables.commonSize != 0)
        tables.sampleCount = body.U32();
    else
        ReadSizeList(body, 32, tables);
}

void ReadCompactSizes(ByteReader body, SampleTables& tables)
{
    body.Version();
    const uint32_t bitsEach = body.U32() & 0xFF;
    if (bitsEach == 4 || bitsEach == 8 || bitsEach == 16)
        ReadSizeList(body, bitsEach, tables);
}

template <size_t kBytesEach>
void ReadChunkOffsets(ByteReader body, SampleTables& tables)
{
    // Keeps the sum of an offset and a size within a signed 64-bit number.
    constexpr uint64_t kBeyondAnyFile = uint64_t{1} << 60;
    body.Version();
    tables.chunkOffsets.resize(body.Count(kBytesEach));
    for (uint64_t& offset : tables.chunkOffsets)
        offset = std::min(body.Unsigned(kBytesEach), kBeyondAnyFile);
}

// Serves two kinds of atom, so it appends; ReadSampleTables sorts and merges the numbers
// afterwards.
void AddSyncSamples(ByteReader body, SampleTables& tables)
{
    body.Version();
    for (uint32_t left = body.Count(4); left > 0; --left)
        tables.syncSamples.push_back(body.U32());
    // Set for an empty list too, which differs from having no list at all.
    tables.listsSyncSamples = true;
}

constexpr AtomReader<SampleTables> kTableReaders[] = {
    {MakeFourCC("stts"), ReadDurations},       {MakeFourCC("ctts"), ReadCompositionOffsets},
    {MakeFourCC("stsc"), ReadChunkRuns},       {MakeFourCC("stsz"), ReadSizes},
    {MakeFourCC("stz2"), ReadCompactSizes},    {MakeFourCC("stco"), ReadChunkOffsets<4>},
    {MakeFourCC("co64"), ReadChunkOffsets<8>}, {MakeFourCC("stss"), AddSyncSamples},
    {MakeFourCC("stps"), AddSyncSamples},
};

/// Makes the runs cover exactly `sampleCount` samples; the last one is stretched when they are few.
void FitRuns(std::vector<SampleTables::TimeRun>& runs, uint32_t sampleCount)
{
    uint32_t left = sampleCount;
    for (auto& run : runs) {
        // For 10 samples, runs of 4 and 4 become 4 and 6; for 3 samples they become 3 and 0, and
        // the empty one is dropped.
        run.count = &run == &runs.back() ? left : std::min(run.count, left);
        left -= run.count;
    }
    std::erase_if(runs, [](const auto& run) { return run.count == 0; });
}

} // namespace

SampleTables ReadSampleTables(Bytes stbl)
{
    SampleTables tables;
    ReadChildren(stbl, kTableReaders, tables);

    // A sample that no chunk holds does not exist.
    uint32_t located = 0;
    // The walk is itself limited by the count from the size table, so the result can only lower
    // it.
    ForEachChunk(tables, [&](const Chunk& chunk) { located += chunk.sampleCount; });
    tables.sampleCount = located;
    FitRuns(tables.durations, tables.sampleCount);
    FitRuns(tables.compositionOffsets, tables.sampleCount);

    auto& sync = tables.syncSamples;
    // Sample 1 is added before the range check, which takes it out again if the track has no
    // samples.
    if (tables.listsSyncSamples && sync.empty())
        sync.push_back(1);
    std::erase_if(sync, [&](uint32_t n) { return n == 0 || n > tables.sampleCount; });
    std::sort(sync.begin(), sync.end());
    // HasNonSyncSamples compares the length of this list with the sample count, so a number that
    // was listed twice must count once.
    sync.erase(std::unique(sync.begin(), sync.end()), sync.end());
    return tables;
}

} // namespace QT
