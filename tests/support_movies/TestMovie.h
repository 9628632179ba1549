// A movie as plain values, for what ffmpeg does not write: captions, reel names, keyed metadata,
// references, edit lists and odd tables. Start from nothing, or load a movie that ffmpeg made:
//
//     TestMovie movie = LoadMovie(MakeMovie(folder / "a.mov", {}, "-c:v prores"));
//     movie.tracks.push_back(TimecodeTrack({.startFrame = 90000, .reelName = "A001"}));
//     WriteMovie(folder / "b.mov", movie);
#pragma once

#include "tests/support_movies/Atoms.h"

#include <array>
#include <filesystem>
#include <vector>

namespace Testing {

struct TestSample
{
    std::string bytes;
    uint32_t duration = 1;
    int32_t compositionOffset = 0;
    bool isSync = true;
    uint64_t offset = 0;      ///< in the file; set by loading and by writing
    uint32_t description = 1; ///< which of the track's, from 1; a new one begins a chunk
};

struct TestEdit
{
    uint32_t duration = 0; ///< in the movie's time scale
    int32_t mediaTime = 0; ///< -1 for a gap
    int32_t rate = 0x10000;
};

struct TestTrack
{
    std::string mediaType = "vide";
    uint32_t timeScale = 25;
    bool isEnabled = true;
    int width = 0;
    int height = 0;
    std::array<int, 4> matrix = {1, 0, 0, 1};
    int16_t layer = 0;
    uint16_t alternateGroup = 0;
    uint16_t volume = 0;     ///< 8.8 fixed point
    std::string handlerName; ///< of the media's handler, written as a counted string
    uint16_t language = 0;   ///< of the media, as its header packs it
    std::vector<std::string> descriptions;
    std::vector<TestSample> samples;
    std::vector<TestEdit> edits;
    std::string extraAtoms; ///< further children of 'trak'
    std::string tableAtoms; ///< further children of 'stbl', such as a 'cslg'

    /// With an alias or URL reference no bytes are written, and the samples keep their offsets.
    std::string reference;
    /// For uncompressed sound: each sample is then a chunk of whole frames.
    uint32_t bytesPerFrame = 0;
    uint32_t samplesPerChunk = 1;
};

struct KeyedValue
{
    std::string key;
    std::string value;
    uint32_t type = 1; ///< 1 is text, 0 bytes
};

struct TestMovie
{
    uint32_t timeScale = 600;
    uint32_t rate = 0x10000; ///< the preferred one, 16.16 fixed point
    uint16_t volume = 0x100; ///< 8.8 fixed point
    std::array<int, 4> matrix = {1, 0, 0, 1};
    std::vector<TestTrack> tracks;
    std::string userData; ///< the children of 'udta'
    std::vector<KeyedValue> keyedValues;
    std::string extraAtoms; ///< further children of 'moov'
    bool headerFirst = false;
    bool wide = false; ///< 64-bit sizes, offsets and times
    /// A 'cmov' atom with the header deflated by zlib; then the header must come last.
    bool compressedHeader = false;
};

/// `bytes` as a zlib stream, deflated at `level` (0 to 9, or -1 for zlib's own) with one of zlib's
/// strategies (0 its default), as a compressed header holds its movie atom.
std::string ZlibStream(std::string_view bytes, int level = -1, int strategy = 0);

/// The tracks' chunks are interleaved by time.
std::string MovieBytes(TestMovie& movie);
/// Gives `path` back.
std::filesystem::path WriteMovie(const std::filesystem::path& path, TestMovie& movie);

/// Tracks, descriptions, edits and samples, as ffprobe locates them; no metadata.
TestMovie LoadMovie(const std::filesystem::path& path);

/// Bytes that differ from seed to seed and along their length.
std::string Noise(size_t size, unsigned seed);

/// One frame for each of the strings, at 25 frames a second.
TestTrack VideoTrack(std::string_view codec, int width, int height,
                     const std::vector<std::string>& frames, int depth = 24);

/// The interleaved samples, cut into chunks of `framesPerChunk`.
TestTrack SoundTrack(const SoundFormat& format, std::string_view samples,
                     uint32_t framesPerChunk = 1000);

/// Each sample's composition time, in the track's units, in decode order: that of sample n.
std::vector<int64_t> ShownTimesByDecodeOrder(const TestTrack& track);
/// The same times in display order.
std::vector<int64_t> ShownTimes(const TestTrack& track);

/// A 'cslg' for the track's composition offsets: the least and greatest of them, and the shift
/// that makes every composition time at least its decode time. Goes into `tableAtoms`.
std::string CompositionShiftAtom(const TestTrack& track);

struct TestTimecode
{
    int32_t startFrame = 0;
    uint32_t timeScale = 25;
    uint32_t frameDuration = 1;
    bool dropFrame = false;
    std::string reelName;
    uint32_t frames = 5; ///< the track's length
    bool wrapsAt24Hours = false;
};
TestTrack TimecodeTrack(const TestTimecode& timecode);

/// Each sample lasts `duration`. A CEA-608 sample is Atom("cdat", pairs), and perhaps a "cdt2".
TestTrack CaptionTrack(const std::vector<std::string>& samples, uint32_t timeScale = 30000,
                       uint32_t duration = 1001, std::string_view format = "c608");

} // namespace Testing
