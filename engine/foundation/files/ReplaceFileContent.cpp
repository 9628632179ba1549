#include "engine/foundation/files/ReplaceFileContent.h"

#include "engine/foundation/files/NativePath.h"
#include "platform/core/Text.h"
#include "platform/foundation/PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

bool ReplaceFileContent(const CUlString& path, std::string_view bytes)
{
    std::error_code error;
    // A link stays a link, also one that leads to nothing yet.
    const std::filesystem::path end = KVL::WhereLinksLead(ToNativePath(path), error);
    const std::string target =
        error ? std::string() : std::filesystem::weakly_canonical(end, error).native();
    if (error || target.empty())
        return false;

    struct stat old = {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0))
        return false;

    // Written without a name, so that others see the old content or the new, and nothing is left
    // of a save that stops on the way.
    KVL::PendingFile file;
    if (file.Create(vodurav::utility::UTF8to16(target)) != KVL::kOk)
        return false;
    if (exists)
        fchmod(file.Descriptor(), old.st_mode & ACCESSPERMS); // some file systems have none
    return file.Content().Write(bytes.data(), bytes.size()) == KVL::kOk &&
           fsync(file.Descriptor()) == 0 && file.Publish(KVL::File::IfExists::Replace) == KVL::kOk;
}
