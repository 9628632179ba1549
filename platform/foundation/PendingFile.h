// A new file that appears under its name only once it is whole, and that leaves nothing behind when
// the process ends on the way, however it ends.
#pragma once

#include "platform/foundation/File.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace KVL {

/// A name that a file has only for a while. As long as the object lives, RemovePendingNames removes
/// the file of that name.
class PendingName
{
public:
    PendingName() = default;
    explicit PendingName(std::u16string_view path);
    PendingName(PendingName&& other) noexcept;
    PendingName& operator=(PendingName&& other) noexcept;
    ~PendingName();

private:
    int mSlot = -1;
};

class PendingFile
{
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    /// Without a Publish, the file goes and what was at the destination stays.
    ~PendingFile();

    /// A file for writing, and reading, so that its pages may be mapped, in the folder of
    /// `destination`. It has no name until Publish; where the
    /// file system has no such files, it has a temporary name, which RemovePendingNames removes.
    Status Create(std::u16string_view destination);
    File& Content() { return mFile; }
    int Descriptor() const { return mFile.mDescriptor; }
    /// Gives the file the destination's name. With IfExists::Fail a file that appeared meanwhile
    /// stays. The file stays open. On a failure errno tells the cause.
    Status Publish(File::IfExists ifExists);

private:
    void Remember(std::u16string temporary);
    void Forget() { mName = PendingName(); }

    File mFile;
    std::u16string mDestination;
    bool mIsUnnamed = false;
    std::u16string mTemporary;
    PendingName mName;
};

/// Where a file made at `path` lies: through each link, also through one that leads to nothing yet,
/// whose target is then made there, so that a link stays a link whether or not its file exists. A
/// relative link is read from its own folder. A loop, or more links than the system follows, sets
/// `error`.
std::filesystem::path WhereLinksLead(const std::filesystem::path& path, std::error_code& error);

/// Removes the files of the pending names of the process. Safe in a signal handler: a host that
/// ends on a signal calls it first, since nothing else then removes them.
void RemovePendingNames() noexcept;

} // namespace KVL
