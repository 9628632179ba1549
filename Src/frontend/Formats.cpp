/*
 * Answers the host's questions about file types and codecs from a fixed table and a few built-in
 * names, widened by what the movie client reports. The client's extensions and codecs are kept in
 * function-local statics, each behind its own mutex, so an earlier answer still serves once the
 * client is no longer available. The host walks the formats by index until IndexPastEnd, whereas
 * the codecs go out in one block of host memory. Client availability decides how many formats are
 * offered and whether a file type is supported at all.
 */
#include "Src/frontend/Formats.h"

#include "Src/frontend/HostText.h"
#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/Tovaline.h"
#include "platform/application/ApplicationType.h"
#include "platform/foundation/PathUtils.h"
#include "platform/foundation/StringUtils.h"

#include <cstring>
#include <mutex>
#include <set>

namespace {

using Extensions = std::vector<std::string>;

// The first extension is the one that the host proposes, so their order matters. A furtherType of
// 0 means that the format has no second file type.
struct FileFormat
{
    FourCC fileType;
    uint32_t flags;
    const char* nameKey;
    const char* shortNameKey;
    Extensions extensions;
    FourCC furtherType = 0;
};

// The movie entry has to stay first: without the movie client only index 0 is offered.
const FileFormat kFileFormats[] = {
    {kFileTypeMovie,
     kFormatFlagsMovie,
     "$$$/Halvane/Importers/Tovaline/Name1=QuickTime Movie",
     "$$$/Halvane/Importers/Tovaline/ShortName1=QuickTime",
     {"mov", "3gp", "3g2", "mp4", "m4v", "m4a", "qt"}},
    {kFileTypePict,
     kFormatFlagsStill,
     "$$$/Halvane/Importers/Varrowen/Name1=Macintosh PICT file",
     "$$$/Halvane/Importers/Varrowen/ShortName1=Macintosh PICT",
     {"pct", "pict"}},
    {kFileTypeDVStream,
     kFormatFlagsMovie,
     "$$$/Halvane/Importers/Tovaline/Name2=DV Stream",
     "$$$/Halvane/Importers/Tovaline/ShortName2=DV",
     {"dv"}},
    {kFileTypeAiff,
     kFormatFlagsSound,
     "$$$/Halvane/Importers/Dunmore/Name=Macintosh Audio AIFF",
     "$$$/Halvane/Importers/Dunmore/ShortName=Audio Interchange",
     {"aif", "aiff"},
     kFileTypeAifc},
};

constexpr char kNameOf10BitYuv[] = "$$$/Halvane/Importers/Tovaline/"
                                   "Uncompressed_YUV_10_bit_4_2_2=Uncompressed YUV 10 bit 4:2:2";
constexpr char kNameOf8BitYuv[] =
    "$$$/Halvane/Importers/Tovaline/Uncompressed_YUV_8_bit_4_2_2=Uncompressed YUV 8 bit 4:2:2";

bool IsEditor()
{
    return SVH::GetApplicationType() == SVH::ApplicationType::Editor;
}

/// The extensions of the files that the movie client opens, asked for once, while it is
/// available. Those of formats that the host reads otherwise are left out.
const Extensions& ListClientExtensions()
{
    static std::mutex lock;
    static Extensions extensions;
    std::lock_guard guard(lock);
    // An empty list counts as not yet asked, so a call made before the client is available does
    // not fix the answer for good.
    if (extensions.empty() && IsClientAvailable()) {
        std::vector<std::pair<std::string, std::string>> formats;
        GetClient()->GetFileExtensions(formats);
        for (const auto& [extension, name] : formats) {
            // Folding serves the comparison only; the list keeps the client's own spelling.
            const std::u16string folded =
                vodurav::utility::FoldCase(vodurav::utility::UTF8to16(extension));
            if (folded != u"avi" && folded != u"wmv") {
                extensions.push_back(extension);
            }
        }
    }
    return extensions;
}

/// The usual extensions first, since the host proposes the first; then all of them in order,
/// the movie client's among them.
Extensions ListMovieExtensions(Extensions usual)
{
    std::set<std::string> all(usual.begin(), usual.end());
    if (IsEditor()) {
        all.insert({"dv", "dif", "pct", "pict", "avi", "vfw", "gif"});
    }
    const Extensions& client = ListClientExtensions();
    all.insert(client.begin(), client.end());
    // The usual extensions are in the set too, so they appear twice: first in their given order,
    // then again among the sorted ones.
    usual.insert(usual.end(), all.begin(), all.end());
    return usual;
}

/// A list that is too long for the field ends after the last extension that fits.
void WriteExtensions(const Extensions& extensions, std::span<char> field)
{
    std::ranges::fill(field, '\0');
    for (const std::string& extension : extensions) {
        // At least one zero byte must remain behind the terminator to end the whole list. In a
        // field of 8, "mov" takes 4 bytes and leaves 4; "3gp" would need all 4, so the list stops
        // there.
        if (extension.size() + 1 >= field.size()) {
            return;
        }
        extension.copy(field.data(), extension.size());
        field = field.subspan(extension.size() + 1);
    }
}

using CodecList = std::vector<CodecSubtypeEntry>;

CodecSubtypeEntry MakeCodecEntry(FourCC codec, std::u16string_view name)
{
    CodecSubtypeEntry entry{codec, {}};
    // Room is counted in bytes and spares the last character, which stays zero from the
    // initialisation, so a name that is cut short is still terminated.
    const size_t room = sizeof entry.name - sizeof(char16_t);
    std::memcpy(entry.name, name.data(), std::min(name.size() * sizeof(char16_t), room));
    return entry;
}

CodecSubtypeEntry* FindCodec(CodecList& codecs, FourCC codec)
{
    // Searches from the back, so the last of several entries for a codec is found. The pointer is
    // good only until the list grows.
    const auto last = std::find_if(codecs.rbegin(), codecs.rend(),
                                   [&](const auto& entry) { return entry.codec == codec; });
    return last != codecs.rend() ? &*last : nullptr;
}

// Overwrites the entry found for the codec, or appends one if there is none.
void NameCodec(CodecList& codecs, FourCC codec, const char* nameKey)
{
    CodecSubtypeEntry* listed = FindCodec(codecs, codec);
    (listed ? *listed : codecs.emplace_back()) = MakeCodecEntry(codec, GetLocalizedString(nameKey));
}

} // namespace

