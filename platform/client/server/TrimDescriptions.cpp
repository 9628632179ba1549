#include "platform/client/server/TrimDescriptions.h"

#include "platform/client/server/MovieAtoms.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LobrinServer {
namespace {

// The body of an 'stsd': version and flags, the number of entries, then the entries.
constexpr size_t kEntryCountAt = 4;
constexpr size_t kFirstEntryAt = 8;
// In a timecode description, from the start of its entry.
constexpr size_t kTimecodeFlagsAt = 20;
constexpr size_t kFramesPerSecondAt = 32;
constexpr size_t kTimecodeEntrySize = 34;
constexpr uint32_t kDropFrame = 0x1;
constexpr uint32_t kWrapsAt24Hours = 0x2;

struct SourceTrack
{
    uint32_t id = 0;
    uint32_t handler = 0;
    std::string description; ///< the whole 'stsd', when it holds one entry
};

/// The items of a metadata atom: a 'meta' is a full atom in an MP4 and a plain one in QuickTime,
/// and a 'udta' may end with a 32-bit zero.
std::optional<std::vector<Atom>> ItemsOf(const Atom& atom)
{
    constexpr size_t kWord = 4;
    const std::string_view body = atom.Body();
    std::optional<std::vector<Atom>> items = SplitAtoms(body);
    if (!items && body.size() >= kWord && atom.type == MakeFourCC("meta")) {
        items = SplitAtoms(body.substr(kWord));
    }
    if (!items && body.size() >= kWord && atom.type == MakeFourCC("udta") &&
        ReadBig(body, body.size() - kWord, kWord) == 0) {
        items = SplitAtoms(body.substr(0, body.size() - kWord));
    }
    return items;
}

/// The metadata atom as it holds in a copy of other samples at other places: without a chapter
/// list, which counts in the movie's times. A 'meta' that locates its items in the file, and an
/// atom whose items cannot be told apart, hold in no copy and are left out.
std::string AsCopied(const Atom& atom)
{
    const auto isOfType = [](uint32_t type) {
        return [type](const Atom& item) { return item.type == type; };
    };
    const std::optional<std::vector<Atom>> items = ItemsOf(atom);
    if (!items) {
        return {};
    }
    if (atom.type == MakeFourCC("meta")) {
        const bool isLocated =
            std::any_of(items->begin(), items->end(), isOfType(MakeFourCC("iloc")));
        return isLocated ? std::string() : std::string(atom.whole);
    }
    if (std::none_of(items->begin(), items->end(), isOfType(MakeFourCC("chpl")))) {
        return std::string(atom.whole);
    }
    std::string kept;
    for (const Atom& item : *items) {
        if (item.type != MakeFourCC("chpl")) {
            kept += item.whole;
        }
    }
    return kept.empty() ? std::string() : WrapAtom(atom.type, kept);
}

/// The metadata atoms among `atoms`, as they hold in a copy.
std::string MetadataOf(const std::vector<Atom>& atoms)
{
    std::string metadata;
    for (const Atom& child : atoms) {
        if (child.type == MakeFourCC("udta") || child.type == MakeFourCC("meta")) {
            metadata += AsCopied(child);
        }
    }
    return metadata;
}

/// The 'stsd' atom of a track, when it describes every sample with one entry, which is whole.
std::string SingleDescriptionOf(const Atom& track)
{
    const std::optional<QT::Bytes> description =
        QT::FindAtom(AsBytes(track.Body()), {MakeFourCC("mdia"), MakeFourCC("minf"),
                                             MakeFourCC("stbl"), MakeFourCC("stsd")});
    QT::ByteReader body(description.value_or(QT::Bytes()));
    body.Skip(kEntryCountAt);
    if (!description || body.U32() != 1 || !body.Ok()) {
        return {};
    }
    const std::string_view entries(reinterpret_cast<const char*>(body.Rest().data()),
                                   body.Rest().size());
    const auto entry = SplitAtoms(entries);
    return entry && entry->size() == 1
               ? WrapAtom(MakeFourCC("stsd"),
                          std::string_view(reinterpret_cast<const char*>(description->data()),
                                           description->size()))
               : std::string();
}

/// Where the one sample of 4 bytes of a timecode track lies in the file; nothing when the track
/// holds another number of samples, or of bytes.
std::optional<uint64_t> TimecodeSampleOffset(const Atom& track)
{
    const QT::Bytes table =
        QT::FindAtom(AsBytes(track.Body()),
                     {MakeFourCC("mdia"), MakeFourCC("minf"), MakeFourCC("stbl")})
            .value_or(QT::Bytes());
    // Version and flags, a size for every sample (or 0), the number of samples, their sizes.
    QT::ByteReader sizes = QT::OpenAtom(table, {MakeFourCC("stsz")});
    sizes.Skip(4);
    const uint32_t commonSize = sizes.U32();
    const uint32_t count = sizes.U32();
    const uint32_t size = commonSize != 0 ? commonSize : sizes.U32();
    if (!sizes.Ok() || count != 1 || size != 4) {
        return std::nullopt;
    }
    // Version and flags, the number of chunks, their offsets.
    const bool isWide = !QT::FindAtom(table, {MakeFourCC("stco")});
    QT::ByteReader offsets = QT::OpenAtom(table, {MakeFourCC(isWide ? "co64" : "stco")});
    offsets.Skip(8);
    const uint64_t offset = isWide ? offsets.U64() : offsets.U32();
    return offsets.Ok() ? std::optional(offset) : std::nullopt;
}

std::optional<int> ReadNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty()
               ? std::optional(value)
               : std::nullopt;
}

} // namespace

