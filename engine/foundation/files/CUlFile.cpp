#include "engine/foundation/files/CUlFile.h"

#include "engine/foundation/files/FileStatus.h"
#include "engine/foundation/files/NativePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

namespace {

constexpr uint64_t kReadPiece = 16 << 20;
constexpr uint64_t kPaddedBlock = 8192;
constexpr uint64_t kMinSectorSize = 512;
constexpr uint64_t kMaxSectorSize = 4096;
constexpr int kLockedRetries = 5;
constexpr std::chrono::seconds kLockedPause{5};
constexpr mode_t kNewFilePermissions = 0666;

} // namespace

CUlFile::CUlFile()
{
    AddClassId(GetClassId());
}

bool CUlFile::Open(const CUlString& path, Mode mode, Disposition disposition, bool unbuffered)
{
    Close();
    mPath = path;

    // Without O_NONBLOCK, a path that names a pipe would wait for a writer.
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode == Mode::ReadWrite)
        flags |= O_RDWR | (unbuffered ? O_DSYNC : 0);
    if (disposition == Disposition::CreateAlways)
        flags |= O_CREAT | O_TRUNC;

    FileDescriptor handle(open(ToNativePath(mPath).c_str(), flags, kNewFilePermissions));
    struct stat facts;
    if (!handle.IsOpen() || fstat(handle.Get(), &facts) != 0 || S_ISDIR(facts.st_mode))
        return false;

    mHandle = std::move(handle);
    if (mode == Mode::Read)
        mUnbuffered = unbuffered && BypassCache(true);
    else
        mPosition = static_cast<uint64_t>(facts.st_size);
    return true;
}

bool CUlFile::Create(const CUlString& path, bool unbuffered)
{
    return Open(path, Mode::ReadWrite, Disposition::CreateAlways, unbuffered);
}

bool CUlFile::Close()
{
    mPosition = 0;
    mUnbuffered = mBypassesCache = false;
    mSize.reset();
    mSectorSize.reset();
    return mHandle.Close();
}

bool CUlFile::BypassCache(bool bypass)
{
    if (bypass != mBypassesCache && fcntl(mHandle.Get(), F_SETFL, bypass ? O_DIRECT : 0) != 0)
        return false;
    mBypassesCache = bypass;
    return true;
}

uint64_t CUlFile::Read(void* buffer, uint64_t count)
{
    if (mUnbuffered)
        BypassCache((reinterpret_cast<uintptr_t>(buffer) | count | mPosition) % GetSectorSize() ==
                    0);

    uint64_t total = 0;
    while (total < count) {
        const ssize_t got = pread(mHandle.Get(), static_cast<uint8_t*>(buffer) + total,
                                  std::min(count - total, kReadPiece), off_t(mPosition + total));
        if (got > 0)
            total += static_cast<uint64_t>(got);
        else if (got < 0 && errno == EINVAL && mBypassesCache && BypassCache(false))
            continue; // The volume wants another alignment, or the last piece was a short one.
        else if (got == 0 || errno != EINTR)
            break;
    }
    mPosition += total;
    return total;
}

bool CUlFile::ReadLine(CUlString& line, bool dropLineEnd)
{
    line.Empty();
    const uint64_t start = mPosition;
    std::array<char, 256> piece;
    while (const uint64_t count = Read(piece.data(), piece.size())) {
        for (uint64_t i = 0; i < count; ++i) {
            const bool endsLine = piece[i] == '\n';
            if (piece[i] != '\r' && !(endsLine && dropLineEnd))
                line += piece[i];
            if (endsLine) {
                mPosition -= count - (i + 1);
                return true;
            }
        }
    }
    return mPosition != start;
}

uint64_t CUlFile::Write(const void* data, uint64_t count)
{
    uint64_t total = 0;
    int retriesLeft = kLockedRetries;
    while (total < count) {
        const ssize_t written = pwrite(mHandle.Get(), static_cast<const uint8_t*>(data) + total,
                                       count - total, off_t(mPosition + total));
        if (written > 0)
            total += static_cast<uint64_t>(written);
        else if (written < 0 && errno == EAGAIN && retriesLeft-- > 0)
            std::this_thread::sleep_for(kLockedPause); // Someone has locked the region.
        else if (written == 0 || errno != EINTR)
            break;
    }
    mPosition += total;
    return total;
}

bool CUlFile::PadToBlock()
{
    static_assert(kPaddedBlock % kMaxSectorSize == 0);
    static constexpr std::array<uint8_t, kPaddedBlock> kZeros{};

    const uint64_t size = Seek(0, Origin::End);
    return IsOpen() && WriteAll(kZeros.data(), RoundUpToMultiple(size, kPaddedBlock) - size);
}

uint64_t CUlFile::Seek(uint64_t offset, Origin origin)
{
    if (mUnbuffered && offset % GetSectorSize() != 0)
        return mPosition;

    if (origin == Origin::Begin)
        mPosition = offset;
    else if (origin == Origin::Current)
        mPosition += offset;
    else if (origin == Origin::End)
        mPosition = GetCurrentSize() + offset; // A remembered size would lie inside newer data.
    return mPosition;
}

uint64_t CUlFile::GetCurrentSize() const
{
    struct stat facts;
    return fstat(mHandle.Get(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : 0;
}

uint64_t CUlFile::GetSize() const
{
    if (!mSize)
        mSize = GetCurrentSize();
    return *mSize;
}

uint32_t CUlFile::GetSectorSize() const
{
    if (!mSectorSize) {
        // A block is a whole number of sectors; network volumes report their transfer size.
        struct statvfs volume;
        const uint64_t block = fstatvfs(mHandle.Get(), &volume) == 0 ? volume.f_frsize : 0;
        mSectorSize = static_cast<uint32_t>(std::clamp(block, kMinSectorSize, kMaxSectorSize));
    }
    return *mSectorSize;
}

uint64_t CUlFile::RoundUpToSector(uint64_t count) const
{
    return mUnbuffered ? RoundUpToMultiple(count, GetSectorSize()) : count;
}

uint64_t CUlFile::GetUnbufferedBufferSize(uint64_t count) const
{
    return mUnbuffered ? count + 2 * uint64_t{GetSectorSize()} : count;
}

bool CUlFile::ReadTimeStamps()
{
    const FileStatus status = GetFileStatus(mPath);
    mCreationTime = status.creationTime;
    mModificationTime = status.modificationTime;
    return status.exists;
}
