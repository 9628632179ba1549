// What the foundation needs of the global settings, which are built on top of it: the log, the
// project folder and a place to keep the node of generated UUIDs.
#pragma once

#include "engine/foundation/text/CUlString.h"

class CUlLog;

/// Any hook may be null. Hooks are called from any thread.
struct SettingsHooks
{
    CUlLog* (*getLog)() = nullptr;
    CUlString (*getProjectFolder)() = nullptr;
    /// These two read and write the user setting "System.GUID.NodeID"; 0 means none.
    uint64_t (*loadGuidNode)() = nullptr;
    void (*storeGuidNode)(uint64_t node) = nullptr;
};

/// Returns the hooks that were in force. May be called from static constructors and destructors.
SettingsHooks SetSettingsHooks(const SettingsHooks& hooks);

/// Null without a hook.
CUlLog* GetEngineLog();
/// Empty without a hook.
CUlString GetProjectFolder();
uint64_t LoadGuidNode();
void StoreGuidNode(uint64_t node);
