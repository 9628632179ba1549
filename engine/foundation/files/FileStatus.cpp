#include "engine/foundation/files/FileStatus.h"

#include "engine/foundation/files/NativePath.h"

#include <fcntl.h>
#include <sys/stat.h>

FileStatus GetFileStatus(const CUlString& path)
{
    struct statx facts;
    if (statx(AT_FDCWD, ToNativePath(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &facts) !=
        0)
        return {};

    // Not every file system records when a file was made.
    const statx_timestamp& created =
        facts.stx_mask & STATX_BTIME ? facts.stx_btime : facts.stx_ctime;
    const bool isDirectory = S_ISDIR(facts.stx_mode);
    return {.exists = true,
            .isDirectory = isDirectory,
            .isSystemFile = !isDirectory && !S_ISREG(facts.stx_mode),
            .size = isDirectory ? 0 : facts.stx_size,
            .creationTime = CUlDateTime(created.tv_sec),
            .modificationTime = CUlDateTime(facts.stx_mtime.tv_sec)};
}
