/*
 * Joins files end to end by keying each segment with the sum of the sizes before it. The
 * constructor fixes that layout; afterwards only the handle positions and the files' open state
 * change, under mLock, which the private helpers leave to their callers. A read finds the segment
 * under the handle's position, reads there, advances and repeats across boundaries. The free
 * functions at the end pass calls through an untyped context to the object.
 */
#include "Src/mpeg/audio/SpannedFile.h"

#include "platform/demuxer/DemuxerRecord.h"

using vodurav::threads::RecursiveMutex;

SpannedFile::SpannedFile(const std::vector<std::u16string>& paths)
{
    for (const std::u16string& path : paths) {
        uint64_t size = 0;
        if (KVL::Failed(KVL::File::SizeOnDisk(path, size))) {
            // Sizes 100, 0 and 50 give starts 0, 100 and 100, so the third replaces the second and
            // the total is 150.
            size = 0;
        }
        // An empty segment gives way to the one that follows it.
        mSegments.insert_or_assign(mTotalSize, FileState{path, size});
        mTotalSize += size;
    }
}

bool SpannedFile::OpenSegmentFiles()
{
    for (auto& [start, segment] : mSegments) {
        if (KVL::Failed(segment.file.Open(segment.path))) {
            CloseSegmentFiles();
            return false;
        }
    }
    return true;
}

void SpannedFile::CloseSegmentFiles()
{
    for (auto& [start, segment] : mSegments) {
        segment.file.Close();
    }
}

const SpannedFile::FileState* SpannedFile::FindSegment(uint64_t position,
                                                       uint64_t& relativePosition) const
{
    if (mSegments.empty()) {
        return nullptr;
    }
    // The first start is 0, so upper_bound never yields the first entry and std::prev is valid.
    // With starts 0 and 100, position 120 gives the second segment and relative position 20.
    const auto& [start, segment] = *std::prev(mSegments.upper_bound(position));
    relativePosition = position - start;
    return &segment;
}

uint32_t SpannedFile::OpenHandle()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    // Only the first handle opens the files. If that fails, no handle is recorded, and the next
    // call tries again.
    if (mPositions.empty() && !OpenSegmentFiles()) {
        return Demuxer::kNoFileHandle;
    }
    mPositions[++mLastHandle] = 0;
    return mLastHandle;
}

void SpannedFile::CloseHandle(uint32_t handle)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    mPositions.erase(handle);
    if (mPositions.empty()) {
        CloseSegmentFiles();
    }
}

void SpannedFile::SeekHandle(uint32_t handle, uint64_t position)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    if (const auto entry = mPositions.find(handle); entry != mPositions.end()) {
        // The position is not checked against the total; a read from beyond the end returns 0.
        entry->second = position;
    }
}

uint32_t SpannedFile::ReadHandle(uint32_t handle, void* buffer, int32_t count)
{
    const RecursiveMutex::ScopedLock lock(mLock);
    const auto entry = mPositions.find(handle);
    // A negative count must stop here, as the cast to size_t below would make it huge.
    if (entry == mPositions.end() || count < 1) {
        return 0;
    }
    size_t total = 0;
    while (total < size_t(count)) {
        uint64_t relative = 0;
        const FileState* segment = FindSegment(entry->second, relative);
        if (!segment || relative >= segment->size) {
            break;
        }
        // No further than its recorded size: a file that has grown must not hide the next one.
        const size_t wanted = std::min(size_t(count) - total, segment->size - relative);
        size_t bytesRead = 0;
        if (KVL::Failed(segment->file.ReadAt(relative, static_cast<uint8_t*>(buffer) + total,
                                             wanted, bytesRead)) ||
            bytesRead == 0) {
            // Bytes already read still count, and the position stands just after them. Without the
            // test for zero bytes, a file that has shrunk would keep the loop going for ever.
            break;
        }
        total += bytesRead;
        entry->second += bytesRead;
    }
    return uint32_t(total);
}

uint32_t SpannedFileOpenCallback(void* context)
{
    return context ? static_cast<SpannedFile*>(context)->OpenHandle() : Demuxer::kNoFileHandle;
}

int32_t SpannedFileSeekCallback(void* context, uint32_t handle, uint64_t position)
{
    if (!context) {
        return 1;
    }
    static_cast<SpannedFile*>(context)->SeekHandle(handle, position);
    return 0;
}

uint32_t SpannedFileReadCallback(void* context, int32_t handle, void* buffer, int32_t count)
{
    return context ? static_cast<SpannedFile*>(context)->ReadHandle(uint32_t(handle), buffer, count)
                   : 0;
}

void SpannedFileCloseCallback(void* context, uint32_t handle)
{
    if (context) {
        static_cast<SpannedFile*>(context)->CloseHandle(handle);
    }
}
