// The one test made before a path is opened as a movie or its media, by the container parser, the
// movie client and its server: opening a pipe would wait for a writer for ever, and a device or a
// folder is no movie. Header-only, since the server links nothing of ours.
#pragma once

#include <sys/stat.h>

namespace KVL {

/// Through links, as an open would go. A path of native bytes, NUL-terminated.
inline bool IsRegularFile(const char* path)
{
    struct stat status
    {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace KVL
