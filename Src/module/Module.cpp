// What makes the importer a plug-in: its registration and its one exported function.
#include "Src/frontend/Dispatcher.h"

namespace {

KVL::ObjectPtr<KVL::Module> Attach();

const KVL::ObjectPtr<KVL::Module> gModule = Attach();

KVL::ObjectPtr<KVL::Module> Attach()
{
    KVL::ObjectPtr<KVL::Module> module;
    KVL::Module::Create(&gModule, module);
    return module;
}

} // namespace

extern "C" [[gnu::visibility("default")]] ImportResult
xImportEntry(Selector selector, HostParams* hostParams, void* param1, void* param2)
{
    return DispatchSelector(gModule.get(), selector, hostParams, param1, param2);
}
