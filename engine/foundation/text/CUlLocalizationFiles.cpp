// Reading a translation file, and the keys that translate file and folder names.
#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/memory/MemoryKernels.h"
#include "engine/foundation/text/CUlLocalization.h"

#include <cstring>

namespace {
using namespace std::string_view_literals;
using namespace Kestrine;

constexpr uint64_t kSmallestFile = 4;
constexpr uint64_t kLargestFile = 200 * 1024 * 1024;

struct SEncoding
{
    std::string_view mark;
    uint32_t unitSize;
    bool bigEndian;
};

// The first match counts, so the longer marks come first.
constexpr SEncoding kEncodings[] = {{"\xFF\xFE\0\0"sv, 4, false}, {"\xFE\xFF\0\0"sv, 4, false},
                                    {"\0\0\xFE\xFF"sv, 4, true},  {"\xFF\xFE"sv, 2, false},
                                    {"\xFE\xFF"sv, 2, true},      {"\xEF\xBB\xBF"sv, 1, false}};

template <class Unit>
std::basic_string<Unit> CopyUnits(std::string_view bytes, bool bigEndian)
{
    std::basic_string<Unit> units(bytes.size() / sizeof(Unit), 0);
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(Unit));
    if (bigEndian)
        (sizeof(Unit) == 2 ? SwapBytes16InPlace : SwapBytes32InPlace)(units.data(), units.size());
    return units;
}

CUlString DecodeByMark(std::string_view bytes)
{
    for (const SEncoding& encoding : kEncodings) {
        if (!bytes.starts_with(encoding.mark))
            continue;
        bytes.remove_prefix(encoding.mark.size());
        CUlString text;
        if (encoding.unitSize == 4)
            text.AssignUTF32(CopyUnits<char32_t>(bytes, encoding.bigEndian).c_str());
        else if (encoding.unitSize == 2)
            text.AssignWide(CopyUnits<char16_t>(bytes, encoding.bigEndian).c_str());
        else
            text.Assign(bytes);
        return text;
    }
    return bytes;
}

CUlString Unescape(const CUlString& text)
{
    CUlString result;
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        char c = text.GetAt(i);
        if (c == '\\' && i + 1 < text.GetLength()) {
            c = text.GetAt(++i);
            if (c == 'x') {
                if (text.Mid(i + 1, 2).DecodeBinaryText(&c, 1))
                    result += c;
                i += 2;
                continue;
            }
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        result += c;
    }
    return result;
}

CUlString MakeQuotedKey(const char* group, const CUlString& name)
{
    return name.IsEmpty() ? name : group + name + '=' + name + '"';
}
} // namespace

bool CUlLocalization::LoadTranslations(const CUlString& path)
{
    CUlFile file;
    if (!file.Open(path) || file.GetSize() < kSmallestFile || file.GetSize() > kLargestFile)
        return false;
    std::string bytes(file.GetSize(), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return false;

    std::map<CUlString, CUlString> translations;
    CUlString text = DecodeByMark(bytes);
    CUlString line;
    while (text.ExtractToken("\n", line)) {
        line.Trim();
        line.Unquote();
        CUlString keyPath;
        CUlString translation;
        if (!SplitKey(line, keyPath, translation))
            continue;
        keyPath.MakeUpper();
        translations[keyPath] = Unescape(translation);
    }

    const CUlMutexGuard guard(mLock);
    mAnswers.clear();
    mTranslations = std::move(translations);
    return true;
}

CUlString MakeLocalizedFileNameKey(const CUlString& path)
{
    return MakeQuotedKey("\"$$$/LocalizedFileNames/", ExtractFileName(path));
}

CUlString MakeLocalizedFolderNameKey(const CUlString& path)
{
    CUlString name = path;
    name.NormalizePath();
    name.RemovePrefix(GetParentFolder(name), false);
    return MakeQuotedKey("\"$$$/LocalizedFolderNames/", name);
}