ImportResult GetIndexedFileFormat(int32_t index, FileFormatRecord& record)
{
    // The result is not needed here; the client is asked before its availability sets the number
    // of formats below.
    ListClientExtensions();
    // The cast turns a negative index into a huge one, -1 into 4294967295, so a single comparison
    // rejects both ends.
    if (uint32_t(index) >= (IsClientAvailable() ? std::size(kFileFormats) : 1)) {
        return ImportResult::IndexPastEnd;
    }
    const FileFormat& format = kFileFormats[index];
    record.fileType = format.fileType;
    record.flags = format.flags;
    CopyRecordText(KVL::MakeStdString(GetLocalizedString(format.nameKey)), record.name);
    CopyRecordText(KVL::MakeStdString(GetLocalizedString(format.shortNameKey)), record.shortName);
    WriteExtensions(format.fileType == kFileTypeMovie ? ListMovieExtensions(format.extensions)
                                                      : format.extensions,
                    record.extensions);
    if (format.furtherType != 0) {
        record.furtherTypeCount = 1;
        record.furtherType = format.furtherType;
    }
    return ImportResult::Ok;
}

namespace {

/// The movie client's codecs, as it last listed them while it was available.
CodecList ListClientCodecs()
{
    static std::mutex lock;
    static CodecList codecs;
    std::lock_guard guard(lock);
    if (IsClientAvailable()) {
        std::vector<std::pair<uint32_t, std::u16string>> listed;
        GetClient()->GetCodecList(listed);
        // Each successful query replaces the previous list instead of adding to it.
        codecs.clear();
        for (const auto& [codec, name] : listed) {
            codecs.push_back(MakeCodecEntry(codec, name));
        }
    }
    return codecs;
}

} // namespace

ImportResult GetCodecSubtypeName(const HostParams& hostParams, CodecListRecord& record)
{
    // This is a copy, so the names added below never reach the cached list.
    CodecList codecs = ListClientCodecs();
    NameCodec(codecs, MakeFourCC("v210"), kNameOf10BitYuv);
    NameCodec(codecs, MakeFourCC("2vuy"), kNameOf8BitYuv);
    // Unlike the two names above, which replace the client's, this one only fills a gap.
    if (IsEditor() && !FindCodec(codecs, MakeFourCC("UYVY"))) {
        NameCodec(codecs, MakeFourCC("UYVY"), kNameOf8BitYuv);
    }
    // Never 0, since the two names above are always in the list.
    const size_t size = codecs.size() * sizeof(CodecSubtypeEntry);
    void* entries = hostParams.GetMemoryFunctions().NewPointer(uint32_t(size));
    if (!entries) {
        return ImportResult::OutOfMemory;
    }
    record.entries = static_cast<CodecSubtypeEntry*>(std::memcpy(entries, codecs.data(), size));
    return ImportResult::Ok;
}

ImportResult QueryFileTypeSupport(const Tovaline& instance)
{
    // The extension is compared with its dot and in folded case, so ".MP4" is refused like ".mp4".
    const std::u16string extension =
        vodurav::utility::FoldCase(KVL::PathUtils::GetExtensionPart(instance.filePath));
    return IsClientAvailable() && extension != u".3gp" && extension != u".mp4"
               ? ImportResult::Ok
               : ImportResult::FileTypeRefused;
}
