// Ready-made tracks, and those of an existing movie.
#include "tests/support_movies/TestMovie.h"

#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

#include <algorithm>
#include <random>

namespace Testing {
namespace {

// Fills TestTrack values either from an existing movie or from plain arguments, ready for a writer
// to serialise. Loading combines two sources: the atoms of the file give each track's header,
// edits and descriptions, while ffprobe's packets give the samples' places and times. The builders
// cut their input into samples and attach one description. The composition helpers work on a track
// from either route.
constexpr size_t kTableHeaderSize = 8;

uint32_t Word(std::string_view bytes, size_t offset)
{
    return static_cast<uint32_t>(ReadBigEndian(bytes, offset, 4));
}

// Version 1 has two 64-bit dates before the time scale, 4 + 16 = 20 bytes in; version 0 has 32-bit
// ones, 4 + 8 = 12.
uint32_t TimeScaleOf(std::string_view header)
{
    return Word(header, header.at(0) == 1 ? 20 : 12);
}

TestTrack LoadTrackHeader(std::string_view trak)
{
    TestTrack track;
    const std::string_view header = AtomBody(trak, {"tkhd"});
    track.isEnabled = Word(header, 0) & 1;
    // Width and height are the header's last two words, so counting from the end suits both header
    // versions. The shift drops the 16-bit fraction.
    track.width = static_cast<int>(Word(header, header.size() - 8) >> 16);
    track.height = static_cast<int>(Word(header, header.size() - 4) >> 16);
    track.mediaType = AtomBody(trak, {"mdia", "hdlr"}).substr(8, 4);
    track.timeScale = TimeScaleOf(AtomBody(trak, {"mdia", "mdhd"}));
    if (const std::string_view apertures = AtomBody(trak, {"tapt"}); !apertures.empty())
        track.extraAtoms = Atom("tapt", apertures);

    const std::string_view edits = AtomBody(trak, {"edts", "elst"});
    for (size_t at = kTableHeaderSize; at < edits.size(); at += 12)
        track.edits.push_back({Word(edits, at), static_cast<int32_t>(Word(edits, at + 4))});

    const std::string_view tables = AtomBody(trak, {"mdia", "minf", "stbl"});
    const std::string_view descriptions = AtomBody(tables, {"stsd"});
    // Each description begins with its own size, which is also the step to the next one.
    for (size_t at = kTableHeaderSize; at < descriptions.size(); at += Word(descriptions, at))
        track.descriptions.emplace_back(descriptions.substr(at, Word(descriptions, at)));
    // A first run with duration 1 marks sound stored frame by frame. The common size in 'stsz' is
    // then the bytes of a frame, and stays 0 if sizes are listed singly.
    if (track.mediaType == "soun" && Word(AtomBody(tables, {"stts"}), 12) == 1)
        track.bytesPerFrame = Word(AtomBody(tables, {"stsz"}), 4);
    return track;
}

void LoadSamples(std::string_view file, const std::vector<Packet>& packets, TestTrack& track)
{
    for (size_t i = 0; i < packets.size(); ++i) {
        const Packet& packet = packets[i];
        const bool isLast = i + 1 == packets.size();
        // The gap to the next decode time is the duration; only the last packet must rely on its
        // own. Decode times 0, 512, 1024 with an unknown last duration give 512 three times.
        const int64_t duration = isLast ? packet.duration : packets[i + 1].dts - packet.dts;
        track.samples.push_back(
            {std::string(file.substr(packet.offset, packet.size)), static_cast<uint32_t>(duration),
             static_cast<int32_t>(packet.pts - packet.dts), packet.isKey, packet.offset});
    }
    // ffprobe does not always know how long the last frame lasts.
    if (const size_t count = packets.size(); count > 1 && track.samples.back().duration == 0)
        track.samples.back().duration = track.samples[count - 2].duration;
}

} // namespace

TestMovie LoadMovie(const std::filesystem::path& path)
{
    const std::string file = ReadFile(path);
    TestMovie movie{.timeScale = TimeScaleOf(AtomBody(file, {"moov", "mvhd"}))};
    // The same index picks the 'trak' atom and ffprobe's stream, so the two must be in the same
    // order.
    for (int index = 0; !AtomBody(file, {"moov", "trak"}, index).empty(); ++index) {
        movie.tracks.push_back(LoadTrackHeader(AtomBody(file, {"moov", "trak"}, index)));
        LoadSamples(file, ProbePackets(path, std::to_string(index), true), movie.tracks.back());
    }
    return movie;
}

std::string Noise(size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same numbers with every
    // library.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, [&] { return char(random()); });
    return bytes;
}

TestTrack VideoTrack(std::string_view codec, int width, int height,
                     const std::vector<std::string>& frames, int depth)
{
    TestTrack track{.width = width, .height = height};
    track.descriptions = {VideoDescription(codec, width, height, depth)};
    for (const std::string& frame : frames)
        track.samples.push_back({frame});
    return track;
}

TestTrack SoundTrack(const SoundFormat& format, std::string_view samples, uint32_t framesPerChunk)
{
    TestTrack track{.mediaType = "soun", .timeScale = static_cast<uint32_t>(format.sampleRate)};
    track.descriptions = {SoundDescription(format)};
    // A frame size given by the format wins. Otherwise stereo at 16 bits gives 2 * 16 / 8 = 4
    // bytes.
    track.bytesPerFrame =
        format.bytesPerFrame ? format.bytesPerFrame : format.channels * format.bits / 8;
    const size_t chunkSize = size_t{framesPerChunk} * track.bytesPerFrame;
    // The last chunk may be shorter but still gets the full duration; MediaDuration counts its
    // bytes instead.
    for (size_t at = 0; at < samples.size(); at += chunkSize)
        track.samples.push_back({std::string(samples.substr(at, chunkSize)), framesPerChunk});
    return track;
}

// With durations of 1, the offsets 1, 2, 0 give the times 1, 3, 2.
std::vector<int64_t> ShownTimesByDecodeOrder(const TestTrack& track)
{
    std::vector<int64_t> shown;
    int64_t decoded = 0;
    for (const TestSample& sample : track.samples) {
        shown.push_back(decoded + sample.compositionOffset);
        decoded += sample.duration;
    }
    return shown;
}

std::vector<int64_t> ShownTimes(const TestTrack& track)
{
    std::vector<int64_t> shown = ShownTimesByDecodeOrder(track);
    std::ranges::sort(shown);
    return shown;
}

std::string CompositionShiftAtom(const TestTrack& track)
{
    // Both start at 0, so the shift is never negative: offsets from -2 to 3 give a shift of 2, and
    // offsets from 1 to 3 give a least of 0 and no shift.
    int32_t least = 0;
    int32_t greatest = 0;
    for (const TestSample& sample : track.samples) {
        least = std::min(least, sample.compositionOffset);
        greatest = std::max(greatest, sample.compositionOffset);
    }
    return Atom("cslg", U32(0) + U32(uint32_t(-least)) + U32(uint32_t(least)) +
                            U32(uint32_t(greatest)) + U32(0) + U32(0));
}

TestTrack TimecodeTrack(const TestTimecode& timecode)
{
    const uint32_t duration = std::max(timecode.frameDuration, 1u);
    // Rounded to the nearest whole rate: 30000 / 1001 gives (30000 + 500) / 1001 = 30. The minimum
    // of 1 above prevents a division by zero.
    const uint32_t framesPerSecond = (timecode.timeScale + duration / 2) / duration;
    const std::string name = timecode.reelName.empty() ? "" : TextAtom("name", timecode.reelName);

    TestTrack track{.mediaType = "tmcd", .timeScale = timecode.timeScale};
    track.descriptions = {Atom(
        "tmcd", Zeros(6) + U16(1) + U32(0) +
                    U32(uint32_t{timecode.dropFrame} | uint32_t{timecode.wrapsAt24Hours} << 1) +
                    U32(timecode.timeScale) + U32(timecode.frameDuration) + U8(framesPerSecond) +
                    U8(0) + name)};
    // One sample holds the first frame's number and lasts for the whole track; readers count on
    // from it.
    track.samples = {{U32(timecode.startFrame), timecode.frames * duration}};
    return track;
}

TestTrack CaptionTrack(const std::vector<std::string>& samples, uint32_t timeScale,
                       uint32_t duration, std::string_view format)
{
    TestTrack track{.mediaType = "clcp", .timeScale = timeScale};
    // Six reserved bytes, then the data reference index: 1, the single entry that TrackAtom writes
    // in 'dref'.
    track.descriptions = {Atom(format, Zeros(6) + U16(1))};
    for (const std::string& sample : samples)
        track.samples.push_back({sample, duration});
    return track;
}

} // namespace Testing
