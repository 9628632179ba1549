// Several files as one stream of bytes, read through numbered handles that each have a position of
// their own. The files are open exactly while a handle is. Any thread may call it.
#pragma once

#include "platform/core/RecursiveMutex.h"
#include "platform/foundation/File.h"

#include <map>
#include <vector>

class SpannedFile
{
public:
    /// The sizes are taken now; a file that has none counts as empty.
    explicit SpannedFile(const std::vector<std::u16string>& paths);

    uint64_t GetTotalSize() const { return mTotalSize; }

    /// Numbered from 1, and never twice alike. Demuxer::kNoFileHandle when a file does not open.
    uint32_t OpenHandle();
    void CloseHandle(uint32_t handle);
    void SeekHandle(uint32_t handle, uint64_t position);
    /// The bytes read, which is all that is said of a failure.
    uint32_t ReadHandle(uint32_t handle, void* buffer, int32_t count);

private:
    struct FileState
    {
        std::u16string path;
        uint64_t size = 0;
        KVL::File file{};
    };

    bool OpenSegmentFiles();
    void CloseSegmentFiles();
    /// Null without segments; a position beyond the end falls into the last.
    const FileState* FindSegment(uint64_t position, uint64_t& relativePosition) const;

    std::map<uint64_t, FileState> mSegments; ///< By their start.
    uint64_t mTotalSize = 0;
    std::map<uint32_t, uint64_t> mPositions;
    uint32_t mLastHandle = 0;
    vodurav::threads::RecursiveMutex mLock;
};

// The demuxer's file layer. The context is the SpannedFile.
uint32_t SpannedFileOpenCallback(void* context);
int32_t SpannedFileSeekCallback(void* context, uint32_t handle, uint64_t position);
uint32_t SpannedFileReadCallback(void* context, int32_t handle, void* buffer, int32_t count);
void SpannedFileCloseCallback(void* context, uint32_t handle);
