/*
 * Answers questions about paths and disks, partly from the text alone and partly by asking the
 * file system with the path in UTF-8. Errors of the file system come back as false, an empty
 * string or a status, not as exceptions.
 */
#include "platform/foundation/PathUtils.h"

#include "platform/core/Text.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <sys/stat.h>

using vodurav::utility::UTF16to8;
using vodurav::utility::UTF8to16;

namespace KVL::PathUtils {

bool ExistsOnDisk(std::u16string_view path)
{
    std::error_code error;
    return std::filesystem::exists(UTF16to8(path), error);
}

bool IsSameFile(std::u16string_view first, std::u16string_view second)
{
    std::error_code error;
    return std::filesystem::equivalent(UTF16to8(first), UTF16to8(second), error);
}

std::u16string GetExtensionPart(std::u16string_view path)
{
    // Looking for the slash as well keeps a folder's dot out: "/a.b/clip" stops at the slash and
    // gives nothing, while "/a.b/clip.tar.gz" gives ".gz".
    const size_t mark = path.find_last_of(u"./");
    const bool found = mark != std::u16string_view::npos && path[mark] == u'.';
    return found ? std::u16string(path.substr(mark)) : std::u16string();
}

std::u16string AddTrailingSlash(std::u16string_view path)
{
    std::u16string result(path);
    if (!result.empty() && result.back() != u'/') {
        result += u'/';
    }
    return result;
}

std::u16string ToNormalizedPath(std::u16string_view path)
{
    std::error_code error;
    std::filesystem::path result;
    // Iteration skips doubled separators, so "/a/.//b" is rebuilt as "/a/b".
    for (const auto& step : std::filesystem::absolute(UTF16to8(path), error)) {
        if (step != ".") {
            result /= step;
        }
    }
    return UTF8to16(result.native());
}

} // namespace KVL::PathUtils

namespace KVL::DiskUtils {

Status GetEfficientDiskBufferSizeFromPath(std::u16string_view path, uint32_t& size)
{
    // Network file systems suggest megabytes, which would multiply the cost of small samples.
    constexpr blksize_t kSmallest = 512;
    constexpr blksize_t kLargest = 65536;

    struct stat facts;
    if (stat(UTF16to8(path).c_str(), &facts) != 0) {
        return kFileNotFound;
    }
    // Clamped first, then rounded down to a power of two: 1048576 gives 65536, 5000 gives 4096 and
    // 100 gives 512.
    size = std::bit_floor(uint32_t(std::clamp(facts.st_blksize, kSmallest, kLargest)));
    return kOk;
}

} // namespace KVL::DiskUtils
