/*
 * Opens a regular file once and reads it at explicit offsets, so calls share no file position. If
 * opening fails the size stays 0, and Read then returns an empty block without using the
 * descriptor.
 */
#include "platform/container/atoms/MediaFile.h"

#include "platform/core/Text.h"
#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QT {

bool IsRegularFile(const std::filesystem::path& path)
{
    return KVL::IsRegularFile(path.c_str());
}

std::filesystem::path ToFilePath(std::u16string_view path)
{
    return vodurav::utility::UTF16to8(path);
}

std::u16string FromFilePath(const std::filesystem::path& path)
{
    return vodurav::utility::UTF8to16(path.native());
}

MediaFile::MediaFile(const std::filesystem::path& path)
{
    if (!IsRegularFile(path))
        return;
    // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the check.
    mDescriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat facts = {};
    if (IsOpen() && ::fstat(mDescriptor, &facts) == 0)
        mSize = static_cast<uint64_t>(facts.st_size);
}

MediaFile::~MediaFile()
{
    if (IsOpen())
        ::close(mDescriptor);
}

ByteBlock MediaFile::Read(uint64_t offset, uint64_t count) const
{
    // Comparing the offset first keeps the subtraction from wrapping. At offset 90 of 100 bytes, a
    // request for 20 gives 10.
    ByteBlock bytes(offset < mSize ? std::min(count, mSize - offset) : 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(mDescriptor, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    // After an early end or an error, the bytes already read are kept.
    bytes.resize(done);
    return bytes;
}

} // namespace QT
