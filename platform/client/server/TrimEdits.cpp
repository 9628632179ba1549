#include "platform/client/server/TrimEdits.h"

#include "platform/client/server/MovieAtoms.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace LobrinServer {
namespace {

// Where the fields lie in the bodies of the header atoms, after version and flags; version 1
// widens the times to 64 bits.
constexpr size_t kScaleAt[2] = {12, 20};         // mvhd and mdhd
constexpr size_t kMovieDurationAt[2] = {16, 24}; // mvhd
constexpr size_t kTrackIdAt[2] = {12, 20};       // tkhd
constexpr size_t kTrackDurationAt[2] = {20, 28}; // tkhd
// From the layer on, through the alternate group, the volume, the matrix and the size: what says
// how the track plays, 52 bytes.
constexpr size_t kPresentationAt[2] = {32, 44}; // tkhd
constexpr size_t kPresentationSize = 52;
constexpr size_t kFlagsAt = 1;
constexpr size_t kFlagsSize = 3;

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

/// The muxer's track header body with the flags and the presentation of the whole 'tkhd' atom
/// `source`; nothing when either is short.
std::optional<std::string> Presented(std::string body, std::string_view source)
{
    const auto atoms = SplitAtoms(source);
    const std::string_view from =
        atoms && atoms->size() == 1 ? atoms->front().Body() : std::string_view();
    const auto presentationAt = [](std::string_view header) -> std::optional<size_t> {
        if (header.empty() || uint8_t(header[0]) > 1) {
            return std::nullopt;
        }
        const size_t at = kPresentationAt[uint8_t(header[0])];
        return header.size() >= at + kPresentationSize ? std::optional(at) : std::nullopt;
    };
    const std::optional<size_t> at = presentationAt(body);
    const std::optional<size_t> fromAt = presentationAt(from);
    if (!at || !fromAt) {
        return std::nullopt;
    }
    body.replace(kFlagsAt, kFlagsSize, from.substr(kFlagsAt, kFlagsSize));
    body.replace(*at, kPresentationSize, from.substr(*fromAt, kPresentationSize));
    return body;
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
    return WrapAtom(MakeFourCC("edts"), WrapAtom(MakeFourCC("elst"), list));
}

/// `atom` with the child that `path` leads to, through the children of each, put in place of
/// `replacement`; nothing when the path leads nowhere.
std::optional<std::string> ReplaceNested(const Atom& atom, std::span<const uint32_t> path,
                                         std::string_view replacement)
{
    const auto children = SplitAtoms(atom.Body());
    if (!children || path.empty()) {
        return std::nullopt;
    }
    std::string body;
    bool isReplaced = false;
    for (const Atom& child : *children) {
        if (child.type != path.front() || isReplaced) {
            body += child.whole;
            continue;
        }
        const std::optional<std::string> changed =
            path.size() == 1 ? std::optional<std::string>(replacement)
                             : ReplaceNested(child, path.subspan(1), replacement);
        if (!changed) {
            return std::nullopt;
        }
        body += *changed;
        isReplaced = true;
    }
    return isReplaced ? std::optional(WrapAtom(atom.type, body)) : std::nullopt;
}

bool IsMetadata(const Atom& atom)
{
    return atom.type == MakeFourCC("udta") || atom.type == MakeFourCC("meta");
}

constexpr uint32_t kDescriptionPath[] = {MakeFourCC("minf"), MakeFourCC("stbl"),
                                         MakeFourCC("stsd")};

/// The track with its edit and description, and its duration in the movie; nothing when it is
/// not as written.
std::optional<std::pair<std::string, uint64_t>> RewriteTrack(const Atom& track,
                                                             const std::vector<TrackHeader>& tracks,
                                                             const TrackHeader& otherTracks)
{
    const auto children = SplitAtoms(track.Body());
    const Atom* header = children ? FindAtom(*children, MakeFourCC("tkhd")) : nullptr;
    const Atom* media = children ? FindAtom(*children, MakeFourCC("mdia")) : nullptr;
    const auto mediaChildren = media ? SplitAtoms(media->Body()) : std::nullopt;
    const Atom* mediaHeader =
        mediaChildren ? FindAtom(*mediaChildren, MakeFourCC("mdhd")) : nullptr;
    const uint32_t mediaScale = mediaHeader ? ReadScale(mediaHeader->Body()).value_or(0) : 0;
    const std::optional<int> version =
        header ? VersionOf(header->Body(), kTrackIdAt, 4) : std::nullopt;
    if (mediaScale == 0 || !version) {
        return std::nullopt;
    }
    const uint64_t id = ReadBig(header->Body(), kTrackIdAt[*version], 4);
    const TrackHeader& wanted = id >= 1 && id <= tracks.size() ? tracks[id - 1] : otherTracks;
    TrackEdit edit = wanted.edit;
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
        if (child.type == MakeFourCC("edts") || (wanted.metadata && IsMetadata(child))) {
            continue;
        }
        if (&child == media && !wanted.sampleDescription.empty()) {
            const std::optional<std::string> described =
                ReplaceNested(child, kDescriptionPath, wanted.sampleDescription);
            if (!described) {
                return std::nullopt;
            }
            body += *described;
            continue;
        }
        if (&child != header) {
            body += child.whole;
            continue;
        }
        std::optional<std::string> headerBody(child.Body());
        if (!wanted.trackHeader.empty()) {
            headerBody = Presented(std::move(*headerBody), wanted.trackHeader);
        }
        if (!headerBody || !SetDuration(*headerBody, kTrackDurationAt, duration)) {
            return std::nullopt;
        }
        body += WrapAtom(child.type, *headerBody);
        body += MakeEditAtom(edit);
    }
    body += wanted.metadata.value_or("");
    return std::pair(WrapAtom(track.type, body), duration);
}

} // namespace

bool RewriteTracks(const std::string& path, uint32_t movieScale,
                   const std::vector<TrackHeader>& tracks, const TrackHeader& otherTracks,
                   std::string_view movieMetadata)
{
    const DescriptorCloser file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct stat status = {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return false;
    }
    const auto place = FindMovieAtom(file.descriptor, uint64_t(status.st_size));
    // It must end the file, as the muxer writes it, so that it may grow.
    const bool isLast = place && place->first + place->second == uint64_t(status.st_size);
    std::string movie(isLast ? place->second : 0, '\0');
    if (!isLast || !ReadFileAt(file.descriptor, movie, place->first)) {
        return false;
    }
    const auto children = MovieChildren(movie);
    const Atom* header = children ? FindAtom(*children, MakeFourCC("mvhd")) : nullptr;
    if (!header || ReadScale(header->Body()) != movieScale) {
        return false;
    }
    std::vector<std::string> rewritten;
    uint64_t longest = 0;
    for (const Atom& child : *children) {
        if (child.type == MakeFourCC("trak")) {
            auto track = RewriteTrack(child, tracks, otherTracks);
            if (!track) {
                return false;
            }
            rewritten.push_back(std::move(track->first));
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
        if (IsMetadata(child)) {
            continue;
        }
        body += &child == header                   ? WrapAtom(child.type, headerBody)
                : child.type == MakeFourCC("trak") ? rewritten[nextTrack++]
                                                   : std::string(child.whole);
    }
    body += movieMetadata;
    const std::string atom = WrapAtom(MakeFourCC("moov"), body);
    return pwrite(file.descriptor, atom.data(), atom.size(), off_t(place->first)) ==
               ssize_t(atom.size()) &&
           ftruncate(file.descriptor, off_t(place->first + atom.size())) == 0;
}

} // namespace LobrinServer
