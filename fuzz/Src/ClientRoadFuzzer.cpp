// Opens any bytes through the plug-in's entry with the movie client on, so that what the native
// readers refuse goes down the whole fallback road: the client, its server process and back. A
// server that crashes, fails or hangs is a finding, as is anything that the import fuzzer finds.
#include "fuzz/Src/AskMovie.h"
#include "fuzz/Src/SeedMovies.h"
#include "platform/client/LobrinClient.h"
#include "platform/client/ServerConnection.h"
#include "tests/support/Scratch.h"

#include <cstdlib>
#include <cstring>

namespace {

/// The host chooses the file's type by its extension, the server by its contents.
const char* ExtensionFor(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "FORM", 4) == 0) {
        return ".aif";
    }
    // The header block of a DV frame's first sequence.
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x07) {
        return ".dv";
    }
    // A PICT's version opcode, 0x0011 (version 2) or 0x11 0x01 (version 1), follows the 512
    // bytes that precede a picture on disk, its size and its frame.
    constexpr size_t kPictVersion = 522;
    if (bytes.size() >= kPictVersion + 2 &&
        ((bytes[kPictVersion] == 0x00 && bytes[kPictVersion + 1] == 0x11) ||
         (bytes[kPictVersion] == 0x11 && bytes[kPictVersion + 1] == 0x01))) {
        return ".pct";
    }
    return ".mov";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartAsking(argc, argv, true, WriteClientRoadSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span bytes(data, size);
    const std::filesystem::path path =
        Testing::ProcessScratch() / (std::string("input") + ExtensionFor(bytes));
    Testing::WriteFile(path, bytes);
    const uint64_t faults = LobrinClient::CountServerFaults();
    AskForEverything(GetPlugin(), path, size);
    std::filesystem::remove(path);
    if (LobrinClient::CountServerFaults() != faults) {
        std::abort();
    }
    return 0;
}
