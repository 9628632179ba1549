/*
 * Wraps a Linux file descriptor, -1 when closed, and reports failed system calls as a Status made
 * from errno. Reads and writes pass through Transfer, which joins partial results into one. Copy
 * fills a PendingFile and publishes it only once the content is complete; Move tries a rename
 * first and falls back on Copy and Delete between file systems. CreateUnnamedIn and LinkAs belong
 * together: the first opens a file without a name, the second gives it one.
 */
#include "platform/foundation/File.h"

#include "platform/core/Guid.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KVL {
namespace {

using vodurav::utility::UTF16to8;

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 0777;
constexpr size_t kCopyBlockSize = 1 << 20;
constexpr char kOwnDescriptors[] = "/proc/self/fd";

// Must run straight after the failed call, before anything else can overwrite errno.
Status LastError()
{
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EEXIST:
        return kFileExists;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kDiskFull;
    default:
        return kFailure;
    }
}

Status Check(int64_t systemResult)
{
    return systemResult < 0 ? LastError() : kOk;
}

int OpenFlags(File::Access access, File::Disposition disposition)
{
    // Without O_NONBLOCK the open of a pipe would wait for its other end.
    int flags = O_CLOEXEC | O_NONBLOCK;
    flags |= access == File::Access::Read    ? O_RDONLY
             : access == File::Access::Write ? O_WRONLY
                                             : O_RDWR;
    if (disposition == File::Disposition::CreateNew) {
        flags |= O_CREAT | O_EXCL;
    } else if (disposition == File::Disposition::CreateAlways) {
        flags |= O_CREAT | O_TRUNC;
    }
    return flags;
}

/// Repeats `step(done)`, a read or write call, until `size` bytes have passed or it moves none.
template <class Step>
Status Transfer(size_t size, size_t& done, Step step)
{
    // The system may move less than asked: of 10 bytes a first step may take 6, and the next is
    // then called with done = 6. An interrupted call is repeated. A step that moves nothing ends
    // the loop with kOk, so the caller must compare `done` with `size` to notice a short transfer.
    for (done = 0; done < size;) {
        const ssize_t moved = step(done);
        if (moved == 0) {
            break;
        }
        if (moved > 0) {
            done += size_t(moved);
        } else if (errno != EINTR) {
            return LastError();
        }
    }
    return kOk;
}

int RenameFile(std::u16string_view source, std::u16string_view destination, File::IfExists ifExists)
{
    const std::string from = UTF16to8(source);
    const std::string to = UTF16to8(destination);
    if (ifExists == File::IfExists::Fail) {
        const int result =
            renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        const bool fileSystemLacksFlag = result < 0 && (errno == EINVAL || errno == ENOSYS);
        if (!fileSystemLacksFlag) {
            return result;
        }
        // Reached only where the file system or kernel does not know the flag. lstat does not
        // follow links, so a dangling link also counts as an existing destination. errno is set by
        // hand because callers build their Status from it.
        if (struct stat facts; lstat(to.c_str(), &facts) == 0) {
            errno = EEXIST;
            return -1;
        }
    }
    return rename(from.c_str(), to.c_str());
}

} // namespace

File::File(File&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}

File& File::operator=(File&& other) noexcept
{
    // The descriptor held until now goes to `other`, whose destructor or next Close closes it;
    // assigning a file to itself changes nothing.
    std::swap(mDescriptor, other.mDescriptor);
    return *this;
}

File::~File()
{
    Close();
}

