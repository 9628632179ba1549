// Opens any bytes as a movie through the plug-in's entry, with the movie client switched off,
// and asks for all that the movie offers. An exception that reaches the entry and a frame handle
// that is left over are findings too.
#include "fuzz/Src/AskMovie.h"
#include "fuzz/Src/SeedMovies.h"
#include "tests/support/Scratch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartAsking(argc, argv, false, WriteSeedMovies);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = Testing::ProcessScratch() / "input.mov";
    Testing::WriteFile(path, std::span(data, size));
    AskForEverything(GetPlugin(), path, size);
    return 0;
}
