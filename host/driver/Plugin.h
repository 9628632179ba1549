// The importer plug-in, loaded and started for as long as the object lives.
#pragma once

#include "platform/abi/FourCC.h"
#include "platform/abi/Selectors.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

struct FileFormat
{
    FourCC fileType;
    std::string name;
    std::string shortName;
    std::vector<std::string> extensions; ///< Each once, without the dot.
};

struct CodecName
{
    FourCC codec;
    std::string name;
};

/// One at a time, and it must outlive its movies. The constructors throw when it does not start.
class Plugin
{
public:
    /// Tovaline.svm beside the running program.
    static std::filesystem::path GetDefaultPath();

    explicit Plugin(const std::filesystem::path& path = GetDefaultPath());
    /// For an importer that is linked into the program.
    explicit Plugin(ImportEntryFunction entry);
    ~Plugin();

    ImportResult Send(Selector selector, void* param1, void* param2) const;
    ImportResult SendIndexed(Selector selector, int32_t index, void* record) const;

    const std::string& GetFileInfoVersion() const { return mFileInfoVersion; }
    std::vector<FileFormat> GetFileFormats() const;
    std::vector<CodecName> GetCodecNames() const;

    /// By the extension. A movie, unless a more particular type claims it.
    FourCC ChooseFileType(const std::filesystem::path& path) const;

private:
    struct Unloader
    {
        void operator()(void* library) const;
    };

    void Start();

    std::unique_ptr<void, Unloader> mLibrary;
    ImportEntryFunction mEntry = nullptr;
    std::string mFileInfoVersion;
};

} // namespace Solvane
