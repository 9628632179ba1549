/*
 * Posts positioned reads to a shared executor; each queued read holds its own reference to the
 * file, so Close or a second Open drops only the reader's.
 */
#include "platform/foundation/AsyncFileReader.h"

#include "platform/core/Executors.h"
#include "platform/foundation/PathUtils.h"

#include <new>

namespace KVL {

Status AsyncFileReader::Open(std::u16string_view path)
{
    // Opened into a local first: a failed Open leaves the previous file in place, and the mutex is
    // not held during the open.
    auto file = std::make_shared<File>();
    if (const Status status = file->Open(path); Failed(status)) {
        return status;
    }
    const std::lock_guard lock(mMutex);
    mFile = std::move(file);
    DiskUtils::GetEfficientDiskBufferSizeFromPath(path, mSectorSize);
    return kOk;
}

void AsyncFileReader::Close()
{
    const std::lock_guard lock(mMutex);
    mFile.reset();
}

uint32_t AsyncFileReader::GetSectorSize() const
{
    const std::lock_guard lock(mMutex);
    return mSectorSize;
}

Status AsyncFileReader::QueueReadRequest(uint64_t offset, size_t size, void* buffer,
                                         Completion completion)
{
    std::shared_ptr<const File> file;
    {
        const std::lock_guard lock(mMutex);
        file = mFile;
    }
    if (!file || !buffer || !completion) {
        return kInvalidArgument;
    }
    try {
        // Each request carries its own offset, so reads of one file may run in any order without
        // disturbing one another.
        vodurav::threads::GetFileReadExecutor()->Post(
            [file = std::move(file), offset, size, buffer, completion = std::move(completion)] {
                size_t bytesRead = 0;
                const Status status = file->ReadAt(offset, buffer, size, bytesRead);
                completion(status, bytesRead);
            });
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kOk;
}

} // namespace KVL
