// Turns a TestMovie into the bytes of a file.
#include "tests/support_movies/TestMovie.h"

#include "tests/support/Scratch.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <zlib.h>

namespace Testing {
namespace {

// Serialises a TestMovie as a file type atom, the sample data and a movie atom, building each atom
// as a string from its children outwards. PlaceSamples lays out the sample bytes and stores each
// sample's file offset in the movie, and ChunkTables later reads those offsets, so the movie atom
// that is written must be built after the samples are placed. When the header comes first,
// MovieBytes builds it twice: once for its size, then again with the final offsets.
constexpr uint32_t kFixedOne = 0x10000;

// Four zero bytes of version and flags, then the entry count, then the entries. An empty list
// still gives a valid table with count 0.
std::string Table(std::string_view type, const std::vector<std::string>& entries)
{
    std::string body = U32(0) + U32(entries.size());
    for (const std::string& entry : entries)
        body += entry;
    return Atom(type, body);
}

/// A table of (count, value) runs.
template <class Value>
std::string RunTable(std::string_view type, const TestTrack& track, Value TestSample::*value)
{
    std::vector<std::string> runs;
    uint32_t count = 0;
    for (size_t i = 0; i < track.samples.size(); ++i) {
        ++count;
        // A run closes at the last sample or when the next value differs, and the exchange
        // restarts the count. Durations 1, 1, 2 become the runs (2, 1) and (1, 2).
        if (i + 1 == track.samples.size() || track.samples[i + 1].*value != track.samples[i].*value)
            runs.push_back(U32(std::exchange(count, 0)) + U32(track.samples[i].*value));
    }
    return Table(type, runs);
}

// In the track's time scale. Uncompressed sound is counted from its bytes, since a short last
// chunk may still carry the duration of a full one.
uint64_t MediaDuration(const TestTrack& track)
{
    uint64_t duration = 0;
    for (const TestSample& sample : track.samples)
        duration +=
            track.bytesPerFrame ? sample.bytes.size() / track.bytesPerFrame : sample.duration;
    return duration;
}

// In the movie's time scale, rounded down: 5 frames at 25 a second last 5 * 600 / 25 = 120 units
// at 600. Edits replace the media's length, as they are already in movie units.
uint64_t TrackDuration(const TestMovie& movie, const TestTrack& track)
{
    if (track.edits.empty())
        return MediaDuration(track) * movie.timeScale / std::max(track.timeScale, 1u);
    uint64_t duration = 0;
    for (const TestEdit& edit : track.edits)
        duration += edit.duration;
    return duration;
}

/// The samples of the chunk that begins with sample `first`: a new description begins another.
size_t ChunkLength(const TestTrack& track, size_t first)
{
    // Starts at 1, so that loops which advance by the result always move on, even when
    // `samplesPerChunk` is 0.
    size_t length = 1;
    while (length < track.samplesPerChunk && first + length < track.samples.size() &&
           track.samples[first + length].description == track.samples[first].description)
        ++length;
    return length;
}

// Five samples in chunks of two, all with description 1, make chunks of 2, 2 and 1, hence the runs
// (1, 2, 1) and (3, 1, 1): first chunk, samples in it, description. Only the first sample's offset
// is written for a chunk, so the others must follow it directly in the file, as PlaceSamples
// arranges.
std::string ChunkTables(const TestMovie& movie, const TestTrack& track)
{
    std::vector<std::string> runs;
    std::vector<std::string> offsets;
    std::pair<size_t, uint32_t> last;
    for (size_t i = 0; i < track.samples.size(); i += ChunkLength(track, i)) {
        const size_t length = ChunkLength(track, i);
        const size_t count =
            track.bytesPerFrame ? track.samples[i].bytes.size() / track.bytesPerFrame : length;
        offsets.push_back(BigEndian(track.samples[i].offset, movie.wide ? 8 : 4));
        const std::pair run(count, track.samples[i].description);
        // A run is written only where it differs from the previous chunk's. The offset was pushed
        // just before, so `offsets.size()` is this chunk's number, counted from 1.
        if (std::exchange(last, run) != run)
            runs.push_back(U32(offsets.size()) + U32(count) + U32(run.second));
    }
    return Table("stsc", runs) + Table(movie.wide ? "co64" : "stco", offsets);
}

std::string SampleTables(const TestTrack& track)
{
    // Every frame counts as a sample of duration 1 and equal size, so one run and one size
    // describe the whole track.
    if (track.bytesPerFrame) {
        const std::string frames = U32(MediaDuration(track));
        return Table("stts", {frames + U32(1)}) +
               Atom("stsz", U32(0) + U32(track.bytesPerFrame) + frames);
    }
    // The second zero word is the common sample size; zero says that the sizes are listed one by
    // one.
    std::string sizes = Zeros(8) + U32(track.samples.size());
    std::vector<std::string> sync;
    bool hasOffsets = false;
    for (size_t i = 0; i < track.samples.size(); ++i) {
        sizes += U32(track.samples[i].bytes.size());
        if (track.samples[i].isSync)
            sync.push_back(U32(i + 1));
        hasOffsets |= track.samples[i].compositionOffset != 0;
    }
    // A missing 'stss' means that every sample is a sync sample, so it is left out in that case. A
    // track with samples but no sync sample gets an empty one.
    return RunTable("stts", track, &TestSample::duration) +
           (hasOffsets ? RunTable("ctts", track, &TestSample::compositionOffset) : "") +
           (sync.size() < track.samples.size() ? Table("stss", sync) : "") + Atom("stsz", sizes);
}

// Rows of three, the first two columns in 16.16 and the last in 2.30 fixed point, hence `1 << 30`
// for one. Negative values wrap as unsigned: -1 becomes 0xFFFF0000, which is -1.0.
std::string Matrix(const std::array<int, 4>& m)
{
    const auto fixed = [](int value) { return U32(static_cast<uint32_t>(value) * kFixedOne); };
    return fixed(m[0]) + fixed(m[1]) + U32(0) + fixed(m[2]) + fixed(m[3]) + Zeros(12) +
           U32(1 << 30);
}

/// The version, the flags and two dates, then `middle` and the duration.
std::string HeaderStart(const TestMovie& movie, uint32_t flags, const std::string& middle,
                        uint64_t duration)
{
    // Version 1 has 64-bit dates and duration, version 0 has 32-bit ones, so the version byte and
    // the field width must change together.
    const int timeSize = movie.wide ? 8 : 4;
    return U8(movie.wide) + BigEndian(flags, 3) + Zeros(2 * timeSize) + middle +
           BigEndian(duration, timeSize);
}

std::string Handler(std::string_view kind, std::string_view type, std::string_view name = "")
{
    return Atom("hdlr",
                U32(0).append(kind).append(type) + Zeros(12) + U8(name.size()).append(name));
}

// The entries keep 32-bit fields in a wide movie too, matching the version 0 that Table writes.
std::string EditAtom(const TestTrack& track)
{
    std::vector<std::string> edits;
    for (const TestEdit& edit : track.edits)
        edits.push_back(U32(edit.duration) + U32(edit.mediaTime) + U32(edit.rate));
    return edits.empty() ? "" : Atom("edts", Table("elst", edits));
}

std::string TrackAtom(const TestMovie& movie, const TestTrack& track, uint32_t id)
{
    // Bit 0 of the flags is "enabled", which LoadTrackHeader reads back. Width and height are
    // 16.16 fixed point, hence the zero after each.
    const std::string header =
        HeaderStart(movie, track.isEnabled ? 3 : 2, U32(id) + U32(0), TrackDuration(movie, track)) +
        Zeros(8) + U16(uint16_t(track.layer)) + U16(track.alternateGroup) + U16(track.volume) +
        Zeros(2) + Matrix(track.matrix) + U16(track.width) + U16(0) + U16(track.height) + U16(0);
    // Flag 1 on the alias says that the media is in this same file, so no path follows.
    const std::string reference = track.reference.empty() ? Atom("alis", U32(1)) : track.reference;
    const std::string tables = Table("stsd", track.descriptions) + SampleTables(track) +
                               ChunkTables(movie, track) + track.tableAtoms;
    const std::string media =
        Atom("mdhd", HeaderStart(movie, 0, U32(track.timeScale), MediaDuration(track)) +
                         U16(track.language) + U16(0)) +
        Handler("mhlr", track.mediaType, track.handlerName) +
        Atom("minf", Handler("dhlr", "alis") + Atom("dinf", Table("dref", {reference})) +
                         Atom("stbl", tables));
    return Atom("trak",
                Atom("tkhd", header) + EditAtom(track) + Atom("mdia", media) + track.extraAtoms);
}

std::string KeyedMetadata(const std::vector<KeyedValue>& values)
{
    std::vector<std::string> keys;
    std::string items;
    for (const KeyedValue& value : values) {
        keys.push_back(Atom("mdta", value.key));
        // An item's atom type is not text but the number of its key, counted from 1. The key must
        // therefore be pushed before its item is built.
        items += Atom(U32(keys.size()), Atom("data", U32(value.type) + U32(0) + value.value));
    }
    return Atom("meta", Handler(Zeros(4), "mdta") + Table("keys", keys) + Atom("ilst", items));
}

std::string MovieAtom(const TestMovie& movie)
{
    uint64_t duration = 0;
    std::string tracks;
    uint32_t id = 1;
    for (const TestTrack& track : movie.tracks) {
        duration = std::max(duration, TrackDuration(movie, track));
        tracks += TrackAtom(movie, track, id++);
    }
    // After the loop `id` is one past the last track's, which is the next free track ID that the
    // header ends with: 3 for two tracks.
    const std::string header = HeaderStart(movie, 0, U32(movie.timeScale), duration) +
                               U32(movie.rate) + U16(movie.volume) + Zeros(10) +
                               Matrix(movie.matrix) + Zeros(24) + U32(id);
    const std::string moov =
        Atom("moov", Atom("mvhd", header) + tracks +
                         (movie.keyedValues.empty() ? "" : KeyedMetadata(movie.keyedValues)) +
                         (movie.userData.empty() ? "" : Atom("udta", movie.userData)) +
                         movie.extraAtoms);
    if (!movie.compressedHeader)
        return moov;
    const std::string deflated = ZlibStream(moov);
    // The size before deflating precedes the stream, so that a reader knows how much to inflate.
    return Atom("moov",
                Atom("cmov", Atom("dcom", "zlib") + Atom("cmvd", U32(moov.size()) + deflated)));
}

/// The bytes of all samples, which begin at `start` in the file.
std::string PlaceSamples(TestMovie& movie, uint64_t start)
{
    // All samples of a chunk get the time in seconds at which the chunk starts. The stable sort
    // then keeps each chunk whole and in order, and puts the earlier track first on a tie. The
    // pointers hold because no sample vector grows here. Tracks with a reference of their own are
    // skipped and keep their offsets.
    std::vector<std::pair<double, TestSample*>> byTime;
    for (TestTrack& track : movie.tracks) {
        double time = 0;
        double chunkTime = 0;
        size_t chunkEnd = 0;
        for (size_t i = 0; i < track.samples.size() && track.reference.empty(); ++i) {
            if (i == chunkEnd) {
                chunkTime = time / std::max(track.timeScale, 1u);
                chunkEnd += ChunkLength(track, i);
            }
            byTime.emplace_back(chunkTime, &track.samples[i]);
            time += track.samples[i].duration;
        }
    }
    std::ranges::stable_sort(byTime, {}, [](const auto& entry) { return entry.first; });

    std::string bytes;
    for (const auto& entry : byTime) {
        // Must precede the append, while the size is still the position at which this sample
        // starts.
        entry.second->offset = start + bytes.size();
        bytes += entry.second->bytes;
    }
    return bytes;
}

} // namespace

std::string ZlibStream(std::string_view bytes, int level, int strategy)
{
    // As compress() deflates, but for the level and the strategy.
    constexpr int kWindowBits = 15;
    constexpr int kMemoryLevel = 8;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, kWindowBits, kMemoryLevel, strategy) != Z_OK)
        throw std::runtime_error("zlib does not start deflating");
    // The bound holds for zlib's own settings only: leave room for the others.
    std::string out(deflateBound(&stream, uLong(bytes.size())) + bytes.size() / 8 + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // `total_out` is read before the stream is released, and the release comes before the check,
    // so that a failure does not leak zlib's state.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("the bytes do not deflate");
    return out;
}

std::string MovieBytes(TestMovie& movie)
{
    const std::string fileType = Atom("ftyp", "qt  " + U32(0x200) + "qt  ");
    const size_t dataHeaderSize = movie.wide ? 16 : 8;
    if (movie.headerFirst && movie.compressedHeader)
        throw std::logic_error("a compressed header's size depends on the offsets in it");
    // The offsets are not final here, but they take a fixed number of bytes, so the size already
    // is.
    const size_t headerSize = movie.headerFirst ? MovieAtom(movie).size() : 0;
    const std::string samples = PlaceSamples(movie, fileType.size() + headerSize + dataHeaderSize);
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes this
    // header 16 bytes instead of 8.
    const std::string data = movie.wide
                                 ? U32(1) + "mdat" + U64(dataHeaderSize + samples.size()) + samples
                                 : Atom("mdat", samples);
    return fileType + (movie.headerFirst ? MovieAtom(movie) + data : data + MovieAtom(movie));
}

std::filesystem::path WriteMovie(const std::filesystem::path& path, TestMovie& movie)
{
    WriteFile(path, MovieBytes(movie));
    return path;
}

} // namespace Testing
