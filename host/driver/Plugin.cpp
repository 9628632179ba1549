/*
 * Loads the importer library, or takes an entry function that is already linked in, and passes
 * every request through that one function. Both constructors end in Start, which sends Init before
 * anything else is asked; the destructor sends Shutdown. The lists of formats and codecs are asked
 * for afresh on each call and copied into strings, so they do not depend on the plug-in's records
 * afterwards.
 */
#include "host/driver/Plugin.h"

#include "host/driver/ImportError.h"
#include "host/driver/RecordText.h"
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/abi/ModuleRecords.h"
#include "platform/core/Executors.h"
#include "platform/core/Text.h"
#include "platform/foundation/Module.h"

#include <cstring>
#include <dlfcn.h>

namespace Solvane {
namespace {

using vodurav::utility::FoldCase;
using vodurav::utility::UTF16to8;
using vodurav::utility::UTF8to16;

constexpr char kPluginName[] = "Tovaline.svm";

std::vector<std::string> SplitExtensions(std::string_view list)
{
    std::vector<std::string> extensions;
    // The names are separated by NULs, and an empty name or the end of the field ends the list:
    // "mov", "mp4", "mov" and an empty name give mov and mp4. The last name may lack its NUL,
    // hence the min below.
    while (!list.empty() && list.front() != '\0') {
        const std::string extension(list.substr(0, list.find('\0')));
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
            extensions.push_back(extension);
        }
        list.remove_prefix(std::min(extension.size() + 1, list.size()));
    }
    return extensions;
}

CodecName ReadCodecName(const CodecSubtypeEntry& entry)
{
    // One element longer than the field and zeroed, so that a name that fills its field still ends
    // in a NUL.
    char16_t name[sizeof entry.name / sizeof(char16_t) + 1] = {};
    std::memcpy(name, entry.name, sizeof entry.name);
    return {entry.codec, UTF16to8(name)};
}

} // namespace

void Plugin::Unloader::operator()(void* library) const
{
    dlclose(library);
}

std::filesystem::path Plugin::GetDefaultPath()
{
    KVL::ObjectPtr<KVL::Module> program;
    KVL::Module::Create(kPluginName, program);
    return std::filesystem::path(UTF16to8(program->GetPath())).replace_filename(kPluginName);
}

Plugin::Plugin(const std::filesystem::path& path)
    : mLibrary(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // When dlopen has failed, dlsym is not called, so dlerror below still tells why the library
    // did not load.
    void* entry = mLibrary ? dlsym(mLibrary.get(), kImportEntryName) : nullptr;
    if (!entry) {
        throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    }
    mEntry = reinterpret_cast<ImportEntryFunction>(entry);
    Start();
}

Plugin::Plugin(ImportEntryFunction entry) : mEntry(entry)
{
    Start();
}

Plugin::~Plugin()
{
    // The library is closed only after this body, when mLibrary is destroyed. Shutdown, the work
    // still running on the executors and the clearing of the cache thus all happen while the
    // plug-in's code is loaded.
    Send(Selector::Shutdown, nullptr, nullptr);
    vodurav::threads::WaitUntilExecutorsAreIdle();
    FrameCache::Instance().Clear();
}

void Plugin::Start()
{
    // Made now so that it outlives a plug-in that is a static object.
    FrameCache::Instance();

    ImporterInfoRecord info{};
    Check(Send(Selector::Init, &info, nullptr), kPluginName, "cannot start");
    mFileInfoVersion = RecordText(info.fileInfoVersion);
}

ImportResult Plugin::Send(Selector selector, void* param1, void* param2) const
{
    return mEntry(selector, GetHostParams(), param1, param2);
}

ImportResult Plugin::SendIndexed(Selector selector, int32_t index, void* record) const
{
    // The index travels as the value of the pointer itself, which must not be dereferenced.
    return Send(selector, reinterpret_cast<void*>(intptr_t{index}), record);
}

std::vector<FileFormat> Plugin::GetFileFormats() const
{
    std::vector<FileFormat> formats;
    for (int32_t index = 0;; ++index) {
        FileFormatRecord record{};
        if (SendIndexed(Selector::GetIndexedFileFormat, index, &record) != ImportResult::Ok) {
            return formats;
        }
        formats.push_back({record.fileType, RecordText(record.name), RecordText(record.shortName),
                           SplitExtensions({record.extensions, sizeof record.extensions})});
    }
}

std::vector<CodecName> Plugin::GetCodecNames() const
{
    CodecListRecord record{};
    Check(SendIndexed(Selector::GetCodecSubtypeNames, 0, &record), kPluginName,
          "cannot list the codecs");

    // The record carries no count that is read here; it follows from the size of the block, so 3
    // entries' worth of bytes gives 3 names. The block is the host's to dispose of, once the names
    // have been copied.
    const std::span entries(+record.entries, kMemoryFunctions.GetPointerSize(record.entries) /
                                                 sizeof(CodecSubtypeEntry));
    std::vector<CodecName> names;
    std::transform(entries.begin(), entries.end(), std::back_inserter(names), ReadCodecName);
    kMemoryFunctions.DisposePointer(record.entries);
    return names;
}

FourCC Plugin::ChooseFileType(const std::filesystem::path& path) const
{
    const std::u16string wanted = FoldCase(UTF8to16(path.extension().native()));
    for (const FileFormat& format : GetFileFormats()) {
        for (const std::string& extension : format.extensions) {
            // Types listed as plain movies are skipped, so a particular type wins wherever it
            // stands in the list. Only the path's extension is folded: "clip.MXF" matches a listed
            // "mxf", but a listed "MXF" would match nothing.
            if (format.fileType != kFileTypeMovie && wanted == UTF8to16("." + extension)) {
                return format.fileType;
            }
        }
    }
    return kFileTypeMovie;
}

} // namespace Solvane
