// Reads the sample descriptions of a track. Sound has a file of its own.
#include "platform/container/atoms/StoredText.h"
#include "platform/container/reading/Readers.h"

namespace QT {
namespace {

// Turns a sample description table into one Description per entry. ReadDescriptions walks the
// entries, and ReadDescription takes the fields that they all share, then lets the parser for the
// media type go on with the same reader. Each parser must therefore consume exactly its fixed
// fields, since what remains is kept as the extensions.
constexpr size_t kSmallestDescription = 16;
constexpr size_t kCompressorNameField = 32;
constexpr uint32_t kDropFrameFlag = 1;

void SkipColourTable(ByteReader& reader)
{
    constexpr size_t kColourSize = 8;
    reader.Skip(6); // seed, flags
    const size_t lastIndex = reader.U16();
    // The table stores its last index, so 255 means 256 colours, or 2048 bytes. The cap lets a
    // table that is cut short use up the rest of the entry.
    reader.Skip(std::min((lastIndex + 1) * kColourSize, reader.Left()));
}

void ReadVideoFields(ByteReader& reader, VideoFields& video)
{
    reader.Skip(8); // version, revision, vendor
    video.temporalQuality = reader.U32();
    video.spatialQuality = reader.U32();
    video.width = reader.U16();
    video.height = reader.U16();
    reader.Skip(14); // resolution, data size, frames in a sample
    video.compressorName = DecodeStoredText(reader.PascalText(kCompressorNameField));
    video.depth = reader.I16();
    const bool hasOwnColourTable = reader.I16() == 0;
    // Only depths 1 to 8 bring a table in the entry. At depth 24 the bytes that follow are already
    // extensions, even if the ID is 0.
    if (hasOwnColourTable && video.depth > 0 && video.depth <= 8)
        SkipColourTable(reader);
}

void ReadTimecodeFields(ByteReader& reader, TimecodeDescription& timecode)
{
    reader.Skip(4); // reserved
    timecode.dropFrame = reader.U32() & kDropFrameFlag;
    timecode.timeScale = reader.U32();
    timecode.frameDuration = reader.U32();
    timecode.frames = reader.U8();
    reader.Skip(std::min<size_t>(1, reader.Left())); // padding, which some writers leave out
}

Description ReadDescription(const Atom& entry, uint8_t tableVersion, uint32_t mediaType)
{
    Description description{.format = entry.type};
    ByteReader reader(entry.body);
    reader.Skip(6); // reserved
    description.dataReference = reader.U16();
    if (mediaType == MakeFourCC("vide"))
        ReadVideoFields(reader, description.video);
    else if (mediaType == MakeFourCC("soun"))
        ReadSoundFields(reader, tableVersion, description);
    else if (mediaType == MakeFourCC("tmcd"))
        ReadTimecodeFields(reader, description.timecode);
    description.extensions = reader.Rest();
    description.isComplete = reader.Ok();
    return description;
}

} // namespace

std::vector<Description> ReadDescriptions(Bytes stsd, uint32_t mediaType)
{
    ByteReader reader(stsd);
    const uint8_t version = reader.Version();
    const uint32_t count = reader.Count(kSmallestDescription);

    std::vector<Description> descriptions;
    AtomWalker walker(reader.Rest());
    // The walk ends at the stated count or at the last readable entry, whichever comes first.
    for (auto entry = walker.Next(); entry && descriptions.size() < count; entry = walker.Next())
        descriptions.push_back(ReadDescription(*entry, version, mediaType));
    return descriptions;
}

} // namespace QT
