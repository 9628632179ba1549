#include "platform/client/server/TrimEdits.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace LobrinServer {
namespace {

constexpr uint32_t FourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr size_t kShortHeader = 8;
constexpr size_t kLongHeader = 16;

// Where the fields lie in the bodies of the header atoms, after version and flags; version 1
// widens the times to 64 bits.
constexpr size_t kScaleAt[2] = {12, 20};         // mvhd and mdhd
constexpr size_t kMovieDurationAt[2] = {16, 24}; // mvhd
constexpr size_t kTrackIdAt[2] = {12, 20};       // tkhd
constexpr size_t kTrackDurationAt[2] = {20, 28}; // tkhd

uint64_t ReadBig(std::string_view bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value = value << 8 | uint8_t(bytes[at + index]);
    }
    return value;
}

void WriteBig(std::string& bytes, size_t at, size_t width, uint64_t value)
{
    for (size_t index = width; index-- > 0; value >>= 8) {
        bytes[at + index] = char(value & 0xFF);
    }
}

void AppendBig(std::string& bytes, size_t width, uint64_t value)
{
    bytes.resize(bytes.size() + width);
    WriteBig(bytes, bytes.size() - width, width, value);
}

struct Atom
{
    uint32_t type = 0;
    size_t headerSize = 0;
    std::string_view whole;

    std::string_view Body() const { return whole.substr(headerSize); }
};

std::optional<std::vector<Atom>> Split(std::string_view body)
{
    std::vector<Atom> atoms;
    for (size_t at = 0; at < body.size();) {
        const size_t left = body.size() - at;
        if (left < kShortHeader) {
            return std::nullopt;
        }
        uint64_t size = ReadBig(body, at, 4);
        size_t header = kShortHeader;
        if (size == 1) {
            if (left < kLongHeader) {
                return std::nullopt;
            }
            size = ReadBig(body, at + kShortHeader, 8);
            header = kLongHeader;
        } else if (size == 0) {
            size = left;
        }
        if (size < header || size > left) {
            return std::nullopt;
        }
        atoms.push_back({uint32_t(ReadBig(body, at + 4, 4)), header, body.substr(at, size)});
        at += size;
    }
    return atoms;
}

const Atom* Find(const std::vector<Atom>& atoms, uint32_t type)
{
    const auto found = std::find_if(atoms.begin(), atoms.end(),
                                    [&](const Atom& atom) { return atom.type == type; });
    return found == atoms.end() ? nullptr : &*found;
}

std::string Wrap(uint32_t type, std::string_view body)
{
    std::string atom;
    if (body.size() + kShortHeader <= std::numeric_limits<uint32_t>::max()) {
        AppendBig(atom, 4, body.size() + kShortHeader);
        AppendBig(atom, 4, type);
    } else {
        AppendBig(atom, 4, 1);
        AppendBig(atom, 4, type);
        AppendBig(atom, 8, body.size() + kLongHeader);
    }
    atom += body;
    return atom;
}

/// The version (0 or 1) of a full atom whose body holds at least the fields up to `end[version]`
/// plus `width[version]` bytes; nothing for another.
std::optional<int> VersionOf(std::string_view body, const size_t (&at)[2], size_t width0)
{
    if (body.empty() || uint8_t(body[0]) > 1) {
        return std::nullopt;
    }
    const int version = body[0];
    const size_t width = version == 1 ? 8 : width0;
    return body.size() >= at[version] + width ? std::optional(version) : std::nullopt;
}

/// Writes a duration into a header atom's body; false when version 0 cannot hold it.
bool SetDuration(std::string& body, const size_t (&at)[2], uint64_t duration)
{
    const std::optional<int> version = VersionOf(body, at, 4);
    if (!version || (*version == 0 && duration > std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    WriteBig(body, at[*version], *version == 1 ? 8 : 4, duration);
    return true;
}

std::optional<uint32_t> ReadScale(std::string_view body)
{
    const std::optional<int> version = VersionOf(body, kScaleAt, 4);
    if (!version) {
        return std::nullopt;
    }
    const auto scale = uint32_t(ReadBig(body, kScaleAt[*version], 4));
    return scale ? std::optional(scale) : std::nullopt;
}

std::string MakeEditAtom(const TrackEdit& edit)
{
    struct Entry
    {
        int64_t duration;
        int64_t mediaTime;
    };
    std::vector<Entry> entries;
    if (edit.gap > 0) {
        entries.push_back({edit.gap, -1});
    }
    entries.push_back({edit.duration, edit.mediaTime});
    const bool isShort = std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.duration <= std::numeric_limits<uint32_t>::max() &&
               entry.mediaTime <= std::numeric_limits<int32_t>::max();
    });
    const size_t width = isShort ? 4 : 8;
    std::string list;
    AppendBig(list, 4, isShort ? 0 : uint64_t{1} << 24);
    AppendBig(list, 4, entries.size());
    for (const Entry& entry : entries) {
        AppendBig(list, width, uint64_t(entry.duration));
        AppendBig(list, width, uint64_t(entry.mediaTime));
        AppendBig(list, 4, 0x00010000); // normal speed
    }
    return Wrap(FourCC("edts"), Wrap(FourCC("elst"), list));
}

