#include "engine/foundation/files/ReplaceFileContent.h"

#include "engine/foundation/files/FileDescriptor.h"
#include "engine/foundation/files/NativePath.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

constexpr mode_t kNewFileMode = 0666; // before the umask

bool WriteAll(const FileDescriptor& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(file.Get(), bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(static_cast<size_t>(written));
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

bool ReplaceFileContent(const CUlString& path, std::string_view bytes)
{
    std::error_code error;
    const std::string target = std::filesystem::weakly_canonical(ToNativePath(path), error);
    if (error || target.empty())
        return false;

    struct stat old = {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0))
        return false;

    // A name of our own, since other processes may be saving the same file.
    const std::string temporary = fmt::format("{}.{:08x}.tmp", target, std::random_device()());
    FileDescriptor file(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
    if (!file.IsOpen())
        return false;
    if (exists)
        fchmod(file.Get(), old.st_mode & ACCESSPERMS); // some file systems have no permissions

    const bool replaced = WriteAll(file, bytes) && fsync(file.Get()) == 0 && file.Close() &&
                          std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!replaced)
        unlink(temporary.c_str());
    return replaced;
}
