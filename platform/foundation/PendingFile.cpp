#include "platform/foundation/PendingFile.h"

#include "platform/core/Text.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace KVL {
namespace {

using vodurav::utility::UTF16to8;

/// A temporary name in the table that a signal handler reads: written whole before it is marked
/// as in use, so that the handler reads no half-written name and calls nothing but unlink.
struct PendingName
{
    enum State : int
    {
        kFree,
        kFilling,
        kInUse,
        kRemoving
    };
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

/// More files than this pending at once go without the table: they are still removed on any
/// ordinary end, and have no name at all where the file system allows.
constexpr size_t kMostPendingNames = 32;
std::array<PendingName, kMostPendingNames> gPendingNames;

int Claim(const std::string& path)
{
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (size_t slot = 0; slot < gPendingNames.size(); ++slot) {
        PendingName& name = gPendingNames[slot];
        int expected = PendingName::kFree;
        if (name.state.compare_exchange_strong(expected, PendingName::kFilling)) {
            std::memcpy(name.path, path.c_str(), path.size() + 1);
            name.state.store(PendingName::kInUse);
            return int(slot);
        }
    }
    return -1;
}

/// Keeps errno, which tells why an earlier step failed.
void DeleteKeepingCause(std::u16string_view path)
{
    const int cause = errno;
    File::Delete(path);
    errno = cause;
}

} // namespace

PendingFile::~PendingFile()
{
    if (!mTemporary.empty()) {
        DeleteKeepingCause(mTemporary);
    }
    Forget();
}

Status PendingFile::Create(std::u16string_view destination)
{
    mDestination = destination;
    mIsUnnamed = mFile.CreateUnnamedIn(destination) == kOk;
    if (mIsUnnamed) {
        return kOk;
    }
    Remember(File::MakeUniqueTempPath(destination));
    const Status status =
        mFile.Create(mTemporary, File::Access::Write, File::Disposition::CreateNew);
    if (Failed(status)) {
        mTemporary.clear();
        Forget();
    }
    return status;
}

Status PendingFile::Publish(File::IfExists ifExists)
{
    Status status = kOk;
    if (mIsUnnamed && ifExists == File::IfExists::Fail) {
        // A link never replaces a file.
        return mFile.LinkAs(mDestination);
    }
    if (mIsUnnamed) {
        // No system call replaces a file by one without a name: it gets a temporary one first.
        Remember(File::MakeUniqueTempPath(mDestination));
        status = mFile.LinkAs(mTemporary);
        if (Failed(status)) {
            mTemporary.clear();
            Forget();
            return status;
        }
    }
    status = File::Rename(mTemporary, mDestination, ifExists);
    if (status == kOk) {
        mTemporary.clear();
        Forget();
    }
    return status;
}

void PendingFile::Remember(std::u16string temporary)
{
    mTemporary = std::move(temporary);
    mSlot = Claim(UTF16to8(mTemporary));
}

void PendingFile::Forget()
{
    if (mSlot >= 0) {
        int expected = PendingName::kInUse;
        // A handler that is removing it ends the process; the slot stays its own.
        gPendingNames[size_t(mSlot)].state.compare_exchange_strong(expected, PendingName::kFree);
        mSlot = -1;
    }
}

void RemovePendingNames() noexcept
{
    for (PendingName& name : gPendingNames) {
        int expected = PendingName::kInUse;
        if (name.state.compare_exchange_strong(expected, PendingName::kRemoving)) {
            unlink(name.path);
        }
    }
}

} // namespace KVL
