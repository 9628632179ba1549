/*
 * Finds a readable reason why a movie cannot be opened, a destination is taken or a write failed,
 * by examining the file system. The public functions return the first reason that fits, or nothing
 * when none of their tests does. The order of the tests matters, since an early cause, such as an
 * overlong name or a missing folder, would show up in later tests as a vaguer one. Path length and
 * folder checks are shared helpers.
 */
#include "host/driver/FileCauses.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Solvane {
namespace {

namespace fs = std::filesystem;

// A unit is used from ten of it upwards, so that rounding down loses less than a tenth: 10000
// stays "10000 bytes", and one byte less than 10 MiB becomes "10239 KiB".
std::string FormatSize(uint64_t bytes)
{
    constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
    if (bytes >= 10 * kMiB) {
        return fmt::format("{} MiB", bytes / kMiB);
    }
    return bytes >= 10 * kKiB ? fmt::format("{} KiB", bytes / kKiB)
                              : fmt::format("{} bytes", bytes);
}

/// The longest name that the file system at `path`, or at the nearest folder above it that
/// exists, takes.
size_t MostNameBytes(const fs::path& path)
{
    constexpr size_t kUsualMost = 255;
    std::error_code error;
    for (fs::path above = fs::absolute(path, error); !above.empty(); above = above.parent_path()) {
        if (fs::is_directory(above, error)) {
            // pathconf gives -1 both on failure and where there is no limit; the usual 255 stands
            // in for either.
            const long most = pathconf(above.c_str(), _PC_NAME_MAX);
            return most > 0 ? size_t(most) : kUsualMost;
        }
        // The root is its own parent, so without this the loop would not end.
        if (above == above.parent_path()) {
            break;
        }
    }
    return kUsualMost;
}

/// Why the system refuses the path before it looks for the file: the whole path, as the importer
/// is given it (absolute), or a name on it is too long.
std::optional<std::string> ExplainLongPath(const fs::path& path)
{
    std::error_code error;
    const size_t pathBytes = fs::absolute(path, error).native().size();
    // PATH_MAX counts the terminating null. Where it is 4096, a path of 4095 bytes passes and one
    // of 4096 is refused.
    if (pathBytes >= PATH_MAX) {
        return fmt::format("the path is {} bytes long, more than the {} that a path may have",
                           pathBytes, PATH_MAX - 1);
    }
    const size_t most = MostNameBytes(path.parent_path());
    const std::string name = path.filename().native();
    // Lengths are in bytes, not letters: 128 letters of two bytes each make 256 and exceed a limit
    // of 255.
    if (name.size() > most) {
        return fmt::format("its name is {} bytes long, more than the {} that a name may have",
                           name.size(), most);
    }
    for (const fs::path& part : path.parent_path()) {
        if (part.native().size() > most) {
            return fmt::format("a folder's name on the path is {} bytes long, more than the {} "
                               "that a name may have",
                               part.native().size(), most);
        }
    }
    return std::nullopt;
}

/// Why `folder`, which a path goes through, cannot hold a file: it is missing, or the nearest
/// name on the way to it that exists is no folder. Nothing when it is a folder.
std::optional<std::string> ExplainFolder(const fs::path& folder)
{
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return std::nullopt;
    }
    // Climbs to the nearest name that exists. For /a/b/c, a regular file at /a/b is named as the
    // obstacle; if /a is a folder and b is missing, the message names the whole folder /a/b/c.
    for (fs::path above = folder; !above.empty(); above = above.parent_path()) {
        const fs::file_status status = fs::status(above, error);
        if (fs::exists(status)) {
            return fs::is_directory(status)
                       ? fmt::format("there is no folder {}", folder.string())
                       : fmt::format("{} is a file, not a folder", above.string());
        }
        if (above == above.parent_path()) {
            break;
        }
    }
    return fmt::format("there is no folder {}", folder.string());
}

} // namespace

