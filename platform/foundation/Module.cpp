/*
 * Turns an address inside loaded code into a registered Module: the loader names the library that
 * holds it, and the name is resolved to an absolute path without links.
 */
#include "platform/foundation/Module.h"

#include "platform/core/Text.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>

namespace KVL {

void Module::Create(const void* address, ObjectPtr<Module>& registration)
{
    Dl_info info{};
    void* extra = nullptr;
    dladdr1(address, &info, &extra, RTLD_DL_LINKMAP);
    const auto* library = static_cast<const link_map*>(extra);

    // The loader has no name for the program itself.
    const char* name = library && *library->l_name ? library->l_name : "/proc/self/exe";
    std::error_code error;
    // An error leaves the path empty instead of throwing.
    const std::filesystem::path path = std::filesystem::canonical(name, error);
    registration = std::make_shared<Module>(vodurav::utility::UTF8to16(path.native()));
}

} // namespace KVL
