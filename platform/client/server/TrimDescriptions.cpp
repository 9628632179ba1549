#include "platform/client/server/TrimDescriptions.h"

#include "platform/client/server/MovieAtoms.h"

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
    uint32_t timecodeTrack = 0;
};

/// The 'stsd' atom of a track, when it describes every sample with one entry.
std::string SingleDescriptionOf(const Atom& track)
{
    const auto table = SampleTableOf(track);
    const Atom* description = table ? FindAtom(*table, FourCC("stsd")) : nullptr;
    if (!description || description->Body().size() < kFirstEntryAt ||
        ReadBig(description->Body(), kEntryCountAt, 4) != 1) {
        return {};
    }
    const auto entries = SplitAtoms(description->Body().substr(kFirstEntryAt));
    return entries && entries->size() == 1 ? std::string(description->whole) : std::string();
}

/// The first track that the track's 'tref' names as its timecode; 0 for none.
uint32_t TimecodeTrackOf(const Atom& track)
{
    const auto children = SplitAtoms(track.Body());
    const auto references = children ? ChildrenOf(*children, FourCC("tref")) : std::nullopt;
    const Atom* timecode = references ? FindAtom(*references, FourCC("tmcd")) : nullptr;
    return timecode && timecode->Body().size() >= 4 ? uint32_t(ReadBig(timecode->Body(), 0, 4)) : 0;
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

SourceDescriptions ReadSourceDescriptions(const std::string& path, uint32_t videoTrack)
{
    SourceDescriptions found;
    const std::optional<std::string> movie = ReadMovieAtom(path);
    const auto children = movie ? MovieChildren(*movie) : std::nullopt;
    if (!children) {
        return found;
    }
    std::vector<SourceTrack> tracks;
    for (const Atom& child : *children) {
        if (child.type == FourCC("trak")) {
            tracks.push_back({TrackIdOf(child), HandlerOf(child), SingleDescriptionOf(child),
                              TimecodeTrackOf(child)});
        }
    }
    uint32_t timecodeTrack = 0;
    for (const SourceTrack& track : tracks) {
        if (!track.description.empty()) {
            found.byTrack.emplace(track.id, track.description);
        }
        if (track.id == videoTrack) {
            timecodeTrack = track.timecodeTrack;
        }
    }
    for (const SourceTrack& track : tracks) {
        if (track.handler == FourCC("tmcd") &&
            (track.id == timecodeTrack || (timecodeTrack == 0 && found.timecode.empty()))) {
            found.timecode = track.description;
        }
    }
    return found;
}

std::optional<uint32_t> TimecodeSampleOf(std::string_view description, std::string_view text)
{
    if (description.size() < kShortAtomHeader + kFirstEntryAt + kTimecodeEntrySize ||
        ReadBig(description, kShortAtomHeader + kFirstEntryAt + 4, 4) != FourCC("tmcd")) {
        return std::nullopt;
    }
    const std::string_view entry = description.substr(kShortAtomHeader + kFirstEntryAt);
    const auto flags = uint32_t(ReadBig(entry, kTimecodeFlagsAt, 4));
    const auto perSecond = int(uint8_t(entry[kFramesPerSecondAt]));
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
        *frames >= perSecond || (isDrop && perSecond % 30 != 0) ||
        ((flags & kWrapsAt24Hours) != 0 && *hours > 23)) {
        return std::nullopt;
    }
    const int64_t totalMinutes = int64_t{*hours} * 60 + *minutes;
    int64_t number = (totalMinutes * 60 + *seconds) * perSecond + *frames;
    if (isDrop) {
        // Two frame numbers (four at 60) are left out at each minute but every tenth.
        const int64_t dropped = perSecond / 15;
        number -= dropped * (totalMinutes - totalMinutes / 10);
    }
    return number >= 0 && number <= int64_t{UINT32_MAX} ? std::optional(uint32_t(number))
                                                        : std::nullopt;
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
        if (child.type != FourCC("trak") || HandlerOf(child) != FourCC("tmcd")) {
            continue;
        }
        const auto table = SampleTableOf(child);
        const Atom* sizes = table ? FindAtom(*table, FourCC("stsz")) : nullptr;
        const Atom* shortOffsets = table ? FindAtom(*table, FourCC("stco")) : nullptr;
        const Atom* longOffsets = table ? FindAtom(*table, FourCC("co64")) : nullptr;
        // Version and flags, a size for every sample (or 0), the number of samples, their sizes.
        const bool isOneWord = sizes && sizes->Body().size() >= 12 &&
                               ReadBig(sizes->Body(), 8, 4) == 1 &&
                               (ReadBig(sizes->Body(), 4, 4) == 4 ||
                                (sizes->Body().size() >= 16 && ReadBig(sizes->Body(), 12, 4) == 4));
        if (offset || !isOneWord) {
            return false;
        }
        if (shortOffsets && shortOffsets->Body().size() >= 12) {
            offset = ReadBig(shortOffsets->Body(), 8, 4);
        } else if (longOffsets && longOffsets->Body().size() >= 16) {
            offset = ReadBig(longOffsets->Body(), 8, 8);
        } else {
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
