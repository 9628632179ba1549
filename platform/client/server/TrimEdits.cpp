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
constexpr size_t kFlagsAt[2] = {1, 1};
constexpr size_t kFlagsSize = 3;
// From the preferred rate on, through the volume and the matrix: how the movie plays, 52 bytes.
// The times that follow (preview, poster, selection) count in the source's time scale.
constexpr size_t kMoviePresentationAt[2] = {20, 32}; // mvhd
constexpr size_t kMoviePresentationSize = 52;
// The language and the quality, after the media's times.
constexpr size_t kLanguageAt[2] = {20, 32}; // mdhd
constexpr size_t kLanguageSize = 4;
// In an 'hdlr': version and flags, the component's type, subtype, maker, flags and flags mask,
// then its name, which runs to the atom's end.
constexpr size_t kHandlerSubtypeAt = 8;
constexpr size_t kHandlerNameAt = 24;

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

/// The body of the whole atom `source`, when it is one atom; else empty.
std::string_view BodyOfWhole(std::string_view source)
{
    const auto atoms = SplitAtoms(source);
    return atoms && atoms->size() == 1 ? atoms->front().Body() : std::string_view();
}

/// `body`, a header atom's, with the `size` bytes at `at[version]` taken from the body of the
/// header atom `from`, where each has its own version; nothing when either is short.
std::optional<std::string> WithFields(std::string body, std::string_view from,
                                      const size_t (&at)[2], size_t size)
{
    const auto placed = [&](std::string_view header) -> std::optional<size_t> {
        if (header.empty() || uint8_t(header[0]) > 1) {
            return std::nullopt;
        }
        const size_t where = at[uint8_t(header[0])];
        return header.size() >= where + size ? std::optional(where) : std::nullopt;
    };
    const std::optional<size_t> where = placed(body);
    const std::optional<size_t> fromWhere = placed(from);
    if (!where || !fromWhere) {
        return std::nullopt;
    }
    body.replace(*where, size, from.substr(*fromWhere, size));
    return body;
}

/// The muxer's track header body with the flags and the presentation of the whole 'tkhd' atom
/// `source`; nothing when either is short.
std::optional<std::string> Presented(std::string body, std::string_view source)
{
    const std::string_view from = BodyOfWhole(source);
    std::optional<std::string> flagged = WithFields(std::move(body), from, kFlagsAt, kFlagsSize);
    return flagged ? WithFields(std::move(*flagged), from, kPresentationAt, kPresentationSize)
                   : std::nullopt;
}

/// The muxer's handler with the name of the whole 'hdlr' atom `source`, where both handle the same
/// kind of media; else as it was. Both ways of writing the name (counted, as QuickTime does, or
/// ended by a zero, as MP4 does) are copied as they are, and read as they were.
std::string Named(const Atom& handler, std::string_view source)
{
    const std::string_view from = BodyOfWhole(source);
    const std::string_view body = handler.Body();
    if (body.size() < kHandlerNameAt || from.size() < kHandlerNameAt ||
        ReadBig(body, kHandlerSubtypeAt, 4) != ReadBig(from, kHandlerSubtypeAt, 4)) {
        return std::string(handler.whole);
    }
    return WrapAtom(
        handler.type,
        std::string(body.substr(0, kHandlerNameAt)).append(from.substr(kHandlerNameAt)));
}

