// Makes a trim: tries the ways of writing the copy in turn, into a file that is named only once
// it is written whole.
#include "platform/client/server/TrimMovie.h"

#include "platform/client/Trim.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieWrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace LobrinServer {
namespace {

/// The copies tried in turn where one at the pictures' own times reads at another rate: one
/// re-timed onto the frames, where the pictures also jitter about them; and, where the range's
/// pictures are held for several frames, as after a slow start, those that hold pictures after
/// it: a few of a frame each, among the samples that a reader finds the rate from, state it. Each
/// try writes the copy again.
constexpr CopyWay kFurtherCopies[] = {
    {.retimes = true}, {.laterPictures = 2}, {.laterPictures = 6}};

/// The copies tried where no other shows the range, each without composition offsets: as the
/// first and further copies are written.
constexpr CopyWay kCopiesWithoutOffsets[] = {{.dropsOffsets = true},
                                             {.retimes = true, .dropsOffsets = true},
                                             {.laterPictures = 2, .dropsOffsets = true},
                                             {.laterPictures = 6, .dropsOffsets = true}};

/// Writes the movie into `temporary`, which the caller makes and removes. `isSoundRefused` is set
/// where some way of writing it was refused for the sound beside the pictures, `cutFrames` where
/// one was refused for the frames that players cut from its end, `isReadOtherwise` where one was
/// written and then read at another rate or count of frames than the range's.
int WriteTrimmed(uint32_t startFrame, uint32_t frameCount, FrameRate rate,
                 const std::string& source, const std::string& temporary, std::string& refusedTrack,
                 bool& isSoundRefused, int64_t& cutFrames, bool& isReadOtherwise)
{
    // A lenient reader may take a damaged compressed header for a movie, but the copy would then
    // keep nothing of what it says: no copy is made of something else.
    bool isHeaderDamaged = false;
    ReadMovieAtom(source, isHeaderDamaged);
    if (isHeaderDamaged) {
        return TrimExit::kBadHeader;
    }
    // Where no copy of one edit shows the range, as where it crosses the seam between two of the
    // source's edits, the copy follows the source's edits; that of one edit stays where it holds.
    // A copy at its pictures' own times that reads only near the host's rate, as a few frames
    // of pictures that jitter by a unit do, is written again at the rate's frames, which state
    // it exactly; where that copy is no better, the first is written again.
    std::optional<RangeDescription> description;
    bool isDrained = true;
    bool isShownLonger = false;
    const auto write = [&](CopyWay way) {
        const int written =
            WriteTrimmedAs(startFrame, frameCount, rate, source, temporary, way, refusedTrack,
                           description, isDrained, isSoundRefused, cutFrames, isShownLonger);
        isReadOtherwise = isReadOtherwise || description == RangeDescription::Other;
        return written;
    };
    // Pictures that come in display order, though their samples carry composition offsets, are
    // copied without them, so that each lasts as long as it is held, where no other copy shows
    // the range or players show one longer.
    const auto writeWithoutOffsets = [&]() {
        return std::any_of(std::begin(kCopiesWithoutOffsets), std::end(kCopiesWithoutOffsets),
                           [&](CopyWay way) {
                               return write(way) == TrimExit::kOk &&
                                      description == RangeDescription::AtTheRate && !isShownLonger;
                           });
    };
    CopyWay first;
    int result = write(first);
    // A copy that begins at an open GOP and ends soon after may lose its last pictures to the
    // decoder, which gives them out once it takes more: the copy holds a few later packets,
    // hidden by its edit, as many as a decoder's picture buffer may need.
    for (const uint32_t more : {2u, 4u, 8u, 16u}) {
        if (result != TrimExit::kBadSource || isDrained) {
            break;
        }
        first = {.drainPackets = more};
        result = write(first);
    }
    if (result == TrimExit::kOk && isShownLonger) {
        if (writeWithoutOffsets()) {
            return TrimExit::kOk;
        }
        result = write(first);
    }
    if (result == TrimExit::kOk && description == RangeDescription::NearTheRate) {
        if (write({.retimes = true}) == TrimExit::kOk &&
            description == RangeDescription::AtTheRate) {
            return TrimExit::kOk;
        }
        return write({});
    }
    // A copy that was written but read at another rate, as one whose pictures are held for
    // several frames, or jitter besides, may be, is written otherwise.
    if (result == TrimExit::kBadSource && description == RangeDescription::Other) {
        for (const CopyWay way : kFurtherCopies) {
            if (write(way) == TrimExit::kOk && description == RangeDescription::AtTheRate) {
                return TrimExit::kOk;
            }
        }
    }
    if (result != TrimExit::kBadSource) {
        return result;
    }
    // Pieces before the last keep the source's lengths, so that later pictures keep their sound;
    // where the reader then counts other frames than the source's, as it may for pieces of a
    // frame and a half, each piece is snapped to its frames within half a frame.
    const auto writeAcrossSeams = [&](bool snapsEveryPiece) {
        int written = write({.acrossSeams = true, .snapsEveryPiece = snapsEveryPiece});
        for (const uint32_t more : {2u, 4u, 8u, 16u}) {
            if (written != TrimExit::kBadSource || isDrained) {
                break;
            }
            written = write(
                {.acrossSeams = true, .drainPackets = more, .snapsEveryPiece = snapsEveryPiece});
        }
        return written;
    };
    result = writeAcrossSeams(false);
    if (result == TrimExit::kBadSource && description == RangeDescription::Other) {
        result = writeAcrossSeams(true);
    }
    // The causes found by the tries above stand where these fail as well.
    if (result == TrimExit::kBadSource && writeWithoutOffsets()) {
        return TrimExit::kOk;
    }
    return result;
}

/// What RemoveTrimTemporary removes. Making the name and recording it happen under the lock, as
/// does removing it, so that no moment has a name that the other side does not know of; once the
/// host is gone no name is made any more. A server makes one trim.
std::mutex gTemporaryLock;
bool gIsEnding = false;
char gTemporary[PATH_MAX] = {}; ///< empty while no name is held

/// The file that a trim is written into, in the destination's folder: without a name where the
/// file system allows, so that nothing is left should the server die while writing it; else with
/// a temporary one, removed with the object or by RemoveTrimTemporary. Everything is written
/// through the descriptor, so that no opening makes the name again once it is removed.
struct WrittenFile
{
    int descriptor = -1;
    std::string name; ///< empty for a file without one

