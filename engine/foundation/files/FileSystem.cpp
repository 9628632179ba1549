#include "engine/foundation/files/FileSystem.h"

#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/files/CUlFileFind.h"
#include "engine/foundation/files/CUlHeapBuffer.h"
#include "engine/foundation/files/CUlPosixFile.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kRemoveAttempts = 10;
constexpr std::chrono::milliseconds kRemovePause{100};
constexpr char kWriteProbeName[] = ".ulvara.test";

/// Anything but a folder; a link counts as itself, whatever it points to.
bool IsFileOrLink(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::exists(status) && !fs::is_directory(status);
}

bool RemoveNativeFile(const fs::path& path)
{
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        if (unlink(path.c_str()) == 0)
            return true;
        if (!IsFileOrLink(path))
            return false;
        std::this_thread::sleep_for(kRemovePause);
    }
    return false;
}

/// Works on native names throughout: as a path text, a name with a backslash would lead elsewhere.
bool EmptyNativeFolder(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        const bool removed = IsFileOrLink(path)
                                 ? RemoveNativeFile(path)
                                 : EmptyNativeFolder(path) && rmdir(path.c_str()) == 0;
        if (!removed)
            return false;
    }
    return !error;
}

bool IsSameFile(const CUlString& a, const CUlString& b)
{
    std::error_code error;
    return fs::equivalent(ToNativePath(a), ToNativePath(b), error);
}

/// `readBack` is a second handle on the destination, or null to skip the comparison.
bool CopyChunks(CUlFile& source, CUlFile& destination, CUlFile* readBack, uint64_t chunkSize)
{
    const uint64_t size = source.GetSize();
    chunkSize = source.RoundUpToSector(std::min(chunkSize, size));

    Kestrine::CUlHeapBuffer chunk, copy;
    for (uint64_t offset = 0; offset < size; offset += chunkSize) {
        const uint64_t count = std::min(chunkSize, size - offset);
        if (!chunk.ReadFromFile(source, offset, count) ||
            !destination.WriteAll(chunk.GetData(), count))
            return false;
        if (readBack && (!copy.ReadFromFile(*readBack, offset, count) ||
                         std::memcmp(chunk.GetData(), copy.GetData(), count) != 0))
            return false;
    }
    return true;
}

} // namespace

bool FileExists(const CUlString& path, bool checkListing)
{
    if (CUlFile().Open(path))
        return true;
    if (!checkListing)
        return false;

    if (ExtractFileName(path).FindOneOf("*?") >= 0) {
        CUlFileFind listing(path);
        return listing.FindNext() && !listing.IsDirectory();
    }
    // A listing would ignore case and split the name at commas, and so find other files.
    std::error_code error;
    const fs::file_status status = fs::status(ToNativePath(path), error);
    return fs::exists(status) && !fs::is_directory(status);
}

bool FolderExists(const CUlString& path)
{
    std::error_code error;
    return fs::is_directory(ToNativePath(path), error);
}

bool CopyFileTo(const CUlString& source, const CUlString& destination, bool failIfExists)
{
    const fs::path from = ToNativePath(source);
    const fs::path to = ToNativePath(destination);
    const auto options =
        failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;

    std::error_code error;
    if (!fs::copy_file(from, to, options, error))
        return false;
    const fs::file_time_type modified = fs::last_write_time(from, error);
    if (!error)
        fs::last_write_time(to, modified, error);
    return true;
}

bool CopyFileVerified(const CUlString& source, const CUlString& destination, bool failIfExists,
                      uint64_t chunkSize, bool verify)
{
    if (chunkSize == 0 || IsSameFile(source, destination) ||
        (failIfExists && FileExists(destination, true)))
        return false;

    const auto openForReading = [](CUlFile& file, const CUlString& path) {
        return file.Open(path, CUlFile::Mode::Read, CUlFile::Disposition::OpenExisting, true);
    };
    CUlFile from, to, readBack;
    if (!openForReading(from, source) || !to.Create(destination, true) ||
        (verify && !openForReading(readBack, destination)))
        return false;
    return CopyChunks(from, to, verify ? &readBack : nullptr, chunkSize) && to.Close();
}

bool CreateFolderTree(const CUlString& path)
{
    std::error_code error;
    fs::create_directories(ToNativePath(path), error);
    return FolderExists(path);
}

bool RemoveFileWithRetry(const CUlString& path)
{
    return RemoveNativeFile(ToNativePath(path));
}

bool RemoveFolderTree(const CUlString& path, bool recursive)
{
    // With a last separator, the system would follow a link.
    std::string folder = ToNativePath(path);
    while (folder.ends_with('/'))
        folder.pop_back();

    // The system never removes a folder named by dots, so it must not be emptied either.
    const fs::path name = fs::path(folder).filename();
    if (name.empty() || name == "." || name == ".." || IsFileOrLink(folder))
        return false;
    return (!recursive || EmptyNativeFolder(folder)) && rmdir(folder.c_str()) == 0;
}

bool CanAppendToFile(const CUlString& path)
{
    return CUlPosixFile().Open(path, "ab");
}

bool IsFolderWritable(const CUlString& folder)
{
    const CUlString probe = MakePath("", folder, kWriteProbeName, "");
    if (IsFileOrLink(ToNativePath(probe)) && !RemoveFileWithRetry(probe))
        return false;
    if (!CUlPosixFile().Open(probe, "wx"))
        return false;
    RemoveFileWithRetry(probe);
    return true;
}
