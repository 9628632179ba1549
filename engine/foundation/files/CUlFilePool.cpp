#include "engine/foundation/files/CUlFilePool.h"

CUlFilePool::CUlFilePool(const CUlString& path, bool unbuffered)
    : mPath(path), mUnbuffered(unbuffered)
{}

CUlFile* CUlFilePool::Acquire()
{
    const CUlMutexGuard guard(mMutex);
    for (SEntry& entry : mEntries) {
        if (!std::exchange(entry.inUse, true))
            return entry.file.get();
    }

    auto file = std::make_unique<CUlFile>();
    if (!file->Open(mPath, CUlFile::Mode::Read, CUlFile::Disposition::OpenExisting, mUnbuffered))
        return nullptr;
    mEntries.push_back({std::move(file), true});
    return mEntries.back().file.get();
}

void CUlFilePool::Release(const CUlFile* file)
{
    const CUlMutexGuard guard(mMutex);
    for (SEntry& entry : mEntries) {
        if (entry.file.get() == file)
            entry.inUse = false;
    }
}