std::string MapReferences(std::string_view references, const std::map<uint32_t, uint32_t>& ids)
{
    constexpr size_t kIdSize = 4;
    const auto whole = SplitAtoms(references);
    const auto kinds = whole && whole->size() == 1 && whole->front().type == MakeFourCC("tref")
                           ? SplitAtoms(whole->front().Body())
                           : std::nullopt;
    std::string body;
    for (const Atom& kind : kinds.value_or(std::vector<Atom>())) {
        const std::string_view named = kind.Body();
        std::string kept;
        for (size_t at = 0; at + kIdSize <= named.size(); at += kIdSize) {
            const auto id = ids.find(uint32_t(ReadBig(named, at, kIdSize)));
            if (id != ids.end()) {
                AppendBig(kept, kIdSize, id->second);
            }
        }
        if (!kept.empty()) {
            body += WrapAtom(kind.type, kept);
        }
    }
    return body.empty() ? std::string() : WrapAtom(MakeFourCC("tref"), body);
}

SourceDescriptions ReadSourceDescriptions(const std::string& path)
{
    SourceDescriptions found;
    const std::optional<std::string> movie = ReadMovieAtom(path);
    const auto children = movie ? MovieChildren(*movie) : std::nullopt;
    if (!children) {
        return found;
    }
    std::vector<SourceTrack> tracks;
    for (const Atom& child : *children) {
        if (child.type != MakeFourCC("trak")) {
            continue;
        }
        const uint32_t id = TrackIdOf(child);
        tracks.push_back({id, HandlerOf(child), SingleDescriptionOf(child)});
        const std::vector<Atom> parts = SplitAtoms(child.Body()).value_or(std::vector<Atom>());
        if (const Atom* header = FindAtom(parts, MakeFourCC("tkhd"))) {
            found.headers.emplace(id, header->whole);
        }
        const Atom* media = FindAtom(parts, MakeFourCC("mdia"));
        const std::vector<Atom> mediaParts =
            media ? SplitAtoms(media->Body()).value_or(std::vector<Atom>()) : std::vector<Atom>();
        if (const Atom* handler = FindAtom(mediaParts, MakeFourCC("hdlr"))) {
            found.handlers.emplace(id, handler->whole);
        }
        if (const Atom* header = FindAtom(mediaParts, MakeFourCC("mdhd"))) {
            found.mediaHeaders.emplace(id, header->whole);
        }
        std::string kept;
        for (const uint32_t type : {MakeFourCC("tapt"), MakeFourCC("load")}) {
            if (const Atom* atom = FindAtom(parts, type)) {
                kept += atom->whole;
            }
        }
        if (!kept.empty()) {
            found.trackAtoms.emplace(id, std::move(kept));
        }
        if (const Atom* references = FindAtom(parts, MakeFourCC("tref"))) {
            found.references.emplace(id, references->whole);
        }
        found.trackMetadata.emplace(id, MetadataOf(parts));
    }
    found.movieMetadata = MetadataOf(*children);
    if (const Atom* header = FindAtom(*children, MakeFourCC("mvhd"))) {
        found.movieHeader = header->whole;
    }
    for (const SourceTrack& track : tracks) {
        if (!track.description.empty()) {
            found.byTrack.emplace(track.id, track.description);
        }
        if (track.handler == MakeFourCC("tmcd") && found.timecodeTrack == 0) {
            found.timecode = track.description;
            found.timecodeTrack = track.id;
        }
    }
    return found;
}

