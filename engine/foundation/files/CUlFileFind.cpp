#include "engine/foundation/files/CUlFileFind.h"

#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/files/Paths.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

struct FolderCloser
{
    void operator()(DIR* folder) const { closedir(folder); }
};

std::vector<CUlString> ListSortedNames(const CUlString& folder, const CUlString& patterns)
{
    const std::unique_ptr<DIR, FolderCloser> listing(
        opendir(folder.IsEmpty() ? "." : ToNativePath(folder).c_str()));
    if (!listing)
        return {};

    std::set<std::pair<CUlString, CUlString>> byUpperCaseThenExact;
    while (const dirent* const entry = readdir(listing.get())) {
        const CUlString name = entry->d_name;
        // No path text can name an entry with a backslash: it would lead somewhere else.
        if (name.Contains('\\') || !name.MatchesWildcards(patterns))
            continue;
        CUlString upper = name;
        upper.MakeUpper();
        byUpperCaseThenExact.emplace(upper, name);
    }

    std::vector<CUlString> names;
    for (const auto& entry : byUpperCaseThenExact)
        names.push_back(entry.second);
    return names;
}

} // namespace

CUlFileFind::CUlFileFind(const CUlString& path, bool includeHidden)
    : mFolder(ExtractFolder(path)), mPatterns(ExtractFileName(path)), mIncludeHidden(includeHidden)
{}

bool CUlFileFind::FindNext()
{
    if (!mNames)
        mNames = ListSortedNames(mFolder, mPatterns);

    while (mNextName < mNames->size()) {
        mName = (*mNames)[mNextName++];
        mStatus = GetFileStatus(GetPath());
        if (mIncludeHidden || !IsHidden())
            return true;
    }
    mName.Empty();
    mStatus = {};
    return false;
}

CUlString CUlFileFind::GetPath() const
{
    return MakePath(mFolder, "", mName, "");
}

bool CUlFileFind::IsDots() const
{
    return mName == "." || mName == "..";
}

bool CUlFileFind::IsHidden() const
{
    const auto isCurrent = [this](const CUlString& name) { return name.EqualsNoCase(mName); };
    return mStatus.isSystemFile ||
           std::any_of(mExcludedNames.begin(), mExcludedNames.end(), isCurrent) ||
           (mName.GetFirstChar() == '.' && !IsDots());
}
