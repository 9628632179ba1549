// Path and name texts. Nothing here touches the file system.
#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/text/Unicode.h"

#include <cstdlib>

namespace {
constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.";
constexpr std::string_view kFileNamePunctuation = "^&'@()[],$=!#{}%+ ";

/// The length of a drive and of the one or two backslashes that start an absolute path.
size_t GetRootLength(std::string_view path)
{
    // "C:\a" gives 3, "C:a" gives 2, "\\server" gives 2, "\a" gives 1 and "a" gives 0.
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':')
        return path.substr(2).starts_with('\\') ? 3 : 2;
    return path.starts_with("\\\\") ? 2 : path.starts_with('\\') ? 1 : 0;
}

/// Applies a ".." to a list of folders; false when the list has no folder to leave.
bool LeaveFolder(std::vector<std::string_view>& folders)
{
    // Empty entries and "." name no folder of their own, so they are dropped first: with "a" and
    // "." in the list, a ".." removes both.
    while (!folders.empty() && (folders.back().empty() || folders.back() == "."))
        folders.pop_back();
    // A ".." that was kept stands for an unknown parent and cannot be cancelled by the next one,
    // so "..\..\a" keeps both.
    if (folders.empty() || folders.back() == "..")
        return false;
    folders.pop_back();
    return true;
}

// Expects backslashes only. The root is set aside, each folder goes onto a list, and each ".."
// takes the last one off: "a\b\..\c" becomes "a\c".
CUlString ResolveParentFolders(std::string_view path)
{
    CUlString result = path.substr(0, GetRootLength(path));
    const bool rooted = result.GetLastChar() == '\\';
    path.remove_prefix(result.GetLength());

    std::vector<std::string_view> folders;
    // Only parts followed by a backslash enter the list. What stands after the last one is
    // appended unchanged, even if it is "..".
    for (size_t end; (end = path.find('\\')) != kNone; path.remove_prefix(end + 1)) {
        const std::string_view folder = path.substr(0, end);
        // A ".." with nothing left to leave is dropped at a root but kept otherwise: "C:\..\a"
        // becomes "C:\a", while "a\..\..\b" becomes "..\b".
        if (folder != ".." || (!LeaveFolder(folders) && !rooted))
            folders.push_back(folder);
    }
    // An empty folder in front would turn into a root.
    for (std::string_view folder : folders) {
        // In "a\..\\b" the list holds just the empty folder between the two backslashes; writing
        // it would give "\b" instead of "b".
        if (folder.empty() && result.GetLength() <= GetRootLength(result))
            continue;
        result += folder;
        result += '\\';
    }
    result += path;
    // A path that cancels itself out, such as "a\..\", still has to name a folder.
    return result.IsEmpty() ? ".\\" : result;
}

bool IsFileNameChar(char c)
{
    return IsOneOf(c, kNameChars) || IsOneOf(c, kFileNamePunctuation);
}

/// Keeps UTF-8 sequences and the single bytes that `isAllowed(byte, resultSoFar)` accepts.
template <class IsAllowed>
CUlString Sanitized(const CUlString& text, char replacement, IsAllowed isAllowed)
{
    CUlString result;
    for (const char* at = text.GetText(); *at;) {
        const uint32_t length = GetUTF8SequenceLength(at);
        if (length == 1 && !isAllowed(*at, result))
            result += replacement;
        else
            result.Append(at, length);
        // A stray continuation byte or a sequence cut off by the terminator has length 0; the
        // cursor must still move, or the loop would not end.
        at += length > 0 ? length : 1;
    }
    return result;
}
} // namespace

void CUlString::NormalizePath()
{
    // Slashes are turned first because the later steps look for backslashes alone. A ".." counts
    // only between two of them, so "..\a" stays as it is.
    ReplaceChar('/', '\\');
    Replace("\\.\\", "\\");
    if (Contains("\\..\\"))
        Take(ResolveParentFolders(View()));
}

bool CUlString::IsPathInFolder(const CUlString& folder) const
{
    // Case is ignored, and a folder lies in itself. The byte after the prefix must be a separator,
    // or "C:\data2" would count as inside "C:\data". Neither text is normalized here, so both must
    // already use the same form.
    return StartsWith(folder, false) &&
           (GetLength() == folder.GetLength() || folder.GetLastChar() == '\\' ||
            GetAt(folder.GetLength()) == '\\');
}

