// Finding LUTs, burn-ins and scripts in their search folders.
#include "engine/settings/global/CUlGlobalSettings.h"

#include "engine/foundation/files/CUlFileFind.h"
#include "engine/foundation/files/FileSystem.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"

#include <algorithm>
#include <filesystem>

namespace Kestrine {
namespace {

// Folders that the user names; they are searched before the engine's own.
constexpr const char* kLutFolderKeys[] = {"ColorTransforms.LUTPath1", "ColorTransforms.LUTPath2"};

constexpr std::string_view kCubeExtension = ".cube";
constexpr const char* kCubeStandInExtension = ".zqr";

// Search folders that are empty or relative are passed over.
std::vector<CUlString> AbsoluteFolders(std::vector<CUlString> folders)
{
    for (CUlString& folder : folders)
        folder.NormalizePath();
    std::erase_if(folders, [](const CUlString& folder) { return !IsAbsolutePath(folder); });
    return folders;
}

} // namespace

void CUlGlobalSettings::FindLUTFile(CUlString& out, const CUlString& name, const CUlString& folder)
{
    const CUlMutexGuard lock(mMutex);
    if (mLutIndex.IsEmpty())
        BuildLutIndex();

    CUlString key = name;
    key.NormalizePath();
    const CUlString* path = mLutIndex.Find(key);
    if (!path && key.EndsWith(kCubeExtension, false)) {
        CUlString stem = key;
        stem.CutRight(kCubeExtension.size());
        path = mLutIndex.Find(stem + kCubeStandInExtension);
    }

    if (path)
        out = *path;
    else
        out = folder.IsEmpty() ? key : MakeAbsolutePath(key, folder);
}

void CUlGlobalSettings::BuildLutIndex()
{
    std::vector<CUlString> folders;
    for (const char* key : kLutFolderKeys)
        folders.push_back(mUserSettings->GetString(key, ""));
    folders.insert(folders.end(), mLutFolders.begin(), mLutFolders.end());

    std::set<std::string> visited;
    for (const CUlString& folder : AbsoluteFolders(folders))
        ScanLutFolder(folder, visited);
}

// The first file of a name wins. `visited` holds real paths, which ends a cycle of links.
void CUlGlobalSettings::ScanLutFolder(const CUlString& folder, std::set<std::string>& visited)
{
    std::error_code error;
    const std::string realPath = std::filesystem::canonical(ToNativePath(folder), error);
    if (error || !visited.insert(realPath).second)
        return;

    for (CUlFileFind entry(MakePath(folder, "", "*", "")); entry.FindNext();) {
        if (entry.IsDots())
            continue;
        if (entry.IsDirectory())
            ScanLutFolder(entry.GetPath(), visited);
        else if (!mLutIndex.Find(entry.GetName()))
            mLutIndex.Adopt(entry.GetName(), std::make_unique<CUlString>(entry.GetPath()));
    }
}

void CUlGlobalSettings::ClearLutIndex()
{
    const CUlMutexGuard lock(mMutex);
    mLutIndex.DeleteAll();
}

std::vector<CUlString> CUlGlobalSettings::GetLutFiles() const
{
    const CUlMutexGuard lock(mMutex);
    std::vector<CUlString> names;
    for (const auto& entry : mLutIndex)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

CUlString CUlGlobalSettings::GetFirstLutFolder() const
{
    const CUlMutexGuard lock(mMutex);
    return mLutFolders.front();
}

void CUlGlobalSettings::SetFirstLutFolder(const CUlString& folder)
{
    const CUlMutexGuard lock(mMutex);
    if (folder.Compare(mLutFolders.front(), CUlString::ECompare::Path) == 0)
        return;
    mLutFolders.front() = folder;
    ClearLutIndex();
}

std::vector<CUlString> CUlGlobalSettings::GetBurnInFiles()
{
    const CUlMutexGuard lock(mMutex);
    if (!mBurnInFiles.empty())
        return mBurnInFiles;

    for (const CUlString& folder : AbsoluteFolders(mBurnInFolders)) {
        for (CUlFileFind entry(MakePath(folder, "", "*", "burnin")); entry.FindNext();) {
            if (!entry.IsDirectory())
                mBurnInFiles.push_back(entry.GetPath());
        }
    }
    return mBurnInFiles;
}

void CUlGlobalSettings::FindScriptFile(CUlString& out, const CUlString& name) const
{
    out = name;
    if (IsAbsolutePath(name))
        return;

    for (const CUlString& folder : mScriptFolders) {
        if (const CUlString path = MakeAbsolutePath(name, folder); FileExists(path, true)) {
            out = path;
            return;
        }
    }
}

} // namespace Kestrine
