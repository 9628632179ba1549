// Opens any bytes as a movie through the plug-in's entry, with the movie client switched off,
// and asks for all that the movie offers. An exception that reaches the entry and a frame handle
// that is left over are findings too.
#include "fuzz/Src/AskMovie.h"
#include "fuzz/Src/SeedMovies.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/foundation/Alert.h"
#include "tests/support/Scratch.h"

extern "C" ImportResult xImportEntry(Selector, HostParams*, void*, void*);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vodurav::debug::DebugDatabase::Instance().SetEntry(LobrinClient::kDisabledFlag, "true");
    KVL::SetUnhandledExceptionAlertHandler([](std::string_view) { return true; });
    AddSeedCorpus(argc, argv, WriteSeedMovies);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Solvane::Plugin plugin(xImportEntry);
    const std::filesystem::path path = Testing::ProcessScratch() / "input.mov";
    Testing::WriteFile(path, std::span(data, size));
    AskForEverything(plugin, path, size);
    return 0;
}