// Goes byte by byte, unlike Sanitized, which steps over whole UTF-8 sequences.
void CUlString::ReplaceCharsNotIn(std::string_view set, char replacement)
{
    CUlString result(GetLength());
    for (char c : View())
        result += IsOneOf(c, set) ? c : replacement;
    Swap(result);
}

void CUlString::SanitizeName(char replacement)
{
    ReplaceCharsNotIn(kNameChars, replacement);
}

// An empty text passes; a byte outside ASCII does not.
bool CUlString::IsValidName() const
{
    return ConsistsOf(kNameChars);
}

uint32_t CUlString::SanitizeFileName(char replacement)
{
    return Take(
        Sanitized(*this, replacement, [](char c, const CUlString&) { return IsFileNameChar(c); }));
}

uint32_t CUlString::SanitizePath(char replacement)
{
    return Take(Sanitized(*this, replacement, [](char c, const CUlString& before) {
        // A colon is kept only as the second byte after a drive letter, judged by the text cleaned
        // so far: with '_', "C:\a:b" becomes "C:\a_b".
        if (c == ':')
            return before.GetLength() == 1 && IsAsciiLetter(before.GetFirstChar());
        return c == '\\' || IsFileNameChar(c);
    }));
}

bool CUlString::IsValidFileName() const
{
    // A NUL replacement drops the byte, so any offence shortens the text.
    return CUlString(*this).SanitizeFileName('\0') == GetLength();
}

bool CUlString::IsValidPath() const
{
    CUlString path = *this;
    // Unlike SanitizePath, this does not ask for a letter before the colon.
    if (path.GetAt(1) == ':')
        path.SetAt(1, '_');
    // The underscore is an allowed byte, so the swap leaves the length alone; a colon further on
    // is still dropped and fails the test.
    return path.SanitizePath('\0') == GetLength();
}

// Replaces the last run of digits by a printf-style field: "shot_0042.tga" gives "shot_%04i.tga".
// The last run counts wherever it stands, so in "a1.mp3" it is the 3 of the extension.
void CUlString::SplitFrameNumber(CUlString& pattern, uint32_t& number) const
{
    const size_t lastDigit = View().find_last_of(kDigits);
    if (lastDigit == kNone) {
        pattern = *this;
        number = 0;
        return;
    }
    const auto end = static_cast<uint32_t>(lastDigit + 1);
    // If the text starts with these digits, the search returns npos, and adding 1 wraps it to 0,
    // the wanted start.
    const auto begin = static_cast<uint32_t>(View().find_last_not_of(kDigits, lastDigit) + 1);
    const CUlString digits = Mid(begin, end - begin);
    // A width is written only for a leading zero: "7" gives "%i" and "007" gives "%03i".
    const CUlString padding = digits.GetFirstChar() == '0' ? '0' + FromUInt(end - begin) : "";
    number = digits.GetUIntValue();
    pattern = Left(begin) + '%' + padding + 'i' + Mid(end);
}

// "img%04d.png" becomes "img#.png". Fields without a zero and a width stay, as do the "%04i"
// fields that SplitFrameNumber writes.
void CUlString::ReplaceFramePatterns()
{
    constexpr uint32_t kWidestNumber = 15;
    for (uint32_t width = 1; width <= kWidestNumber && Contains("%0"); ++width)
        Replace("%0" + FromUInt(width) + 'd', "#");
}

void CUlString::ExpandEnvironmentVariables()
{
    CUlString result;
    std::string_view rest = View();
    for (size_t opening; (opening = rest.find('%')) != kNone;) {
        const size_t closing = rest.find('%', opening + 1);
        // A percent sign without a partner, or directly followed by another, is copied as text.
        // The second of such a pair is looked at again and may open a name.
        if (closing == kNone || closing == opening + 1) {
            result += rest.substr(0, opening + 1);
            rest.remove_prefix(opening + 1);
            continue;
        }
        // Values go to the result and not back into the rest, so percent signs inside a value are
        // not expanded again.
        result += rest.substr(0, opening);
        result += std::getenv(CUlString(rest.substr(opening + 1, closing - opening - 1)).GetText());
        rest.remove_prefix(closing + 1);
    }
    result += rest;
    Swap(result);
}
