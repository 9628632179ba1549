// A loadable module with the engine's global settings in it, as the plug-in has.
#include "engine/foundation/system/SettingsHooks.h"
#include "engine/settings/global/CUlGlobalSettings.h"

extern "C" [[gnu::visibility("default")]] uint32_t CountThisRun()
{
    // The first use comes from below, through a hook.
    GetEngineLog()->Log("Module", "through the hook");
    StoreGuidNode(LoadGuidNode() + 1000);
    Kestrine::CUlGlobalSettings::Instance().SetProjectPath("/films/hooked");
    if (GetProjectFolder() != "\\films\\hooked")
        return 0;

    CUlStorage& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    settings.SetUInt("Test.Runs", settings.GetUInt("Test.Runs", 0) + 1);
    return settings.GetUInt("Test.Runs", 0);
}
