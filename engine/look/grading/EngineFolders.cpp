/*
 * Sets the shader folder, the LUT folder and the LUT cache budget once per process, after turning
 * the folders into full paths.
 */
#include "engine/look/grading/EngineFolders.h"

#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/Paths.h"
#include "engine/look/lut/LutCache.h"
#include "engine/script/catalogue/CUlShaderManager.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <mutex>

namespace Kestrine {
namespace {

CUlString Resolve(CUlString folder)
{
    constexpr std::string_view kLongPathPrefix = R"(\\?\)";
    // A folder with the long-path prefix is taken as absolute already and just loses the prefix;
    // others are resolved against the working folder.
    return folder.RemovePrefix(kLongPathPrefix, true)
               ? folder
               : MakeAbsolutePath(folder, GetWorkingFolder());
}

} // namespace

void InitializeEngineFolders(const CUlString& shaderFolder, const CUlString& lutFolder,
                             uint64_t lutCacheBytes)
{
    static std::once_flag once;
    // Threads that call at the same time wait here until the first has finished.
    std::call_once(once, [&] {
        const CUlString shaders = Resolve(shaderFolder);
        CUlShaderManager::GetInstance(shaders);
        CUlGlobalSettings::Instance().SetFirstLutFolder(lutFolder.IsEmpty() ? shaders
                                                                            : Resolve(lutFolder));
        LutCache::SetCacheBudget(lutCacheBytes);
    });
}

} // namespace Kestrine
