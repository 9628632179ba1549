/*
 * Reads the media either through the record's callbacks or from a file opened by path, a choice
 * fixed at construction. Release and Reacquire drop and regain the handle or file, while the size
 * stays as first found.
 */
#include "platform/demuxer/MediaSource.h"

#include <utility>

namespace Demuxer {

MediaSource::MediaSource(const mpegInInfo& record, std::filesystem::path path)
    : mRecord(record), mPath(std::move(path)), mUsesCallbacks(record.usesFileCallbacks != 0)
{
    Acquire(record.open);
    mSize = mUsesCallbacks ? record.fileSize : mFile->Size();
}

void MediaSource::Acquire(OpenCallback open)
{
    // Opens only what is not held, so a repeated Reacquire does not replace a live handle.
    if (mUsesCallbacks && mHandle == kNoFileHandle)
        mHandle = open(mRecord.callbackContext);
    if (!mUsesCallbacks && !mFile)
        mFile.emplace(mPath);
}

void MediaSource::Release()
{
    if (mHandle != kNoFileHandle)
        mRecord.close(mRecord.callbackContext, std::exchange(mHandle, kNoFileHandle));
    mFile.reset();
}

QT::ByteBlock MediaSource::Read(uint64_t offset, uint64_t count) const
{
    if (mFile)
        return mFile->Read(offset, count);
    if (mHandle == kNoFileHandle || offset >= mSize ||
        mRecord.seek(mRecord.callbackContext, mHandle, offset) != 0)
        return {};
    // The offset check above keeps the subtraction from wrapping; INT32_MAX is the most that the
    // callback's count can express.
    QT::ByteBlock bytes(std::min({count, mSize - offset, uint64_t{INT32_MAX}}));
    bytes.resize(mRecord.read(mRecord.callbackContext, int32_t(mHandle), bytes.data(),
                              int32_t(bytes.size())));
    return bytes;
}

} // namespace Demuxer