std::string MakeEditAtom(std::span<const TrackEdit> edits)
{
    struct Entry
    {
        int64_t duration;
        int64_t mediaTime;
    };
    std::vector<Entry> entries;
    for (const TrackEdit& edit : edits) {
        if (edit.gap > 0) {
            entries.push_back({edit.gap, -1});
        }
        entries.push_back({edit.duration, edit.mediaTime});
    }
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

/// The 'mdia' atom with the sample description, the language and the handler's name that the
/// track is to keep; nothing when it is not as written.
std::optional<std::string> RewriteMedia(const Atom& media, const TrackHeader& wanted)
{
    const std::optional<std::string> described =
        wanted.sampleDescription.empty()
            ? std::optional<std::string>(media.whole)
            : ReplaceNested(media, kDescriptionPath, wanted.sampleDescription);
    const auto atoms = described ? SplitAtoms(*described) : std::nullopt;
    const auto children =
        atoms && atoms->size() == 1 ? SplitAtoms(atoms->front().Body()) : std::nullopt;
    if (!children) {
        return std::nullopt;
    }
    std::string body;
    for (const Atom& child : *children) {
        if (child.type == MakeFourCC("hdlr") && !wanted.handler.empty()) {
            body += Named(child, wanted.handler);
        } else if (child.type == MakeFourCC("mdhd") && !wanted.mediaHeader.empty()) {
            const std::optional<std::string> header =
                WithFields(std::string(child.Body()), BodyOfWhole(wanted.mediaHeader), kLanguageAt,
                           kLanguageSize);
            if (!header) {
                return std::nullopt;
            }
            body += WrapAtom(child.type, *header);
        } else {
            body += child.whole;
        }
    }
    return WrapAtom(media.type, body);
}

/// The muxer's references (a whole 'tref', or empty), with those of the kinds that it did not write
/// from `wanted` (whole, or empty); empty for none.
std::string MergeReferences(std::string_view written, std::string_view wanted)
{
    const auto kindsOf = [](std::string_view whole) {
        const auto atoms = whole.empty() ? std::nullopt : SplitAtoms(whole);
        return atoms && atoms->size() == 1
                   ? SplitAtoms(atoms->front().Body()).value_or(std::vector<Atom>())
                   : std::vector<Atom>();
    };
    const std::vector<Atom> own = kindsOf(written);
    std::string body;
    for (const Atom& kind : own) {
        body += kind.whole;
    }
    for (const Atom& kind : kindsOf(wanted)) {
        if (!FindAtom(own, kind.type)) {
            body += kind.whole;
        }
    }
    return body.empty() ? std::string() : WrapAtom(MakeFourCC("tref"), body);
}

/// The track's 'load' with its preload moved from the source's times onto the copy's, whose
/// track lasts `duration` units of the copy's `movieScale`: what of it lies outside the track
/// is dropped, and a duration of -1, which preloads the whole track, stays.
std::string RebasePreload(const Atom& load, const TrackHeader& wanted, uint32_t movieScale,
                          uint64_t duration)
{
    // The preload's start and duration, in the movie's time scale, then its flags and hints.
    constexpr size_t kTimeAt = 0;
    constexpr size_t kDurationAt = 4;
    constexpr uint32_t kWholeTrack = 0xFFFFFFFF;
    std::string body(load.Body());
    if (body.size() < kDurationAt + 4 || wanted.sourceScale == 0 || movieScale == 0) {
        return std::string(load.whole);
    }
    const uint64_t longest = std::min<uint64_t>(duration, std::numeric_limits<int32_t>::max());
    const auto onCopy = [&](int64_t time) {
        const __int128 moved = (__int128{time} - wanted.sourceStart) * movieScale;
        return moved <= 0 ? uint64_t{0}
                          : uint64_t(std::min<__int128>(
                                (moved + wanted.sourceScale / 2) / wanted.sourceScale, longest));
    };
    const auto time = int64_t(int32_t(ReadBig(body, kTimeAt, 4)));
    const auto length = uint32_t(ReadBig(body, kDurationAt, 4));
    const uint64_t start = onCopy(time);
    WriteBig(body, kTimeAt, 4, start);
    if (length != kWholeTrack) {
        WriteBig(body, kDurationAt, 4, onCopy(time + int64_t(int32_t(length))) - start);
    }
    return WrapAtom(load.type, body);
}

/// The track with its edit and description, and its duration in the movie; nothing when it is
/// not as written.
std::optional<std::pair<std::string, uint64_t>> RewriteTrack(const Atom& track,
                                                             const std::vector<TrackHeader>& tracks,
                                                             const TrackHeader& otherTracks,
                                                             uint32_t movieScale)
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
    std::vector<TrackEdit> edits = {wanted.edit};
    edits.insert(edits.end(), wanted.laterEdits.begin(), wanted.laterEdits.end());
    uint64_t duration = 0;
    for (TrackEdit& edit : edits) {
        // Only an empty edit has a negative media time, and an edit of no length would be
        // dropped.
        if (edit.mediaTime < 0 || edit.duration <= 0 || edit.mediaScale == 0) {
            return std::nullopt;
        }
        if (edit.mediaScale != mediaScale) {
            edit.mediaTime = int64_t(__int128(edit.mediaTime) * mediaScale / edit.mediaScale);
        }
        duration += uint64_t(std::max<int64_t>(edit.gap, 0)) + uint64_t(edit.duration);
    }

    const Atom* written = FindAtom(*children, MakeFourCC("tref"));
    const std::string references = MergeReferences(
        written ? std::string_view(written->whole) : std::string_view(), wanted.references);
    const std::vector<Atom> added = SplitAtoms(wanted.trackAtoms).value_or(std::vector<Atom>());
    // In the order that a track's atoms have: the apertures before the edits, the references
    // after them, then the preload.
    std::string apertures;
    std::string afterEdits = references;
    for (const Atom& atom : added) {
        if (atom.type == MakeFourCC("tapt")) {
            apertures += atom.whole;
        } else {
            afterEdits += atom.type == MakeFourCC("load")
                              ? RebasePreload(atom, wanted, movieScale, duration)
                              : std::string(atom.whole);
        }
    }
    std::string body;
    for (const Atom& child : *children) {
        if (child.type == MakeFourCC("edts") || child.type == MakeFourCC("tref") ||
            (wanted.metadata && IsMetadata(child)) || FindAtom(added, child.type)) {
            continue;
        }
        if (&child == media) {
            const std::optional<std::string> described = RewriteMedia(child, wanted);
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
        body += apertures;
        body += MakeEditAtom(edits);
        body += afterEdits;
    }
    body += wanted.metadata.value_or("");
    return std::pair(WrapAtom(track.type, body), duration);
}

} // namespace

