#include "engine/script/catalogue/CUlShaderManager.h"

#include "engine/foundation/files/CUlFileFind.h"
#include "engine/foundation/files/Paths.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace {

std::vector<CUlString> ListFiles(const CUlString& folder, const char* pattern)
{
    std::vector<CUlString> paths;
    for (CUlFileFind find(MakePath(folder, "", pattern, "")); find.FindNext();) {
        if (!find.IsDirectory())
            paths.push_back(find.GetPath());
    }
    return paths;
}

template <class Entry>
void AddEntry(CUlDeletingIndex<Entry>& index, const CUlString& path)
{
    auto entry = std::make_unique<Entry>(path);
    const CUlString name = entry->GetName();
    index.Adopt(name, std::move(entry));
}

} // namespace

CUlShaderManager& CUlShaderManager::GetInstance(const CUlString& folder)
{
    static CUlShaderManager instance(
        folder.IsEmpty() ? Kestrine::CUlGlobalSettings::Instance().mEngineFolder : folder);
    return instance;
}

CUlShaderManager::CUlShaderManager(const CUlString& folder) : mFolder(folder)
{
    Scan();
}

void CUlShaderManager::Scan()
{
    const CUlMutexGuard guard(mMutex);
    Clear();
    for (CUlFileFind find(MakePath(mFolder, "", "*", "")); find.FindNext();) {
        if (find.IsDirectory() && !find.IsDots())
            ScanGroup(find.GetPath());
    }
}

void CUlShaderManager::ScanGroup(const CUlString& folder)
{
    for (const CUlString& path : ListFiles(folder, "*.ultp"))
        AddEntry(mTemplates, path);
    for (const CUlString& path : ListFiles(folder, "*.afp"))
        AddEntry(mShaders, path);

    // An ".nfp" file only announces a program: its entry names the ".afp" twin, there or not.
    for (const CUlString& path : ListFiles(folder, "*.nfp")) {
        CUlString name;
        SplitPath(path, nullptr, nullptr, &name, nullptr);
        if (!mShaders.Find(name))
            AddEntry(mShaders, MakePath(folder, "", name, "afp"));
    }
}

void CUlShaderManager::Clear()
{
    const CUlMutexGuard guard(mMutex);
    mShaders.DeleteAll();
    mTemplates.DeleteAll();
}

void CUlShaderManager::ClearTexts()
{
    const CUlMutexGuard guard(mMutex);
    for (const auto& entry : mShaders)
        entry.item->ClearText();
    for (const auto& entry : mTemplates)
        entry.item->ClearText();
}

CUlShaderTemplate* CUlShaderManager::FindTemplate(const CUlString& name) const
{
    const CUlMutexGuard guard(mMutex);
    return mTemplates.Find(name);
}

CUlShader* CUlShaderManager::FindShader(const CUlString& name) const
{
    const CUlMutexGuard guard(mMutex);
    return mShaders.Find(name);
}

uint32_t CUlShaderManager::GetTemplateCount() const
{
    const CUlMutexGuard guard(mMutex);
    return mTemplates.GetCount();
}

uint32_t CUlShaderManager::GetShaderCount() const
{
    const CUlMutexGuard guard(mMutex);
    return mShaders.GetCount();
}
