// The one test that both the movie client and its server make before they open a path: opening a
// pipe would wait for a writer for ever, and a device or a folder is no movie.
#pragma once

#include <sys/stat.h>

namespace LobrinProtocol {

/// Through links, as an open would go. A path of native bytes, NUL-terminated.
inline bool IsRegularFile(const char* path)
{
    struct stat status
    {};
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace LobrinProtocol
