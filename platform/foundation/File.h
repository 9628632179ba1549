// Regular files: one open file, and operations on whole files by path.
#pragma once

#include "platform/foundation/Status.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace KVL {

class File
{
public:
    enum class Access
    {
        Read = 1,
        Write = 2,
        ReadWrite = 3
    };
    enum class Disposition
    {
        CreateNew = 1,
        CreateAlways = 2,
        OpenExisting = 8
    };
    enum class Origin
    {
        Start,
        Current,
        End
    };
    enum class IfExists
    {
        Fail,
        Replace
    };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    /// Refuses whatever is not a regular file, so that a pipe or a device cannot block the caller.
    Status Create(std::u16string_view path, Access access, Disposition disposition);
    /// Opens an existing file for reading.
    Status Open(std::u16string_view path);
    Status Close();
    bool IsOpen() const { return mDescriptor >= 0; }

    /// Both reads succeed with fewer bytes only at the end of the file.
    Status Read(void* buffer, size_t size, size_t& bytesRead);
    /// Leaves the file pointer alone; several threads may call it at once.
    Status ReadAt(uint64_t offset, void* buffer, size_t size, size_t& bytesRead) const;
    /// Writes everything or fails.
    Status Write(const void* data, size_t size);

    Status SetFilePointer(int64_t offset, Origin origin = Origin::Start);
    Status GetFilePointer(uint64_t& position) const;

    static Status SizeOnDisk(std::u16string_view path, uint64_t& size);
    /// In nanoseconds since 1970.
    static Status GetLastModificationTime(std::u16string_view path, uint64_t& time);
    /// Changes whenever the file is written, replaced or given another modification time: its
    /// device and inode with the time of its last change of status, which no one can set back.
    static Status GetChangeStamp(std::u16string_view path, std::array<uint64_t, 4>& stamp);

    /// The destination appears whole or not at all. A copy onto the source itself is refused.
    static Status Copy(std::u16string_view source, std::u16string_view destination,
                       IfExists ifExists = IfExists::Replace);
    /// Across file systems the source goes only once its copy is whole and on the disk.
    static Status Move(std::u16string_view source, std::u16string_view destination,
                       IfExists ifExists = IfExists::Replace);
    static Status Delete(std::u16string_view path);

    /// A path in the same folder as `path` that no one else will use.
    static std::u16string MakeUniqueTempPath(std::u16string_view path);

private:
    friend class PendingFile;

    /// Leaves the file open, its content on the disk.
    Status CopyContentFrom(const File& source);
    /// A file for writing, and reading, in the folder of `path`, without a name until LinkAs gives
    /// it one.
    Status CreateUnnamedIn(std::u16string_view path);
    /// Fails when something is there already.
    Status LinkAs(std::u16string_view path) const;
    /// Leaves the cause of a failure in errno.
    static Status Rename(std::u16string_view source, std::u16string_view destination,
                         IfExists ifExists);

    int mDescriptor = -1;
};

} // namespace KVL
