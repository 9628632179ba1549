/*
 * Takes path texts apart and joins them, without checking that anything exists. SplitPath and
 * MakePath do the main work: the Extract functions are calls of SplitPath with some outputs left
 * null, and ExtractFolder joins two of the parts again. Paths are mostly normalised first, so that
 * later searches need to look for the backslash only. Two functions also depend on outside
 * folders: MakeAbsolutePath on the documents folder and SplitProjectRelativePath on the project
 * folder.
 */
#include "engine/foundation/files/Paths.h"

#include "engine/foundation/files/Folders.h"
#include "engine/foundation/system/SettingsHooks.h"

#include <string>
#include <string_view>

namespace {

constexpr size_t kDriveLength = 2;
constexpr std::string_view kServerPrefix = "\\\\";
constexpr std::string_view kNetworkResourcePrefix = "\\\\\\";
constexpr size_t kNone = std::string_view::npos;

CUlString Normalized(CUlString path)
{
    path.NormalizePath();
    return path;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string_view WithoutLeadingSeparator(std::string_view text)
{
    return text.substr(!text.empty() && IsSeparator(text.front()) ? 1 : 0);
}

/// An empty path stays empty: a separator would turn it into the root.
void EndWithSeparator(std::string& path)
{
    if (!path.empty() && !IsSeparator(path.back()))
        path += '\\';
}

bool IsRooted(const CUlString& path)
{
    // "C:\a" is rooted, but "C:a" is not.
    return IsSeparator(path.GetFirstChar()) ||
           (HasDrive(path) && path.View().substr(kDriveLength).starts_with('\\'));
}

/// The drive or the server that a path lies on; empty for a local or a relative path.
CUlString GetVolume(const CUlString& path)
{
    if (HasDrive(path))
        return path.Left(kDriveLength);
    if (!IsServerPath(path))
        return {};
    // The search starts behind the two leading backslashes: "\\name\share\a" gives "\\name".
    const size_t end = path.View().find('\\', kServerPrefix.size());
    return end == kNone ? CUlString() : CUlString(path.View().substr(0, end));
}

} // namespace

void SplitPath(CUlString path, CUlString* drive, CUlString* folder, CUlString* name,
               CUlString* extension)
{
    path.NormalizePath();
    path.Trim("\"");

    std::string_view rest = path.View();
    // Cuts a part off the front of the rest, also when nobody wants it, since the next part starts
    // where this one ends. substr limits the count, so npos takes all that is left.
    const auto take = [&rest](size_t count, CUlString* part) {
        const std::string_view taken = rest.substr(0, count);
        rest.remove_prefix(taken.size());
        if (part)
            *part = taken;
    };
    take(HasDrive(path) ? kDriveLength : 0, drive);
    const size_t lastSeparator = rest.rfind('\\');
    take(lastSeparator == kNone ? 0 : lastSeparator + 1, folder);
    // The folder is gone by now, so a dot in a folder's name cannot split the path.
    // "C:\a\b.tar.gz" ends as "C:", "\a\", "b.tar" and ".gz". Without a dot the whole rest is the
    // name and the extension is empty.
    take(rest.rfind('.'), name);
    take(rest.size(), extension);
}

CUlString MakePath(const CUlString& folder, const CUlString& subfolder, const CUlString& name,
                   const CUlString& extension)
{
    std::string path(folder.View());
    EndWithSeparator(path);
    // A subfolder that comes first keeps its leading separator, or "\a" would stop being rooted.
    // Behind a folder that separator would be doubled.
    path += path.empty() ? subfolder.View() : WithoutLeadingSeparator(subfolder.View());
    EndWithSeparator(path);

    std::string_view leaf = name.View();
    // A leading ".\" is dropped from the name: "a" and ".\b.txt" give "a\b.txt".
    const bool inCurrentFolder = leaf.size() >= 2 && leaf[0] == '.' && IsSeparator(leaf[1]);
    if (inCurrentFolder)
        leaf.remove_prefix(2);
    path += inCurrentFolder || !path.empty() ? WithoutLeadingSeparator(leaf) : leaf;

    if (!extension.IsEmpty() && extension.GetFirstChar() != '.')
        path += '.';
    path += extension.View();
    return Normalized(path);
}

CUlString ExtractFolder(const CUlString& path)
{
    CUlString drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr);
    return MakePath(drive, folder, "", "");
}

