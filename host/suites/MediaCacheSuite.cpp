// The media cache, in Solvane/MediaCache under the XDG cache folder. A registration is a small file
// that holds the registered path and is named by a hash of the identifiers and the key, so that
// several processes can share the cache without a lock.
#include "host/suites/HostServices.h"
#include "host/suites/TextBuffer.h"
#include "platform/core/Hashes.h"
#include "platform/core/Text.h"
#include "platform/foundation/File.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/PendingFile.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace Solvane {
namespace {

using KVL::File;
using vodurav::utility::Murmur3Mixer;
using vodurav::utility::UTF16to8;
using vodurav::utility::UTF8to16;

/// Made on first need; empty when that fails.
std::u16string GetFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (cacheHome && *cacheHome == '/') {
        folder = cacheHome;
    } else if (home && *home == '/') {
        folder = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    folder /= "Solvane/MediaCache";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::u16string() : UTF8to16(folder.native());
}

std::u16string GetRegistrationPath(const char* documentId, const char* contentId,
                                   const char16_t* key)
{
    const std::u16string folder = GetFolder();
    const auto name = Murmur3Mixer().Mix(documentId).Mix(contentId).Mix(key).ToGuid();
    return folder.empty() ? folder : folder + u'/' + name.AsString() + u".entry";
}

SuiteResult GetCacheFolder(const char16_t*, int32_t capacity, char16_t* buffer)
{
    const std::u16string folder = GetFolder();
    return folder.empty() ? kSuiteFailed : CopyText<char16_t>(folder, buffer, capacity);
}

SuiteResult GetMediaIdentifiers(const char16_t* mediaPath, int32_t, char* documentId,
                                char* contentId)
{
    uint64_t size = 0;
    uint64_t time = 0;
    std::array<uint64_t, 4> stamp{};
    if (KVL::Failed(File::SizeOnDisk(mediaPath, size)) ||
        KVL::Failed(File::GetLastModificationTime(mediaPath, time)) ||
        KVL::Failed(File::GetChangeStamp(mediaPath, stamp))) {
        return kSuiteNotFound;
    }
    Murmur3Mixer hash;
    hash.Mix(KVL::PathUtils::ToNormalizedPath(mediaPath));
    CopyText<char>(hash.ToGuid().AsUTF8String(), documentId, kGuidTextSize);
    // Size and modification time alone stay the same for a file that is replaced by a copy that
    // kept its time, or rewritten within the time's resolution on some file systems.
    hash.Mix(size).Mix(time);
    for (const uint64_t part : stamp) {
        hash.Mix(part);
    }
    return CopyText<char>(hash.ToGuid().AsUTF8String(), contentId, kGuidTextSize);
}

SuiteResult RegisterFile(const char* documentId, const char* contentId, const char16_t* filePath,
                         const char16_t* key, const char16_t*)
{
    const std::u16string registration = GetRegistrationPath(documentId, contentId, key);
    if (registration.empty()) {
        return kSuiteFailed;
    }
    const std::string text = UTF16to8(filePath);
    KVL::PendingFile file;
    return file.Create(registration) == KVL::kOk &&
                   file.Content().Write(text.data(), text.size()) == KVL::kOk &&
                   file.Publish(File::IfExists::Replace) == KVL::kOk
               ? kSuiteOk
               : kSuiteFailed;
}

SuiteResult FindFile(int32_t capacity, char16_t* filePath, const char* documentId,
                     const char* contentId, const char16_t* key)
{
    char text[PATH_MAX];
    size_t length = 0;
    File file;
    if (KVL::Failed(file.Open(GetRegistrationPath(documentId, contentId, key))) ||
        KVL::Failed(file.Read(text, sizeof text, length)) || length == 0) {
        return kSuiteNotFound;
    }
    return CopyText<char16_t>(UTF8to16({text, length}), filePath, capacity);
}

} // namespace

// An extension is a key like any other.
const MediaAcceleratorSuite kMediaAcceleratorSuite{GetCacheFolder, GetMediaIdentifiers,
                                                   RegisterFile, FindFile, FindFile};

} // namespace Solvane