    /// False when neither kind of file can be made, or the host is gone.
    bool Create(const std::string& folder)
    {
        // As any new file would be: the mask applies to the mode given here.
        descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            return true;
        }
        std::string pattern = folder + "/" + TrimTemporaryPrefix(getpid()) + "XXXXXX";
        const std::lock_guard lock(gTemporaryLock);
        if (gIsEnding || pattern.size() >= sizeof gTemporary) {
            return false;
        }
        descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        name = std::move(pattern);
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
        return true;
    }
    ~WrittenFile()
    {
        if (!name.empty()) {
            const std::lock_guard lock(gTemporaryLock);
            // Unless RemoveTrimTemporary took it first.
            if (gTemporary[0] != '\0') {
                unlink(gTemporary);
                gTemporary[0] = '\0';
            }
        }
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(descriptor); }
};

/// Gives the written file its name; a file that appeared meanwhile is never replaced.
int Publish(const WrittenFile& written, const std::string& destination)
{
    const int linked = written.name.empty() ? linkat(AT_FDCWD, written.ProcPath().c_str(), AT_FDCWD,
                                                     destination.c_str(), AT_SYMLINK_FOLLOW)
                                            : link(written.name.c_str(), destination.c_str());
    if (linked == 0) {
        return TrimExit::kOk;
    }
    return errno == EEXIST ? TrimExit::kDestinationTaken : TrimExit::kWriteFailed;
}

} // namespace

int TrimMovie(uint32_t startFrame, uint32_t frameCount, FrameRate rate, const std::string& source,
              const std::string& destination, std::string* refusedTrack,
              const std::function<void(int descriptor)>& madeFile)
{
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error)) ||
        std::filesystem::equivalent(source, destination, error)) {
        return TrimExit::kDestinationTaken;
    }
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    WrittenFile written;
    if (!written.Create(folder)) {
        return TrimExit::kWriteFailed;
    }
    if (madeFile) {
        madeFile(written.descriptor);
    }
    std::string refused;
    bool isSoundRefused = false;
    int64_t cutFrames = 0;
    bool isReadOtherwise = false;
    int result = WriteTrimmed(startFrame, frameCount, rate, source, written.ProcPath(), refused,
                              isSoundRefused, cutFrames, isReadOtherwise);
    // No copy shows the range, and the reason is the sound's, not the pictures'.
    if (result == TrimExit::kBadSource && isSoundRefused) {
        refused = "no copy of the sound track, without re-encoding, plays its samples past its "
                  "first edit as the movie does, and frames " +
                  std::to_string(startFrame) + " to " +
                  std::to_string(uint64_t{startFrame} + frameCount - 1) + " reach past it";
    } else if (result == TrimExit::kBadSource && cutFrames > 0) {
        // As the host words a refusal of the range, with the cause.
        refused = "no copy of its samples, without re-encoding, shows frames " +
                  std::to_string(startFrame) + " to " +
                  std::to_string(uint64_t{startFrame} + frameCount - 1) +
                  " exactly as the movie does: players end reordered pictures a frame of the "
                  "stream's rate after the last begins, and would leave out the range's last " +
                  std::to_string(cutFrames) + (cutFrames == 1 ? " frame" : " frames");
    } else if (result == TrimExit::kBadSource && isReadOtherwise && refused.empty()) {
        // Every copy written was read otherwise, as one of a few reordered stills may be: its
        // few samples tell readers another rate, or its pictures other frames.
        refused = "no copy of its samples, without re-encoding, shows frames " +
                  std::to_string(startFrame) + " to " +
                  std::to_string(uint64_t{startFrame} + frameCount - 1) +
                  " exactly as the movie does: readers would count the copy's pictures at "
                  "another rate or as other frames than the movie's";
    }
    if (refusedTrack) {
        *refusedTrack = std::move(refused);
    }
    if (result == TrimExit::kOk) {
        result =
            fsync(written.descriptor) == 0 ? Publish(written, destination) : TrimExit::kWriteFailed;
    }
    return result;
}

void RemoveTrimTemporary() noexcept
{
    const std::lock_guard lock(gTemporaryLock);
    gIsEnding = true;
    if (gTemporary[0] != '\0') {
        unlink(gTemporary);
        gTemporary[0] = '\0';
    }
}

} // namespace LobrinServer
