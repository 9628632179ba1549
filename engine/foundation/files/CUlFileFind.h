// Lists the entries of a folder that match wildcard patterns, sorted by their upper-cased names.
#pragma once

#include "engine/foundation/files/FileStatus.h"
#include "engine/foundation/text/CUlString.h"

#include <optional>
#include <vector>

class CUlFileFind
{
public:
    /// `path` is a folder followed by patterns, as in "\data\*.txt;*.xml". Nothing is read yet.
    explicit CUlFileFind(const CUlString& path, bool includeHidden = false);
    virtual ~CUlFileFind() = default;

    /// Makes entries of that name, in any case, count as hidden.
    void ExcludeName(const CUlString& name) { mExcludedNames.push_back(name); }

    /// Moves to the next entry, at first to the first. "." and ".." are entries too.
    bool FindNext();

    CUlString GetName() const { return mName; }
    CUlString GetPath() const;
    bool IsDirectory() const { return mStatus.isDirectory; }
    bool IsDots() const;
    /// Devices, pipes and sockets, excluded names, and names that start with a dot.
    bool IsHidden() const;
    uint64_t GetSize() const { return mStatus.size; }
    CUlDateTime GetCreationTime() const { return mStatus.creationTime; }
    CUlDateTime GetModificationTime() const { return mStatus.modificationTime; }

    /// This system has no network neighbourhood to browse: server paths list nothing, and mounted
    /// shares are ordinary folders.
    bool IsNetworkResource() const { return false; }
    bool IsNetworkPrinter() const { return false; }

private:
    CUlString mFolder;
    CUlString mPatterns;
    bool mIncludeHidden;
    std::vector<CUlString> mExcludedNames;

    std::optional<std::vector<CUlString>> mNames; ///< Read by the first FindNext.
    size_t mNextName = 0;
    CUlString mName;
    FileStatus mStatus;
};