CUlString ExtractFileName(const CUlString& path)
{
    CUlString name, extension;
    SplitPath(path, nullptr, nullptr, &name, &extension);
    return name + extension;
}

CUlString ExtractExtension(const CUlString& path)
{
    CUlString extension;
    SplitPath(path, nullptr, nullptr, nullptr, &extension);
    return extension;
}

CUlString ExtractFolderName(const CUlString& path)
{
    // With its last separator "a\b\" would have an empty file name; without it the name is "b".
    return ExtractFileName(IsSeparator(path.GetLastChar()) ? path.Left(path.GetLength() - 1)
                                                           : path);
}

CUlString GetParentFolder(CUlString path)
{
    path.NormalizePath();
    // Without this cut, the search would find the path's own last separator: "a\b\" must give
    // "a\", not itself.
    if (path.GetLastChar() == '\\')
        path.CutRight(1);
    return path.Left(static_cast<uint32_t>(path.ReverseFind('\\') + 1));
}

bool HasDrive(const CUlString& path)
{
    const char letter = path.GetFirstChar();
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // A letter in front means the text is not empty, so substr(1) cannot throw.
    return isLetter && path.View().substr(1).starts_with(':');
}

bool IsServerPath(const CUlString& path)
{
    return path.View().starts_with(kServerPrefix);
}

bool IsAbsolutePath(const CUlString& path)
{
    CUlString steps = path;
    steps.ReplaceChar('/', '\\');
    const std::string_view text = steps.View();
    // The separators belong to the patterns, so that names such as "a..b" or "..c" do not count as
    // steps.
    return IsRooted(path) && text.find("\\.\\") == kNone && text.find("\\..\\") == kNone &&
           !text.ends_with("\\..");
}

CUlString MakeAbsolutePath(const CUlString& path, const CUlString& baseFolder)
{
    const CUlString normalized = Normalized(path);
    if (IsRooted(normalized)) {
        const bool namesVolume = HasDrive(normalized) || IsServerPath(normalized);
        // A path rooted in a single separator takes the volume of the base: "\a" with the base
        // "D:\b" becomes "D:\a". A local base adds nothing.
        return namesVolume ? normalized : GetVolume(baseFolder) + normalized;
    }
    // "~" counts only alone or before a separator; "~name" is an ordinary relative path.
    if (normalized == "~")
        return GetSpecialFolderPath(SpecialFolder::Documents);
    if (normalized.View().starts_with("~\\"))
        return MakePath(GetSpecialFolderPath(SpecialFolder::Documents), normalized.Mid(2), "", "");

    std::string joined(baseFolder.View());
    EndWithSeparator(joined);
    return Normalized(CUlString(joined) + normalized);
}

void SplitProjectRelativePath(const CUlString& path, CUlString& folder, CUlString& name)
{
    const CUlString normalized = Normalized(path);
    name = ExtractFileName(normalized);
    folder = normalized.Left(normalized.GetLength() - name.GetLength());

    const CUlString project = Normalized(GetProjectFolder());
    // The root as project folder would contain every path rooted in a single separator, so it is
    // treated like an unset one and the folder stays as it is.
    if (project.IsEmpty() || project == "\\" || !folder.IsPathInFolder(project))
        return;
    // Works whether or not the project folder ends in a separator. With the project "C:\p", the
    // folder "C:\p\img\" becomes ".\img\" and "C:\p\" becomes ".".
    const std::string_view inside =
        WithoutLeadingSeparator(folder.View().substr(project.GetLength()));
    folder = inside.empty() ? CUlString(".") : ".\\" + CUlString(inside);
}

void StripNetworkPrefix(CUlString& path)
{
    if (path.View().starts_with(kNetworkResourcePrefix))
        path.CutLeft(static_cast<uint32_t>(path.Find(':') + 1));
}
