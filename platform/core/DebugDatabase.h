// The process's configuration flags: the host writes them and the importer reads them.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vodurav::debug {

class DebugDatabase
{
public:
    static DebugDatabase& Instance();

    std::string GetEntry(std::string_view key, std::string_view defaultText) const;
    void SetEntry(std::string_view key, std::string_view text);
    void RemoveEntry(std::string_view key);

private:
    mutable std::mutex mMutex;
    std::map<std::string, std::string, std::less<>> mEntries;
};

} // namespace vodurav::debug
