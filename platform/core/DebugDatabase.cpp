/*
 * Keeps one map for the whole process, made on first use, and holds its mutex for every read and
 * change.
 */
#include "platform/core/DebugDatabase.h"

namespace vodurav::debug {

DebugDatabase& DebugDatabase::Instance()
{
    static DebugDatabase database;
    return database;
}

std::string DebugDatabase::GetEntry(std::string_view key, std::string_view defaultText) const
{
    const std::lock_guard lock(mMutex);
    const auto entry = mEntries.find(key);
    // The text is copied under the lock, since another thread may replace or erase the entry right
    // after.
    return entry != mEntries.end() ? entry->second : std::string(defaultText);
}

void DebugDatabase::SetEntry(std::string_view key, std::string_view text)
{
    const std::lock_guard lock(mMutex);
    mEntries[std::string(key)] = text;
}

void DebugDatabase::RemoveEntry(std::string_view key)
{
    const std::lock_guard lock(mMutex);
    mEntries.erase(std::string(key));
}

} // namespace vodurav::debug