/// The track with its edit, and its duration in the movie; nothing when it is not as written.
std::optional<std::pair<std::string, uint64_t>>
RewriteTrack(const Atom& track, const std::vector<TrackEdit>& edits, const TrackEdit& otherTracks)
{
    const auto children = Split(track.Body());
    const Atom* header = children ? Find(*children, FourCC("tkhd")) : nullptr;
    const Atom* media = children ? Find(*children, FourCC("mdia")) : nullptr;
    const auto mediaChildren = media ? Split(media->Body()) : std::nullopt;
    const Atom* mediaHeader = mediaChildren ? Find(*mediaChildren, FourCC("mdhd")) : nullptr;
    const uint32_t mediaScale = mediaHeader ? ReadScale(mediaHeader->Body()).value_or(0) : 0;
    const std::optional<int> version =
        header ? VersionOf(header->Body(), kTrackIdAt, 4) : std::nullopt;
    if (mediaScale == 0 || !version) {
        return std::nullopt;
    }
    const uint64_t id = ReadBig(header->Body(), kTrackIdAt[*version], 4);
    TrackEdit edit = id >= 1 && id <= edits.size() ? edits[id - 1] : otherTracks;
    // Only an empty edit has a negative media time, and an edit of no length would be dropped.
    if (edit.mediaTime < 0 || edit.duration <= 0 || edit.mediaScale == 0) {
        return std::nullopt;
    }
    if (edit.mediaScale != mediaScale) {
        edit.mediaTime = int64_t(__int128(edit.mediaTime) * mediaScale / edit.mediaScale);
    }
    const uint64_t duration = uint64_t(std::max<int64_t>(edit.gap, 0)) + uint64_t(edit.duration);

    std::string body;
    for (const Atom& child : *children) {
        if (child.type == FourCC("edts")) {
            continue;
        }
        if (&child != header) {
            body += child.whole;
            continue;
        }
        std::string headerBody(child.Body());
        if (!SetDuration(headerBody, kTrackDurationAt, duration)) {
            return std::nullopt;
        }
        body += Wrap(child.type, headerBody);
        body += MakeEditAtom(edit);
    }
    return std::pair(Wrap(track.type, body), duration);
}

struct FileCloser
{
    int descriptor;
    ~FileCloser() { close(descriptor); }
};

bool ReadAt(int descriptor, std::string& bytes, uint64_t offset)
{
    return pread(descriptor, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
}

/// Where the movie atom begins and how long it is; it must end the file.
std::optional<std::pair<uint64_t, uint64_t>> FindMovieAtom(int descriptor, uint64_t fileSize)
{
    std::string header(kLongHeader, '\0');
    for (uint64_t at = 0; fileSize - at >= kShortHeader;) {
        header.resize(std::min<uint64_t>(kLongHeader, fileSize - at));
        if (!ReadAt(descriptor, header, at)) {
            return std::nullopt;
        }
        uint64_t size = ReadBig(header, 0, 4);
        if (size == 1) {
            size = header.size() == kLongHeader ? ReadBig(header, kShortHeader, 8) : 0;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < kShortHeader || size > fileSize - at) {
            return std::nullopt;
        }
        if (ReadBig(header, 4, 4) == FourCC("moov")) {
            return at + size == fileSize ? std::optional(std::pair(at, size)) : std::nullopt;
        }
        at += size;
    }
    return std::nullopt;
}

} // namespace

bool ReplaceEdits(const std::string& path, uint32_t movieScale, const std::vector<TrackEdit>& edits,
                  const TrackEdit& otherTracks)
{
    const FileCloser file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct stat status = {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return false;
    }
    const auto place = FindMovieAtom(file.descriptor, uint64_t(status.st_size));
    std::string movie(place ? place->second : 0, '\0');
    if (!place || !ReadAt(file.descriptor, movie, place->first)) {
        return false;
    }
    const auto atoms = Split(movie);
    const auto children = atoms && atoms->size() == 1 ? Split(atoms->front().Body()) : std::nullopt;
    const Atom* header = children ? Find(*children, FourCC("mvhd")) : nullptr;
    if (!header || ReadScale(header->Body()) != movieScale) {
        return false;
    }
    std::vector<std::string> tracks;
    uint64_t longest = 0;
    for (const Atom& child : *children) {
        if (child.type == FourCC("trak")) {
            auto track = RewriteTrack(child, edits, otherTracks);
            if (!track) {
                return false;
            }
            tracks.push_back(std::move(track->first));
            longest = std::max(longest, track->second);
        }
    }
    std::string headerBody(header->Body());
    if (!SetDuration(headerBody, kMovieDurationAt, longest)) {
        return false;
    }
    std::string body;
    size_t nextTrack = 0;
    for (const Atom& child : *children) {
        body += &child == header               ? Wrap(child.type, headerBody)
                : child.type == FourCC("trak") ? tracks[nextTrack++]
                                               : std::string(child.whole);
    }
    const std::string rewritten = Wrap(FourCC("moov"), body);
    return pwrite(file.descriptor, rewritten.data(), rewritten.size(), off_t(place->first)) ==
               ssize_t(rewritten.size()) &&
           ftruncate(file.descriptor, off_t(place->first + rewritten.size())) == 0;
}

} // namespace LobrinServer
