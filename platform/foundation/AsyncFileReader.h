// Reads a file on the process's reader threads while the caller goes on.
#pragma once

#include "platform/foundation/File.h"

#include <functional>
#include <memory>
#include <mutex>

namespace KVL {

/// All operations may be called from any thread, a completion included.
class AsyncFileReader
{
public:
    /// Runs on a reader thread and must not wait for another read. A read that meets the end of the
    /// file succeeds with fewer bytes.
    using Completion = std::function<void(Status status, size_t bytesRead)>;

    Status Open(std::u16string_view path);
    /// Does not wait: reads that are queued still complete, and keep the file open until then.
    void Close();

    /// Never 0, also without an open file.
    uint32_t GetSectorSize() const;

    /// The completion is called exactly once, unless the result is a failure.
    Status QueueReadRequest(uint64_t offset, size_t size, void* buffer, Completion completion);

private:
    static constexpr uint32_t kDefaultSectorSize = 4096;

    mutable std::mutex mMutex;
    std::shared_ptr<const File> mFile;
    uint32_t mSectorSize = kDefaultSectorSize;
};

} // namespace KVL
