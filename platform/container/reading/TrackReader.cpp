// Reads the atoms of one track.
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

constexpr uint32_t kTrackEnabledFlag = 1;

const Description kNoDescription;
const DataReference kSelfReference;

void ReadTrackHeader(ByteReader body, TrackData& track)
{
    track.isEnabled = ByteReader(body).Flags() & kTrackEnabledFlag;
    const uint8_t version = body.Version();
    body.Time(version); // creation time
    body.Time(version); // modification time
    body.Skip(8);       // track ID, reserved
    track.headerDuration = body.Time(version);
    body.Skip(16); // reserved, layer, alternate group, volume
    track.matrix = ReadMatrix(body);
    track.headerWidth = body.U32();
    track.headerHeight = body.U32();
}

void ReadEdits(ByteReader edts, TrackData& track)
{
    ByteReader body = OpenAtom(edts.Rest(), {MakeFourCC("elst")});
    const uint8_t version = body.Version();
    track.edits.resize(body.Count(version == 1 ? 20 : 12));
    for (Edit& edit : track.edits) {
        edit.duration = body.Time(version);
        edit.mediaTime = version == 1 ? static_cast<int64_t>(body.U64()) : body.I32();
        edit.rate = body.I32();
    }

    // Neither an edit without length nor a gap at the end changes what is shown. A list of
    // nothing but edits without length shows nothing at all, as readers of edits (ffmpeg's)
    // show it, never the whole media as a track without edits would: it stays one empty gap.
    const bool showsNothing =
        !track.edits.empty() &&
        std::ranges::all_of(track.edits, [](const Edit& edit) { return edit.duration == 0; });
    std::erase_if(track.edits, [](const Edit& edit) { return edit.duration == 0; });
    if (showsNothing)
        track.edits = {Edit{.duration = 0, .mediaTime = -1}};
    while (track.edits.size() > 1 && track.edits.back().mediaTime < 0) {
        track.edits.pop_back();
        track.endsInGap = true;
    }
}

void ReadMediaHeader(ByteReader body, TrackData& track)
{
    const uint8_t version = body.Version();
    body.Time(version); // creation time
    body.Time(version); // modification time
    track.timeScale = body.U32();
    const uint64_t duration = body.Time(version);
    // All ones states no length.
    const bool isStated = version == 1 ? duration != UINT64_MAX : duration != UINT32_MAX;
    track.mediaHeaderDuration = isStated ? duration : 0;
}

void ReadHandler(ByteReader body, TrackData& track)
{
    body.Skip(8); // version, component type
    track.mediaType = body.U32();
}

constexpr AtomReader<TrackData> kMediaReaders[] = {
    {MakeFourCC("mdhd"), ReadMediaHeader},
    {MakeFourCC("hdlr"), ReadHandler},
};

constexpr AtomReader<TrackData> kTrackReaders[] = {
    {MakeFourCC("tkhd"), ReadTrackHeader},
    {MakeFourCC("edts"), ReadEdits},
    {MakeFourCC("mdia"),
     [](ByteReader body, TrackData& track) { ReadChildren(body.Rest(), kMediaReaders, track); }},
};

} // namespace

const Description& TrackData::DescriptionAt(uint32_t index) const
{
    return index < descriptions.size() ? descriptions[index] : kNoDescription;
}

const DataReference& TrackData::ReferenceOf(const Description& description) const
{
    const size_t number = description.dataReference;
    return number >= 1 && number <= references.size() ? references[number - 1] : kSelfReference;
}

Matrix ReadMatrix(ByteReader& reader)
{
    Matrix matrix;
    matrix.a = reader.I32();
    matrix.b = reader.I32();
    reader.Skip(4); // perspective
    matrix.c = reader.I32();
    matrix.d = reader.I32();
    reader.Skip(16); // perspective, translation

    // Some writers leave the matrix empty and mean no change.
    return (matrix.a | matrix.b | matrix.c | matrix.d) ? matrix : Matrix();
}

TrackData ReadTrack(Bytes trak, const std::filesystem::path& folder)
{
    TrackData track{.atoms = trak};
    ReadChildren(trak, kTrackReaders, track);

    const Bytes minf = OpenAtom(trak, {MakeFourCC("mdia"), MakeFourCC("minf")}).Rest();
    if (const auto dref = FindAtom(minf, {MakeFourCC("dinf"), MakeFourCC("dref")}))
        track.references = ReadDataReferences(*dref, folder);
    if (const auto stbl = FindAtom(minf, {MakeFourCC("stbl")})) {
        track.tables = ReadSampleTables(*stbl);
        AtomWalker walker(*stbl);
        while (const auto atom = walker.Next()) {
            ByteReader group(atom->body);
            group.Skip(4); // version, flags
            track.declaresRoll |=
                atom->type == MakeFourCC("sgpd") && group.U32() == MakeFourCC("roll");
        }
        if (const auto stsd = FindAtom(*stbl, {MakeFourCC("stsd")}))
            track.descriptions = ReadDescriptions(*stsd, track.mediaType);
    }
    // Rates above 65535 do not fit the older descriptions.
    for (Description& description : track.descriptions) {
        if (description.sound.sampleRate == 0 ||
            description.sound.sampleRate == (track.timeScale & UINT16_MAX))
            description.sound.sampleRate = track.timeScale;
    }
    return track;
}

} // namespace QT
