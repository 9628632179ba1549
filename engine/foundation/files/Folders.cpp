/*
 * Asks the system for the program's path, the working folder and the user's folders, and hands
 * them out as engine paths with backslashes. The user's folders come from XDG variables and
 * user-dirs.dirs, with fixed names in the home folder as fallback. Four functions on top of this
 * swap a localized label at the start of a path for its folder, or back, through one shared
 * helper. The program's folder and file name are computed on first use and kept; the other paths
 * are looked up on each call.
 */
#include "engine/foundation/files/Folders.h"

#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/system/Environment.h"
#include "engine/foundation/text/CUlLocalization.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr char kDesktopLabelKey[] = "$$$/Desktop/TreeControl/Entries/Desktop=Desktop";
constexpr char kHomeLabelKey[] = "$$$/Desktop/TreeControl/Entries/Home=Home";

CUlString GetApplicationPath()
{
    // With an error code the call does not throw; a failure gives an empty path.
    std::error_code error;
    return FromNativePath(std::filesystem::read_symlink("/proc/self/exe", error).native());
}

/// XDG ignores values that are not absolute paths.
std::string GetFolderVariable(const char* name)
{
    const CUlString value = GetEnvironmentText(name);
    return value.GetFirstChar() == '/' ? value.GetText() : "";
}

std::string InHome(const std::string& rest)
{
    const std::string home = GetFolderVariable("HOME");
    // An unknown home stays empty. Adding the rest would give a folder in the root, such as
    // "/.config".
    return home.empty() ? home : home + rest;
}

std::string GetConfigFolder()
{
    const std::string folder = GetFolderVariable("XDG_CONFIG_HOME");
    return folder.empty() ? InHome("/.config") : folder;
}

/// user-dirs.dirs has lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
std::string GetUserFolder(const std::string& key, const char* fallbackInHome)
{
    constexpr std::string_view kHome = "$HOME";
    const std::string start = key + "=\"";

    // If the file cannot be opened, the first getline fails and the fallback is used.
    std::ifstream file(GetConfigFolder() + "/user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with(start))
            continue;
        // For XDG_DESKTOP_DIR="$HOME/Desktop" the start has 17 characters and the last quote is at
        // 30, which leaves 13. Without a closing quote, rfind finds the opening one at 16; the
        // difference wraps to the largest size_t and substr takes the rest of the line.
        const std::string value = line.substr(start.size(), line.rfind('"') - start.size());
        if (value.starts_with(kHome))
            return InHome(value.substr(kHome.size()));
        // A value that is neither in the home folder nor absolute is skipped, and the search goes
        // on.
        if (value.starts_with('/'))
            return value;
    }
    return InHome(fallbackInHome);
}

std::string GetNativeFolder(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::Desktop:
        return GetUserFolder("XDG_DESKTOP_DIR", "/Desktop");
    case SpecialFolder::Documents:
        return GetUserFolder("XDG_DOCUMENTS_DIR", "/Documents");
    case SpecialFolder::ApplicationData:
        return GetConfigFolder();
    }
    return {};
}

/// Only whole folder names match: "Homework" does not start with the label "Home".
bool ReplaceLeadingFolder(CUlString& path, const CUlString& from, const CUlString& to)
{
    // When the folder cannot be resolved, the path keeps its label instead of losing it. The
    // result tells the callers whether to try "~" next.
    if (from.IsEmpty() || to.IsEmpty() || !path.IsPathInFolder(from))
        return false;
    return path.ReplaceFirst(from, to, false);
}

} // namespace

const CUlString& GetApplicationFolder()
{
    static const CUlString folder = ExtractFolder(GetApplicationPath());
    return folder;
}

const CUlString& GetApplicationFileName()
{
    static const CUlString name = ExtractFileName(GetApplicationPath());
    return name;
}

CUlString GetWorkingFolder()
{
    std::error_code error;
    return FromNativePath(std::filesystem::current_path(error).native());
}

CUlString GetSpecialFolderPath(SpecialFolder folder, int32_t* iconIndex)
{
    if (iconIndex)
        *iconIndex = 0;
    std::string path = GetNativeFolder(folder);
    // The root "/" keeps its only character.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return FromNativePath(path);
}

void ResolveDesktopEntry(CUlString& path)
{
    ReplaceLeadingFolder(path, TranslateKeyString(kDesktopLabelKey),
                         GetSpecialFolderPath(SpecialFolder::Desktop));
}

void ResolveHomeEntry(CUlString& path)
{
    // The home entry stands for the documents folder, not for $HOME itself.
    const CUlString documents = GetSpecialFolderPath(SpecialFolder::Documents);
    if (!ReplaceLeadingFolder(path, TranslateKeyString(kHomeLabelKey), documents))
        ReplaceLeadingFolder(path, "~", documents);
}

void MakeDesktopEntry(CUlString& path)
{
    ReplaceLeadingFolder(path, GetSpecialFolderPath(SpecialFolder::Desktop),
                         TranslateKeyString(kDesktopLabelKey));
}

void MakeHomeEntry(CUlString& path)
{
    const CUlString label = TranslateKeyString(kHomeLabelKey);
    // A path that already starts with "~" gets the label too, but only if the folder did not
    // match.
    if (!ReplaceLeadingFolder(path, GetSpecialFolderPath(SpecialFolder::Documents), label))
        ReplaceLeadingFolder(path, "~", label);
}
