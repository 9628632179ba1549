#include "engine/foundation/system/KernelFiles.h"

#include <algorithm>
#include <fstream>

std::string ReadKernelValue(const std::filesystem::path& file, std::string_view key)
{
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with(key))
            return line.substr(key.size());
    }
    return {};
}

std::vector<std::filesystem::path> ListKernelFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        entries.push_back(entry->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}
