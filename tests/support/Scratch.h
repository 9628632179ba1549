// Places for the files that tests, benchmarks and fuzzers make. All of them lie in the build tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Testing {

/// The folder of the running program, which also holds the plug-in and the host.
std::filesystem::path BinFolder();

/// This process's own folder; it is removed when the process ends.
const std::filesystem::path& ProcessScratch();

/// Points HOME and the XDG folders into ProcessScratch(), and the OpenCL cache into the build tree.
void RedirectUserFolders();

/// A fresh, empty folder that lives as long as the object.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(std::string_view name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

/// These throw when the file cannot be read or written. Missing folders are made.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace Testing
