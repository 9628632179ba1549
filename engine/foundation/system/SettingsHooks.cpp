#include "engine/foundation/system/SettingsHooks.h"

#include <mutex>
#include <utility>

namespace {

constinit std::mutex gMutex;
constinit SettingsHooks gHooks;

/// A copy, so that no hook runs under the mutex: its first call may build the settings.
SettingsHooks GetHooks()
{
    const std::lock_guard lock(gMutex);
    return gHooks;
}

} // namespace

SettingsHooks SetSettingsHooks(const SettingsHooks& hooks)
{
    const std::lock_guard lock(gMutex);
    return std::exchange(gHooks, hooks);
}

CUlLog* GetEngineLog()
{
    const auto hook = GetHooks().getLog;
    return hook ? hook() : nullptr;
}

CUlString GetProjectFolder()
{
    const auto hook = GetHooks().getProjectFolder;
    return hook ? hook() : CUlString();
}

uint64_t LoadGuidNode()
{
    const auto hook = GetHooks().loadGuidNode;
    return hook ? hook() : 0;
}

void StoreGuidNode(uint64_t node)
{
    if (const auto hook = GetHooks().storeGuidNode)
        hook(node);
}