std::optional<uint32_t> TimecodeSampleOf(std::string_view description, std::string_view text)
{
    QT::ByteReader entry(AsBytes(description));
    entry.Skip(QT::kAtomHeaderSize + kFirstEntryAt);
    entry.Skip(4); // the entry's size
    const uint32_t format = entry.U32();
    entry.Skip(kTimecodeFlagsAt - 8);
    const uint32_t flags = entry.U32();
    entry.Skip(kFramesPerSecondAt - kTimecodeFlagsAt - 4);
    const int perSecond = entry.U8();
    entry.Skip(kTimecodeEntrySize - kFramesPerSecondAt - 1);
    if (!entry.Ok() || format != MakeFourCC("tmcd")) {
        return std::nullopt;
    }
    // HH:MM:SS:FF, where the last separator may be ';' or '.' for drop-frame counting.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || perSecond == 0) {
        return std::nullopt;
    }
    const std::optional<int> hours = ReadNumber(text.substr(0, 2));
    const std::optional<int> minutes = ReadNumber(text.substr(3, 2));
    const std::optional<int> seconds = ReadNumber(text.substr(6, 2));
    const std::optional<int> frames = ReadNumber(text.substr(9, 2));
    const bool isDrop = (flags & kDropFrame) != 0;
    if (!hours || !minutes || !seconds || !frames || *minutes > 59 || *seconds > 59 ||
        *frames >= perSecond || (isDrop && perSecond % 30 != 0)) {
        return std::nullopt;
    }
    // A range that starts past midnight of a timecode that wraps there starts on the next day.
    const int64_t dayHours = (flags & kWrapsAt24Hours) != 0 ? *hours % 24 : *hours;
    const int64_t totalMinutes = dayHours * 60 + *minutes;
    int64_t number = (totalMinutes * 60 + *seconds) * perSecond + *frames;
    if (isDrop) {
        // Two frame numbers (four at 60) are left out at each minute but every tenth.
        const int64_t dropped = perSecond / 15;
        number -= dropped * (totalMinutes - totalMinutes / 10);
    }
    return number >= 0 && number <= int64_t{UINT32_MAX} ? std::optional(uint32_t(number))
                                                        : std::nullopt;
}

std::string StateAlphaDepth(std::string description)
{
    // In a picture's description, from the start of its entry: the depth, the colour table's ID,
    // and where that is 0, the table (a seed, flags and the last entry's number, then entries of
    // four 16-bit values each).
    constexpr size_t kDepthAt = 82;
    constexpr size_t kColourTableAt = 86;
    constexpr size_t kColourTableHeader = 8;
    constexpr size_t kColourEntry = 8;
    constexpr uint16_t kAlphaDepth = 32;
    constexpr uint16_t kDeepAlphaDepth = 64;
    constexpr uint16_t kNoColourTable = 0xFFFF;
    const size_t entry = QT::kAtomHeaderSize + kFirstEntryAt;
    QT::ByteReader reader(AsBytes(description));
    const uint32_t atomSize = reader.U32();
    reader.Skip(entry - 4);
    const uint32_t entrySize = reader.U32();
    reader.Skip(kDepthAt - 4);
    const uint16_t depth = reader.U16();
    const uint16_t colourTable = reader.U16();
    // Grey states its palette by its depth; a table follows the fields of a colour palette whose
    // ID is 0, which a depth of 32 reads as atoms: the pictures that are copied so hold their
    // own palettes, and the table goes.
    const uint16_t colourDepth = depth & 0x1F;
    const bool isGrey = (depth & 0x20) != 0;
    size_t tableSize = 0;
    if (colourTable == 0 && !isGrey && colourDepth <= 8) {
        reader.Skip(kColourTableHeader - 2);
        tableSize = kColourTableHeader + (size_t(reader.U16()) + 1) * kColourEntry;
    }
    const auto put = [&](size_t at, uint64_t value, size_t bytes) {
        for (size_t byte = 0; byte < bytes; ++byte)
            description[at + byte] = char(value >> (8 * (bytes - 1 - byte)));
    };
    if (!reader.Ok() || depth == kAlphaDepth || depth == kDeepAlphaDepth ||
        atomSize != description.size() || entrySize < kColourTableAt + tableSize ||
        entry + entrySize > description.size()) {
        return description;
    }
    put(entry + kDepthAt, kAlphaDepth, 2);
    if (tableSize > 0) {
        description.erase(entry + kColourTableAt, tableSize);
        put(entry + kDepthAt + 2, kNoColourTable, 2);
        put(entry, entrySize - tableSize, 4);
        put(0, description.size(), 4);
    }
    return description;
}

bool WriteTimecodeSample(const std::string& path, uint32_t frameNumber)
{
    const std::optional<std::string> movie = ReadMovieAtom(path);
    const auto children = movie ? MovieChildren(*movie) : std::nullopt;
    if (!children) {
        return false;
    }
    std::optional<uint64_t> offset;
    for (const Atom& child : *children) {
        if (child.type != MakeFourCC("trak") || HandlerOf(child) != MakeFourCC("tmcd")) {
            continue;
        }
        if (offset) {
            return false;
        }
        offset = TimecodeSampleOffset(child);
        if (!offset) {
            return false;
        }
    }
    if (!offset) {
        return false;
    }
    std::string sample;
    AppendBig(sample, 4, frameNumber);
    const DescriptorCloser file{open(path.c_str(), O_WRONLY | O_CLOEXEC)};
    return file.descriptor >= 0 && pwrite(file.descriptor, sample.data(), sample.size(),
                                          off_t(*offset)) == ssize_t(sample.size());
}

} // namespace LobrinServer
