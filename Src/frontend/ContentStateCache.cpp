/*
 * Keeps one process-wide map of file lists behind a mutex. Lookups hand out copies, so a caller's
 * list stays valid after the lock is released, even if another thread clears the map.
 */
#include "Src/frontend/ContentStateCache.h"

using vodurav::threads::RecursiveMutex;

ContentStateCache& ContentStateCache::Instance()
{
    static ContentStateCache cache;
    return cache;
}

std::optional<ContentStateCache::Paths> ContentStateCache::Find(const Key& key)
{
    const RecursiveMutex::ScopedLock lock(mMutex);
    const auto entry = mEntries.find(key);
    return entry != mEntries.end() ? std::optional(entry->second) : std::nullopt;
}

void ContentStateCache::Insert(const Key& key, Paths paths)
{
    const RecursiveMutex::ScopedLock lock(mMutex);
    mEntries.emplace(key, std::move(paths));
}

void ContentStateCache::Clear()
{
    const RecursiveMutex::ScopedLock lock(mMutex);
    mEntries.clear();
}
