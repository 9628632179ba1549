// The one test made before a path is opened as a movie or its media, by the container parser, the
// movie client and its server: opening a pipe would wait for a writer for ever, and a device or a
// folder is no movie. Header-only, since the server links nothing of ours.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVL {

/// Through links, as an open would go. A path of native bytes, NUL-terminated.
inline bool IsRegularFile(const char* path)
{
    struct stat status
    {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

/// The regular file opened for reading, or -1. The open does not wait for the other end of a
/// pipe, and what is examined is the file that was opened: a path checked first and opened after
/// may name a pipe by then.
inline int OpenRegularFile(const char* path)
{
    const int file = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat status
    {};
    const int flags = fcntl(file, F_GETFL);
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

} // namespace KVL
