/*
 * Keeps a yes-or-no result as a short fixed-length UTF-16 text in a file that the media finds by
 * key. Writing publishes the file first and registers it afterwards; reading goes from the key to
 * the path to the text, and any step that fails counts as no record.
 */
#include "Src/mpeg/video/DecodeTestRecord.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/PendingFile.h"

using KVL::File;
using KVL::PathUtils::ToNormalizedPath;

namespace {

constexpr char16_t kKey[] = u"qtmpegvideotype";
constexpr std::u16string_view kExtension = u"vidType";

constexpr std::u16string_view kPassed = u"Version:1;NativeDecode:1";
constexpr std::u16string_view kFailed = u"Version:1;NativeDecode:0";
// The index of the version digit, just after the eight characters of "Version:".
constexpr size_t kVersionPlace = 8;
constexpr size_t kRecordSize = kPassed.size() * sizeof(char16_t);

} // namespace

std::optional<bool> ReadDecodeTestRecord(const CachedMedia& media)
{
    const std::u16string path = media.FindByKey(kKey);
    std::array<char16_t, kPassed.size()> text{};
    size_t bytesRead = 0;
    File file;
    // Only the version digit and the last character are compared, and the last one carries the
    // result. A file shorter than the 48 bytes of a record is refused.
    if (path.empty() || KVL::Failed(file.Open(ToNormalizedPath(path))) ||
        KVL::Failed(file.Read(text.data(), kRecordSize, bytesRead)) || bytesRead != kRecordSize ||
        text[kVersionPlace] != kPassed[kVersionPlace] ||
        (text.back() != kPassed.back() && text.back() != kFailed.back())) {
        return std::nullopt;
    }
    return text.back() == kPassed.back();
}

void WriteDecodeTestRecord(const CachedMedia& media, bool passed)
{
    const std::u16string path = media.MakePath(kExtension);
    if (path.empty()) {
        return;
    }
    // Another open of the same media must not see half a record.
    KVL::PendingFile file;
    if (KVL::Failed(file.Create(ToNormalizedPath(path))) ||
        KVL::Failed(file.Content().Write((passed ? kPassed : kFailed).data(), kRecordSize)) ||
        KVL::Failed(file.Publish(File::IfExists::Replace))) {
        return;
    }
    // Reading gets the path by the key alone, so an unregistered file would not be found.
    if (!media.Register(path, kKey)) {
        File::Delete(path);
    }
}