std::optional<uint32_t> ReadHeaderScale(std::string_view header)
{
    const auto atoms = SplitAtoms(header);
    return atoms && atoms->size() == 1 ? ReadScale(atoms->front().Body()) : std::nullopt;
}

bool RewriteTracks(const std::string& path, uint32_t movieScale,
                   const std::vector<TrackHeader>& tracks, const TrackHeader& otherTracks,
                   const MovieHeader& movie)
{
    const DescriptorCloser file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
    struct stat status = {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return false;
    }
    const auto place = FindMovieAtom(file.descriptor, uint64_t(status.st_size));
    // It must end the file, as the muxer writes it, so that it may grow.
    const bool isLast = place && place->first + place->second == uint64_t(status.st_size);
    std::string written(isLast ? place->second : 0, '\0');
    if (!isLast || !ReadFileAt(file.descriptor, written, place->first)) {
        return false;
    }
    const auto children = MovieChildren(written);
    const Atom* header = children ? FindAtom(*children, MakeFourCC("mvhd")) : nullptr;
    if (!header || ReadScale(header->Body()) != movieScale) {
        return false;
    }
    std::vector<std::string> rewritten;
    uint64_t longest = 0;
    for (const Atom& child : *children) {
        if (child.type == MakeFourCC("trak")) {
            auto track = RewriteTrack(child, tracks, otherTracks, movieScale);
            if (!track) {
                return false;
            }
            rewritten.push_back(std::move(track->first));
            longest = std::max(longest, track->second);
        }
    }
    std::optional<std::string> headerBody(header->Body());
    if (!movie.header.empty()) {
        headerBody = WithFields(std::move(*headerBody), BodyOfWhole(movie.header),
                                kMoviePresentationAt, kMoviePresentationSize);
    }
    if (!headerBody || !SetDuration(*headerBody, kMovieDurationAt, longest)) {
        return false;
    }
    std::string body;
    size_t nextTrack = 0;
    for (const Atom& child : *children) {
        if (IsMetadata(child)) {
            continue;
        }
        body += &child == header                   ? WrapAtom(child.type, *headerBody)
                : child.type == MakeFourCC("trak") ? rewritten[nextTrack++]
                                                   : std::string(child.whole);
    }
    body += movie.metadata;
    const std::string atom = WrapAtom(MakeFourCC("moov"), body);
    return pwrite(file.descriptor, atom.data(), atom.size(), off_t(place->first)) ==
               ssize_t(atom.size()) &&
           ftruncate(file.descriptor, off_t(place->first + atom.size())) == 0;
}

} // namespace LobrinServer
