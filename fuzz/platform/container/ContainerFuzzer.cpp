// Opens any bytes as a movie and asks the parser everything that it can answer.
#include "platform/abi/FourCC.h"
#include "platform/container/Atomwise.h"
#include "platform/container/ImmersiveVideo.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <boost/variant.hpp>
#include <utility>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using namespace Testing;

// Two groups of pictures stored out of display order. The third value of a sample moves it from
// decode to display time: the first, decoded at 0, shows at 0 + 2 = 2, the next two at 1 - 1 = 0
// and 2 - 1 = 1. The second group lands on 5 and 4, while its picture positions start again from
// 0.
TestTrack LongGopTrack()
{
    // The position fills the upper ten bits of the 16-bit field and the type the next three, so
    // picture(2, 1) packs 2 << 6 | 1 << 3 = 0x88.
    const auto picture = [](int position, int type) {
        return U32(0x100) + U16(position << 6 | type << 3) + U32(UINT32_MAX);
    };
    const std::string gop = U32(0x1B3) + U32(0x04003013) + U32(0x1B8) + U32(0x80040);
    TestTrack track = VideoTrack("xd5c", 64, 48, {});
    track.samples = {{gop + picture(2, 1), 1, 2, true}, {picture(0, 3), 1, -1, false},
                     {picture(1, 3), 1, -1, false},     {picture(3, 2), 1, 0, false},
                     {gop + picture(1, 1), 1, 1, true}, {picture(0, 3), 1, -1, false}};
    return track;
}

TestTrack SphericalTrack()
{
    TestTrack track = VideoTrack("apcn", 64, 48, {"one", "two", "three"});
    // Copied before the first description gets its extensions, so that the second one stays plain.
    track.descriptions.push_back(track.descriptions[0]);
    track.descriptions[0] = WithExtensions(
        track.descriptions[0], Atom("pasp", U32(4) + U32(3)) + Atom("fiel", U16(0x209)) +
                                   Atom("sv3d", Atom("proj", Atom("equi", Zeros(20)))));
    track.extraAtoms = Atom("uuid", U64(0xFFCC8263F8554A93) + U64(0x8814587A02521FDD) +
                                        "<GSpherical:Spherical>true<");
    return track;
}

/// Small movies that between them hold every atom that the parser reads.
std::string SeedMovie(unsigned seed)
{
    const TestTrack tracks[] = {
        LongGopTrack(),
        SphericalTrack(),
        SoundTrack({.version = 1, .bytesPerFrame = 4, .extensions = ChannelLabels({2, 1})},
                   Zeros(64), 5),
        SoundTrack({"lpcm", 2, 16, 96000, 2, 4, 4}, Zeros(64), 5),
        TimecodeTrack({.reelName = "Reel"}),
        CaptionTrack({Atom("cdat", "ab"), Atom("cdat", "cd")}, 25, 1),
    };
    const std::string references[] = {"", "", AliasReference("/a/b.mov", 1, 1),
                                      UrlReference("file:///a/b%20c.mov")};
    // Takes one choice off the seed like a digit: the remainder is the choice, the quotient is
    // left for the next pick. Seed 101 gives 101 % 6 = 5, the caption track, and leaves 16; then
    // come reference 0, one edit, wide set and no metadata. Reordering the picks changes which
    // movie a seed makes.
    const auto pick = [&](size_t count) { return std::exchange(seed, seed / count) % count; };

    TestMovie movie{.tracks = {tracks[pick(std::size(tracks))]}};
    movie.tracks[0].reference = references[pick(std::size(references))];
    movie.tracks[0].edits.assign(pick(3), {48, 1});
    movie.wide = pick(2);
    if (pick(2)) {
        movie.userData = TextAtom("\xA9REL", "Reel");
        movie.keyedValues = {{"key", "value"}};
    }
    return MovieBytes(movie);
}

// The answers are dropped: what counts is that the calls survive, also for an index that the track
// may not have.
void AskDescription(const QT::IQTTrack& track, uint32_t index, const std::u16string& path)
{
    uint32_t first, second;
    uint8_t count, detail;
    bool flag;
    TV::BinaryData bytes;
    std::vector<int32_t> layout;
    QT::ChunkMap chunks;
    QT::CaptionSampleMap captions;
    track.IsDescriptionSupported(index);
    track.IsExternalDataReadable(index);
    track.GetCodecName(index);
    track.GetPixelAspect(index, first, second);
    track.GetFieldInfo(index, count, detail);
    track.GetExtensionAtom(index, MakeFourCC("pasp"), bytes);
    track.GetDescriptionExtensionData(index, bytes);
    track.GetChannelLayout(index, layout, flag);
    track.GetChunkMap(index, index % 2, chunks);
    track.GetCaptionSampleMap(path, captions, index);
}

void AskTrack(const QT::IQTTrack& track)
{
    QT::SampleTable table;
    for (const bool inDecodeOrder : {false, true}) {
        track.GetSampleTable(true, inDecodeOrder, table);
        // Both orders must list their start times without a step back; equal neighbours pass.
        // Aborting makes the fuzzer keep the input as a crash.
        if (!std::ranges::is_sorted(table, {}, &QT::SampleEntry::startTime))
            std::abort();
    }
    track.GetSampleTableRange(1, 2, false, table);

    QT::MPEGFrameTable frames;
    track.GetMPEGFrameTable(frames);
    if (track.NeedsMPEGStructureCheck())
        track.PassesMPEGStructureCheck();

    uint64_t offset;
    uint32_t size;
    int64_t frame;
    float width, height;
    QT::TimecodeDescription timecode;
    std::u16string reel;
    track.GetFirstSampleLocation(offset, size);
    track.GetTimecodeDescription(timecode, reel);
    track.GetTimecodeStartFrame(frame);
    track.GetTrackDimensions(width, height);
    track.GetDisplayRect();
    track.GetMatrixKind();
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    // The picks in SeedMovie allow 6 * 4 * 3 * 2 * 2 = 288 combinations. 101 shares no factor with
    // 288, so its multiples still reach them all; with 100, the first pick could give even indexes
    // only.
    constexpr unsigned kMutationsPerSeed = 101;
    if (seed % kMutationsPerSeed != 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    // The copy stops at maxSize, so a longer movie is cut short, and the count of bytes copied is
    // the new input size.
    return SeedMovie(seed).copy(reinterpret_cast<char*>(data), maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path file = ProcessScratch() / "input.mov";
    const std::u16string path = file.u16string();
    WriteFile(file, std::span(data, size));
    QT::IQTMovieRef movie;
    // A refused file is a normal outcome, not a finding.
    if (QT::MakeParser()->OpenMovie(path, movie) < 0)
        return 0;

    for (uint32_t index = 0; index < movie->GetTrackCount(); ++index) {
        AskTrack(*movie->GetTrack(index));
        for (const uint32_t description : {0, 1})
            AskDescription(*movie->GetTrack(index), description, path);
    }

    QT::ReferenceList references;
    QT::MetadataValue value;
    QT::GetAllExternalReferences(movie, references);
    QT::ValidateExternalReferences(path, references);
    movie->GetMetadataValue("key", value);

    SvIVProjectionType projection;
    SvIVFrameLayout layout;
    uint32_t horizontal, vertical;
    FindImmersiveVideoMetadataInQTFile(path, projection, layout, horizontal, vertical);
    return 0;
}
