/*
 * Sets up a fuzz process that keeps the movie client off, and cleans up between inputs.
 * PrepareImport has to run once before the first input, since it points the cache into scratch and
 * hands libFuzzer a longer argument list. FinishInput belongs after each input, once the movie and
 * its frames are gone.
 */
#include "fuzz/Src/FuzzedImport.h"

#include "host/suites/FrameCache.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Executors.h"
#include "platform/foundation/Alert.h"
#include "platform/frames/VideoFrames.h"
#include "tests/support/Scratch.h"

#include <cstdlib>

extern "C" ImportResult xImportEntry(Selector, HostParams*, void*, void*);

namespace Fuzzing {

const std::filesystem::path& GetCacheFolder()
{
    // Only names the folder; the importer is sent there by UseScratchCache.
    static const std::filesystem::path folder = Testing::ProcessScratch() / "cache";
    return folder;
}

void UseScratchCache()
{
    setenv("XDG_CACHE_HOME", GetCacheFolder().c_str(), 1);
}

void PrepareImport(int* argc, char*** argv, void (*writeSeeds)(const std::filesystem::path&))
{
    UseScratchCache();
    vodurav::debug::DebugDatabase::Instance().SetEntry(LobrinClient::kDisabledFlag, "true");
    KVL::SetUnhandledExceptionAlertHandler([](std::string_view) { return true; });

    // Unless single inputs are to be run.
    static std::string seeds = Testing::ProcessScratch() / "seeds";
    // Static, because argv points into it after the return.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const char* argument) { return std::filesystem::is_directory(argument); })) {
        writeSeeds(seeds);
        arguments.push_back(seeds.data());
    }
    *argc = int(arguments.size());
    *argv = arguments.data();
}

const Solvane::Plugin& GetPlugin()
{
    static const Solvane::Plugin plugin(xImportEntry);
    return plugin;
}

void FinishInput()
{
    // The order counts: running work could refill the caches, and cached frames would still be
    // live at the count.
    vodurav::threads::WaitUntilExecutorsAreIdle();
    Solvane::FrameCache::Instance().Clear();
    std::filesystem::remove_all(GetCacheFolder());
    if (QB::CountLiveSvPix() != 0)
        std::abort();
}

} // namespace Fuzzing