std::optional<std::string> ExplainUnopenable(const fs::path& path)
{
    if (std::optional<std::string> why = ExplainLongPath(path)) {
        return why;
    }
    std::error_code error;
    // Looks at the name itself without following a link, so that a link whose target is gone is
    // not reported as a missing file.
    const fs::file_status link = fs::symlink_status(path, error);
    // Tested before the error code, because a missing file sets that too and would end in the
    // general message below.
    if (link.type() == fs::file_type::not_found) {
        if (const fs::path folder = path.parent_path(); !folder.empty()) {
            if (std::optional<std::string> why = ExplainFolder(folder)) {
                return why;
            }
        }
        return "there is no such file";
    }
    if (error) {
        return fmt::format("it cannot be reached: {}", error.message());
    }
    const fs::file_status target = fs::status(path, error);
    if (error.value() == ELOOP) {
        return "it is a link in a loop of links, which leads to no file";
    }
    // The link was found above but following it finds nothing, so it is the target that is
    // missing.
    if (fs::is_symlink(link) && target.type() == fs::file_type::not_found) {
        return fmt::format("it is a link to {}, which does not exist",
                           fs::read_symlink(path, error).string());
    }
    if (fs::is_directory(target)) {
        return "it is a folder, not a movie";
    }
    if (!fs::is_regular_file(target)) {
        return "it is not a regular file";
    }
    // Only a regular file is opened: a FIFO would block.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int cause = errno;
        return cause == EACCES || cause == EPERM
                   ? std::string("there is no permission to read it")
                   : fmt::format("it cannot be read: {}", std::strerror(cause));
    }
    close(descriptor);
    if (fs::file_size(path, error) == 0 && !error) {
        return "the file is empty";
    }
    return std::nullopt;
}

std::optional<std::string> ExplainTakenDestination(const fs::path& source,
                                                   const fs::path& destination)
{
    std::error_code error;
    // Compares the files, not the spelling, so links to the movie are caught. A destination that
    // does not exist yet gives false and goes on to the tests below.
    if (fs::equivalent(source, destination, error)) {
        // Normalizing separates another spelling from another name: /m/x/../a.mov is /m/a.mov
        // itself, while a hard link b.mov is not.
        const bool isSamePath = fs::absolute(source, error).lexically_normal() ==
                                fs::absolute(destination, error).lexically_normal();
        return destination.string() + (isSamePath ? " is the movie itself"
                                                  : " is another name of the movie (a link to it)");
    }
    // The link is not followed, so even one that leads nowhere counts as taken.
    const fs::file_status status = fs::symlink_status(destination, error);
    if (fs::is_directory(status)) {
        return fmt::format("{} is a folder: name the new file", destination.string());
    }
    if (fs::exists(status)) {
        return fmt::format("{} exists already, and is never replaced", destination.string());
    }
    return std::nullopt;
}

std::optional<std::string> ExplainFailedWrite(const fs::path& destination, uint64_t size)
{
    if (std::optional<std::string> why = ExplainLongPath(destination)) {
        return why;
    }
    // A bare file name has an empty parent and is written to the current folder.
    const fs::path folder =
        destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    if (std::optional<std::string> why = ExplainFolder(folder)) {
        return why;
    }
    struct statvfs disk
    {};
    const bool isKnown = statvfs(folder.c_str(), &disk) == 0;
    // Comes before the permission test, because access also refuses writing on a read-only disk
    // and would blame permissions.
    if (isKnown && (disk.f_flag & ST_RDONLY) != 0) {
        return "the disk is read-only";
    }
    if (access(folder.c_str(), W_OK) != 0) {
        return fmt::format("there is no permission to write in {}", folder.string());
    }
    if (rlimit limit{}; getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                        limit.rlim_cur < size) {
        return fmt::format("this process may write no file beyond {} (ulimit -f)",
                           FormatSize(limit.rlim_cur));
    }
    // Counts the blocks open to ordinary users: 1000 blocks of 4096 bytes are 4096000 bytes, shown
    // as "4000 KiB". If statvfs failed, the zeros in disk would look like a full one, hence
    // isKnown.
    if (const uint64_t room = uint64_t{disk.f_bavail} * disk.f_frsize; isKnown && room < size) {
        return fmt::format("the disk is full: {} free, about {} needed", FormatSize(room),
                           FormatSize(size));
    }
    return std::nullopt;
}

} // namespace Solvane
