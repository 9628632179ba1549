/*
 * Writes an output so that it appears under its name only when Commit succeeds, except for
 * standard output and things like pipes and devices, which are written directly. Bytes go through
 * a stdio stream, or round it with writev for rows scattered in memory, or straight into the
 * mapped file that MapRoom hands out. Errors are thrown as std::system_error, mostly by Fail from
 * errno. Commit gives up the stream, so it is called once and last.
 */
#include "host/output/OutputFile.h"

#include "platform/core/Text.h"
#include "platform/foundation/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace Solvane {

namespace fs = std::filesystem;
using vodurav::utility::UTF8to16;

OutputFile::OutputFile(const fs::path& path, const fs::path& source) : mName(path.native())
{
    if (mName == kStandardOutput) {
        mName = "standard output";
        mStream = stdout;
        return;
    }
    std::error_code error;
    // Compares the files themselves, so a link to the input or another spelling of its path is
    // caught. If either does not exist the answer is false, and writing goes on.
    if (fs::equivalent(path, source, error)) {
        throw std::system_error(make_error_code(std::errc::file_exists),
                                mName + ": will not write over the input");
    }
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        mStream = std::fopen(path.c_str(), "wbe");
    } else {
        // A link stays a link: what it leads to is replaced, or made.
        const fs::path finalPath = KVL::WhereLinksLead(path, error);
        if (error) {
            throw std::system_error(error, mName + ": cannot write");
        }
        mPending = std::make_unique<KVL::PendingFile>();
        if (mPending->Create(UTF8to16(finalPath.native())) == KVL::kOk) {
            // The stream gets a descriptor of its own, because fclose closes it while the pending
            // file still needs one to be published.
            const int descriptor = fcntl(mPending->Descriptor(), F_DUPFD_CLOEXEC, 0);
            mStream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
            if (descriptor >= 0 && !mStream) {
                close(descriptor);
            }
        }
    }
    if (!mStream) {
        Fail();
    }
}

OutputFile::~OutputFile()
{
    Unmap();
    // Without a Commit the stream is closed but Publish is not called.
    if (mStream && mStream != stdout) {
        std::fclose(mStream);
    }
}

void OutputFile::Write(std::span<const uint8_t> bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), mStream) != bytes.size()) {
        Fail();
    }
}

void OutputFile::Write(std::string_view text)
{
    Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void OutputFile::Write(std::span<const std::span<const uint8_t>> pieces)
{
    // What the stream holds goes first.
    if (std::fflush(mStream) != 0) {
        Fail();
    }
    const int descriptor = fileno(mStream);
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::span<const uint8_t> piece : pieces) {
        // With empty pieces left out, a writev that returns 0 can only mean that nothing gets
        // through, which is an error below.
        if (!piece.empty()) {
            vectors.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
        }
    }
    for (size_t first = 0; first < vectors.size();) {
        const auto count = int(std::min<size_t>(vectors.size() - first, IOV_MAX));
        const ssize_t written = ::writev(descriptor, &vectors[first], count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail();
        }
        if (written == 0) {
            // A return of 0 sets no errno, and Fail reports whatever errno holds.
            errno = EIO;
            Fail();
        }
        // A short write leaves the rest of a piece, and the pieces after it, for the next call.
        auto left = size_t(written);
        // For three pieces of 100 bytes and 150 written, the first is passed over with 50 left,
        // and the second then starts 50 bytes further on with 50 to go.
        while (first < vectors.size() && left >= vectors[first].iov_len) {
            left -= vectors[first++].iov_len;
        }
        if (left > 0) {
            vectors[first].iov_base = static_cast<uint8_t*>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
}

std::span<uint8_t> OutputFile::MapRoom(size_t size)
{
    // ftell counts bytes still in the stream's buffer, so room is given only before the first
    // write. The stream stays at position 0 afterwards.
    if (!mPending || size == 0 || !mRoom.empty() || std::ftell(mStream) != 0) {
        return {};
    }
    const int descriptor = fileno(mStream);
    // fallocate, and not posix_fallocate, which writes zeros where blocks cannot be reserved.
    if (::fallocate(descriptor, 0, 0, off_t(size)) != 0) {
        // These mean that blocks cannot be reserved here, and the caller has to do without the
        // room. Other errors, such as a full disk, are thrown.
        if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
            return {};
        }
        Fail();
    }
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (pages == MAP_FAILED) {
        // Written instead, over the blocks that stay reserved.
        return {};
    }
    mRoom = {static_cast<uint8_t*>(pages), size};
    return mRoom;
}

void OutputFile::Unmap()
{
    if (!mRoom.empty()) {
        ::munmap(mRoom.data(), mRoom.size());
        mRoom = {};
    }
}

void OutputFile::Commit()
{
    Unmap();
    // Taken out of the member first, so that the destructor does not close the stream again when
    // Fail throws. Buffered bytes may reach the file only in fclose, so its result decides whether
    // the file may be published.
    std::FILE* stream = std::exchange(mStream, nullptr);
    if ((stream == stdout ? std::fflush(stream) : std::fclose(stream)) != 0) {
        Fail();
    }
    if (mPending && mPending->Publish(KVL::File::IfExists::Replace) != KVL::kOk) {
        Fail();
    }
    mPending.reset();
}

void OutputFile::Fail() const
{
    // Saved before the message is built, which could change errno. For the same reason, callers
    // must make no other call between the failure and Fail.
    const int cause = errno;
    throw std::system_error(cause, std::generic_category(), mName + ": cannot write");
}

void Print(std::string_view text)
{
    OutputFile output(kStandardOutput);
    output.Write(text);
    // Flushes standard output, so a write that fails late still throws from here.
    output.Commit();
}

} // namespace Solvane
