#include "platform/client/server/Fragments.h"

#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"

#include <bit>

#include <sys/stat.h>

namespace LobrinServer {
namespace {

/// More than any fragment's header holds: a larger one is no header of ours to read.
constexpr uint64_t kLargestFragmentHeader = uint64_t{64} << 20;
/// The samples of all tracks' runs that are read, beyond which a file is taken for damaged: some
/// 77 hours at 60 frames a second.
constexpr uint64_t kMostSamples = uint64_t{1} << 24;

// What the flags of a 'tfhd' say that it holds.
constexpr uint32_t kBaseDataOffset = 0x1;
constexpr uint32_t kDescriptionIndex = 0x2;
constexpr uint32_t kDefaultDuration = 0x8;
constexpr uint32_t kDefaultSize = 0x10;
constexpr uint32_t kBaseIsFragment = 0x20000;
// What the flags of a 'trun' say that it holds: for the run, then for each sample.
constexpr uint32_t kDataOffset = 0x1;
constexpr uint32_t kFirstSampleFlags = 0x4;
constexpr uint32_t kSampleDuration = 0x100;
constexpr uint32_t kSampleSize = 0x200;
constexpr uint32_t kSampleFlags = 0x400;
constexpr uint32_t kSampleCompositionOffset = 0x800;

/// What the movie's 'trex' gives the fragments of a track that do not say.
struct TrackDefaults
{
    uint32_t description = 1; ///< from 1
    uint32_t duration = 0;
    uint32_t size = 0;
};

std::optional<TrackDefaults> ReadTrackDefaults(const QT::MovieData& movie, uint32_t trackId)
{
    const std::optional<QT::Bytes> extends = QT::FindAtom(movie.atoms, {MakeFourCC("mvex")});
    QT::AtomWalker children(extends.value_or(QT::Bytes()));
    while (const std::optional<QT::Atom> child = children.Next()) {
        QT::ByteReader trex(child->body);
        trex.Flags();
        if (child->type != MakeFourCC("trex") || trex.U32() != trackId) {
            continue;
        }
        TrackDefaults defaults;
        defaults.description = trex.U32();
        defaults.duration = trex.U32();
        defaults.size = trex.U32();
        if (trex.Ok()) {
            return defaults;
        }
    }
    return std::nullopt;
}

/// Adds the samples of the track's runs in one fragment's header, whose atom begins at
/// `fragmentStart` in the file; false where it cannot be read.
bool ReadFragment(QT::Bytes fragment, uint64_t fragmentStart, uint32_t trackId,
                  const TrackDefaults& defaults, uint64_t& budget,
                  std::vector<FragmentSample>& samples)
{
    // A track's data begins where the one before it in the fragment ended, unless it says.
    uint64_t previousEnd = fragmentStart;
    QT::AtomWalker tracks(fragment);
    while (const std::optional<QT::Atom> track = tracks.Next()) {
        if (track->type != MakeFourCC("traf")) {
            continue;
        }
        QT::ByteReader header = QT::OpenAtom(track->body, {MakeFourCC("tfhd")});
        const uint32_t flags = header.Flags();
        const bool isOurs = header.U32() == trackId;
        uint64_t base = flags & kBaseIsFragment ? fragmentStart : previousEnd;
        if (flags & kBaseDataOffset) {
            base = header.U64();
        }
        const uint32_t description =
            flags & kDescriptionIndex ? header.U32() : defaults.description;
        const uint32_t duration = flags & kDefaultDuration ? header.U32() : defaults.duration;
        const uint32_t size = flags & kDefaultSize ? header.U32() : defaults.size;
        if (!header.Ok()) {
            return false;
        }
        uint64_t at = base;
        QT::AtomWalker runs(track->body);
        while (const std::optional<QT::Atom> run = runs.Next()) {
            if (run->type != MakeFourCC("trun")) {
                continue;
            }
            QT::ByteReader table(run->body);
            const uint32_t runFlags = table.Flags();
            const uint32_t count = table.U32();
            if (runFlags & kDataOffset) {
                at = base + uint64_t(int64_t{table.I32()});
            }
            if (runFlags & kFirstSampleFlags) {
                table.Skip(4);
            }
            // A count that the samples' own fields cannot fill is no run's.
            const uint64_t fieldsEach =
                4 * uint64_t(std::popcount(runFlags & (kSampleDuration | kSampleSize |
                                                       kSampleFlags | kSampleCompositionOffset)));
            if (!table.Ok() || count > budget || count * fieldsEach > table.Left()) {
                return false;
            }
            budget -= count;
            for (uint32_t sample = 0; sample < count; ++sample) {
                const uint32_t sampleDuration = runFlags & kSampleDuration ? table.U32() : duration;
                const uint32_t sampleSize = runFlags & kSampleSize ? table.U32() : size;
                table.Skip((runFlags & kSampleFlags ? 4 : 0) +
                           (runFlags & kSampleCompositionOffset ? 4 : 0));
                if (isOurs) {
                    samples.push_back({at, description - 1, sampleDuration});
                }
                at += sampleSize;
            }
            if (!table.Ok()) {
                return false;
            }
        }
        previousEnd = at;
    }
    return true;
}

} // namespace

std::optional<std::vector<FragmentSample>> ListFragmentSamples(const QT::MovieData& movie,
                                                               uint32_t trackId)
{
    const std::optional<TrackDefaults> defaults = ReadTrackDefaults(movie, trackId);
    const DescriptorCloser file{OpenMovieFile(movie.path.c_str())};
    struct stat status = {};
    if (!defaults || file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return std::nullopt;
    }
    const auto fileSize = uint64_t(status.st_size);
    uint64_t budget = kMostSamples;
    std::vector<FragmentSample> samples;
    std::string bytes;
    for (uint64_t at = 0; at < fileSize;) {
        bytes.assign(std::min<uint64_t>(QT::kLargeAtomHeaderSize, fileSize - at), '\0');
        if (!ReadFileAt(file.descriptor, bytes, at)) {
            return std::nullopt;
        }
        const std::optional<QT::AtomHeader> header =
            QT::ReadAtomHeader(AsBytes(bytes), fileSize - at);
        // A file cut short has the fragments that it holds whole.
        if (!header || header->isClipped) {
            break;
        }
        if (header->type == MakeFourCC("moof")) {
            if (header->bodySize > kLargestFragmentHeader) {
                return std::nullopt;
            }
            bytes.assign(header->bodySize, '\0');
            if (!ReadFileAt(file.descriptor, bytes, at + header->headerSize) ||
                !ReadFragment(AsBytes(bytes), at, trackId, *defaults, budget, samples)) {
                return std::nullopt;
            }
        }
        at += header->headerSize + header->bodySize;
    }
    return samples;
}

} // namespace LobrinServer