Status File::Create(std::u16string_view path, Access access, Disposition disposition)
{
    Close();
    const std::string nativePath = UTF16to8(path);
    mDescriptor = open(nativePath.c_str(), OpenFlags(access, disposition), kNewFileMode);
    if (mDescriptor < 0) {
        return LastError();
    }
    // A read-only open also succeeds on a folder, a pipe or a device, so the type is checked on
    // the open descriptor, which cannot be swapped for another file as a path could.
    if (struct stat facts; fstat(mDescriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        Close();
        return kInvalidArgument;
    }
    return kOk;
}

Status File::Open(std::u16string_view path)
{
    return Create(path, Access::Read, Disposition::OpenExisting);
}

Status File::Close()
{
    // The member becomes -1 before the result of close is known. Linux releases the descriptor
    // even when close reports an error, and a second close could hit another file that had since
    // been given the same number.
    return IsOpen() ? Check(close(std::exchange(mDescriptor, -1))) : kOk;
}

Status File::Read(void* buffer, size_t size, size_t& bytesRead)
{
    return Transfer(size, bytesRead, [&](size_t done) {
        return read(mDescriptor, static_cast<char*>(buffer) + done, size - done);
    });
}

Status File::ReadAt(uint64_t offset, void* buffer, size_t size, size_t& bytesRead) const
{
    // pread leaves the file pointer alone, which lets this method be const and lets several
    // threads read through one descriptor.
    return Transfer(size, bytesRead, [&](size_t done) {
        return pread(mDescriptor, static_cast<char*>(buffer) + done, size - done,
                     off_t(offset + done));
    });
}

Status File::Write(const void* data, size_t size)
{
    size_t written = 0;
    const Status status = Transfer(size, written, [&](size_t done) {
        return write(mDescriptor, static_cast<const char*>(data) + done, size - done);
    });
    // A write that stops moving bytes without an error is reported as a full disk, so kOk means
    // that all of `size` was written.
    return status == kOk && written < size ? kDiskFull : status;
}

Status File::SetFilePointer(int64_t offset, Origin origin)
{
    const int whence = origin == Origin::Start ? SEEK_SET
                       : origin == Origin::End ? SEEK_END
                                               : SEEK_CUR;
    return Check(lseek(mDescriptor, offset, whence));
}

Status File::GetFilePointer(uint64_t& position) const
{
    const off_t offset = lseek(mDescriptor, 0, SEEK_CUR);
    if (offset < 0) {
        return LastError();
    }
    position = uint64_t(offset);
    return kOk;
}

Status File::SizeOnDisk(std::u16string_view path, uint64_t& size)
{
    struct stat facts;
    if (stat(UTF16to8(path).c_str(), &facts) != 0) {
        return LastError();
    }
    size = uint64_t(facts.st_size);
    return kOk;
}

Status File::GetLastModificationTime(std::u16string_view path, uint64_t& time)
{
    constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
    struct stat facts;
    if (stat(UTF16to8(path).c_str(), &facts) != 0) {
        return LastError();
    }
    time = uint64_t(facts.st_mtim.tv_sec) * kNanosecondsPerSecond + uint64_t(facts.st_mtim.tv_nsec);
    return kOk;
}

Status File::GetChangeStamp(std::u16string_view path, std::array<uint64_t, 4>& stamp)
{
    struct stat facts;
    if (stat(UTF16to8(path).c_str(), &facts) != 0) {
        return LastError();
    }
    // Device and inode tell a replaced file from the one before it. The change time also moves
    // when only the permissions do, and unlike the modification time it cannot be set by ordinary
    // calls.
    stamp = {uint64_t(facts.st_dev), uint64_t(facts.st_ino), uint64_t(facts.st_ctim.tv_sec),
             uint64_t(facts.st_ctim.tv_nsec)};
    return kOk;
}

Status File::CopyContentFrom(const File& source)
{
    if (struct stat facts; fstat(source.mDescriptor, &facts) == 0) {
        // Some file systems have no permissions; the copy is good without them.
        fchmod(mDescriptor, facts.st_mode & kPermissionBits);
    }
    std::vector<char> block(kCopyBlockSize);
    size_t count = block.size();
    // A block that is not full marks the end: 2.5 MiB takes reads of 1, 1 and 0.5 MiB. A file of
    // exactly 2 MiB takes a third read, which gives 0 bytes and writes nothing.
    for (uint64_t offset = 0; count == block.size(); offset += count) {
        Status status = source.ReadAt(offset, block.data(), block.size(), count);
        if (status == kOk) {
            status = Write(block.data(), count);
        }
        if (Failed(status)) {
            return status;
        }
    }
    // Errors of delayed writes may show only here, so the copy counts as good only after the sync.
    return fsync(mDescriptor) == 0 ? kOk : LastError();
}

Status File::CreateUnnamedIn(std::u16string_view path)
{
    Close();
    // The name is given through the file's entry in /proc; without it there is no way to one.
    if (access(kOwnDescriptors, X_OK) != 0) {
        return kFailure;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the folder is empty and "."
    // stands in for it. "a/b" gives "a/".
    const std::u16string_view folder = path.substr(0, path.rfind(u'/') + 1);
    const std::string nativeFolder = folder.empty() ? std::string(".") : UTF16to8(folder);
    mDescriptor = open(nativeFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    return mDescriptor < 0 ? LastError() : kOk;
}

Status File::LinkAs(std::u16string_view path) const
{
    // The entry in /proc is a symbolic link, so AT_SYMLINK_FOLLOW is needed to link the open file
    // and not the entry. linkat never replaces: an existing path gives kFileExists.
    const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(mDescriptor);
    return Check(
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, UTF16to8(path).c_str(), AT_SYMLINK_FOLLOW));
}

Status File::Copy(std::u16string_view source, std::u16string_view destination, IfExists ifExists)
{
    if (PathUtils::IsSameFile(source, destination)) {
        return kInvalidArgument;
    }
    // Spares the work of a copy that could not be published. `ifExists` still goes to Publish,
    // since the destination may appear in the meantime.
    if (ifExists == IfExists::Fail && PathUtils::ExistsOnDisk(destination)) {
        return kFileExists;
    }
    File from;
    Status status = from.Open(source);
    if (Failed(status)) {
        return status;
    }
    PendingFile to;
    status = to.Create(destination);
    if (status == kOk) {
        status = to.Content().CopyContentFrom(from);
    }
    return status == kOk ? to.Publish(ifExists) : status;
}

Status File::Move(std::u16string_view source, std::u16string_view destination, IfExists ifExists)
{
    // Renaming a link to a file over that very file would leave only the link.
    if (PathUtils::IsSameFile(source, destination)) {
        return kInvalidArgument;
    }
    if (RenameFile(source, destination, ifExists) == 0) {
        return kOk;
    }
    // EXDEV means that the paths lie on different file systems, which a rename cannot cross.
    if (errno != EXDEV) {
        return LastError();
    }
    if (const Status status = Copy(source, destination, ifExists); Failed(status)) {
        return status;
    }
    const Status status = Delete(source);
    // The source could not be removed, so the new copy is taken back and the failed move leaves no
    // second file. When replacing was allowed the copy stays, because the former destination may
    // already be gone.
    if (Failed(status) && ifExists == IfExists::Fail) {
        Delete(destination);
    }
    return status;
}

Status File::Delete(std::u16string_view path)
{
    return Check(unlink(UTF16to8(path).c_str()));
}

Status File::Rename(std::u16string_view source, std::u16string_view destination, IfExists ifExists)
{
    // Unlike Move, this does not fall back on copying: between file systems it fails with
    // kFailure.
    return Check(RenameFile(source, destination, ifExists));
}

std::u16string File::MakeUniqueTempPath(std::u16string_view path)
{
    // The name does not grow out of the file's own, which may already be as long as a name can be.
    const std::u16string folder(path.substr(0, path.rfind(u'/') + 1));
    // Staying in the same folder keeps the temporary file on the same file system as a rule, so it
    // can be renamed to `path`. Nothing is created here.
    return folder + vodurav::utility::Guid::CreateUnique().AsString() + u".tmp";
}

} // namespace KVL
