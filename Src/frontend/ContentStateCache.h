// Remembers which files a movie refers to, so that its content-state hash needs no second parse.
#pragma once

#include "platform/core/Guid.h"
#include "platform/core/RecursiveMutex.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class ContentStateCache
{
public:
    /// A hash of the movie's path and modification time.
    using Key = vodurav::utility::Guid;
    using Paths = std::vector<std::u16string>;

    static ContentStateCache& Instance();

    std::optional<Paths> Find(const Key& key);
    /// An entry that is there already stays.
    void Insert(const Key& key, Paths paths);
    void Clear();

private:
    vodurav::threads::RecursiveMutex mMutex;
    std::map<Key, Paths> mEntries;
};
