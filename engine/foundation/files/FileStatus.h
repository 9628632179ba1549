// What the system knows about one file or folder.
#pragma once

#include "engine/foundation/time/CUlDateTime.h"

struct FileStatus
{
    bool exists = false;
    bool isDirectory = false;
    bool isSystemFile = false; ///< A device, a pipe or a socket.
    uint64_t size = 0;
    CUlDateTime creationTime{CUlDateTime::kNotSet};
    CUlDateTime modificationTime{CUlDateTime::kNotSet};
};

/// Follows links.
FileStatus GetFileStatus(const CUlString& path);
