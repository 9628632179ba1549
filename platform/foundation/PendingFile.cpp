#include "platform/foundation/PendingFile.h"

#include "platform/core/Text.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace KVL {
namespace {

using vodurav::utility::UTF16to8;

/// A temporary name in the table that a signal handler reads: written whole before it is marked
/// as in use, so that the handler reads no half-written name and calls nothing but unlink.
struct NameSlot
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
std::array<NameSlot, kMostPendingNames> gPendingNames;

int Claim(const std::string& path)
{
    if (path.empty()) {
        return -1;
    }
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (size_t slot = 0; slot < gPendingNames.size(); ++slot) {
        NameSlot& name = gPendingNames[slot];
        int expected = NameSlot::kFree;
        if (name.state.compare_exchange_strong(expected, NameSlot::kFilling)) {
            std::memcpy(name.path, path.c_str(), path.size() + 1);
            name.state.store(NameSlot::kInUse);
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

PendingName::PendingName(std::u16string_view path) : mSlot(Claim(UTF16to8(path))) {}

PendingName::PendingName(PendingName&& other) noexcept : mSlot(std::exchange(other.mSlot, -1)) {}

PendingName& PendingName::operator=(PendingName&& other) noexcept
{
    std::swap(mSlot, other.mSlot);
    return *this;
}

PendingName::~PendingName()
{
    if (mSlot >= 0) {
        int expected = NameSlot::kInUse;
        // A handler that is removing it ends the process; the slot stays its own.
        gPendingNames[size_t(mSlot)].state.compare_exchange_strong(expected, NameSlot::kFree);
    }
}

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
        mFile.Create(mTemporary, File::Access::ReadWrite, File::Disposition::CreateNew);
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
    mName = PendingName(mTemporary);
}

std::filesystem::path WhereLinksLead(const std::filesystem::path& path, std::error_code& error)
{
    // As many links as the system follows in one path before it calls them a loop.
    constexpr int kMostLinks = 40;
    error.clear();
    std::filesystem::path at = path;
    for (int links = 0; std::filesystem::is_symlink(std::filesystem::symlink_status(at, error));
         ++links) {
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) {
            return {};
        }
        if (links == kMostLinks) {
            error = make_error_code(std::errc::too_many_symbolic_link_levels);
            return {};
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    // A path that does not exist is no error here: the file is to be made.
    error.clear();
    return at;
}

void RemovePendingNames() noexcept
{
    for (NameSlot& name : gPendingNames) {
        int expected = NameSlot::kInUse;
        if (name.state.compare_exchange_strong(expected, NameSlot::kRemoving)) {
            unlink(name.path);
        }
    }
}

} // namespace KVL
