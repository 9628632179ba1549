// Read handles on one file, so that several threads can each read at their own position.
#pragma once

#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/threads/CUlMutex.h"

#include <memory>
#include <vector>

class CUlFilePool
{
public:
    explicit CUlFilePool(const CUlString& path, bool unbuffered = false);

    /// A file that nobody else uses, at whatever position it was left; null when none opens.
    CUlFile* Acquire();
    /// The file stays open for the next user. A file from elsewhere is ignored.
    void Release(const CUlFile* file);

private:
    struct SEntry
    {
        std::unique_ptr<CUlFile> file;
        bool inUse;
    };

    CUlMutex mMutex;
    std::vector<SEntry> mEntries;
    CUlString mPath;
    bool mUnbuffered;
};
