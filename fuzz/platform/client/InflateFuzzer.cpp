// Inflates any bytes as a compressed movie header's zlib stream, as the movie server does where a
// trim keeps what such a header says, and compares with zlib: a read past the bytes, an endless
// loop, a fault, or bytes that zlib inflates otherwise (or not at all) are findings.
//
// An input is four bytes of the room that the stream may fill, then the stream. The seeds are
// movie headers and noise that zlib deflates in each of its ways.
#include "fuzz/Seeds.h"
#include "platform/client/server/Inflate.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/TestMovie.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

void WriteSeed(const fs::path& path, const std::string& bytes, int level, int strategy)
{
    const auto size = uint32_t(bytes.size());
    std::ofstream(path, std::ios::binary)
        << char(size >> 24) << char(size >> 16) << char(size >> 8) << char(size)
        << Testing::ZlibStream(bytes, level, strategy);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::string seeds = Testing::ProcessScratch() / "seeds";
    static std::vector<char*> arguments(*argv, *argv + *argc);
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const char* argument) { return fs::is_directory(argument); })) {
        MakeSeeds(seeds, [](const fs::path& folder) {
            fs::create_directories(folder);
            Testing::TestMovie movie{
                .tracks = {Testing::VideoTrack("raw ", 4, 2, {std::string(24, 'a'), "bc"})}};
            const std::string header = Testing::MovieBytes(movie);
            const struct
            {
                const char* name;
                std::string bytes;
            } inputs[] = {{"movie", header}, {"noise", Testing::Noise(3000, 1)}};
            for (const auto& input : inputs) {
                for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
                    for (const int level : {0, 6}) {
                        WriteSeed(folder / (std::string(input.name) + std::to_string(strategy) +
                                            std::to_string(level)),
                                  input.bytes, level, strategy);
                    }
                }
            }
        });
        arguments.push_back(seeds.data());
    }
    *argc = int(arguments.size());
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kSizeWidth = 4;
    // Enough for every seed, and small enough that each input runs fast.
    constexpr uint32_t kLargest = 1 << 20;
    if (size < kSizeWidth) {
        return 0;
    }
    const uint32_t wanted = std::min<uint32_t>(
        uint32_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3], kLargest);
    // A copy of its own size, so that the sanitizer sees any read past it.
    const std::string stream(reinterpret_cast<const char*>(data + kSizeWidth), size - kSizeWidth);
    const std::optional<std::string> inflated = LobrinServer::InflateZlib(stream, wanted);
    std::string expected(wanted, '\0');
    uLongf made = wanted;
    uLong read = uLong(stream.size());
    // The size is room alone, as zlib takes it: a stream may hold fewer bytes.
    const bool isWhole = uncompress2(reinterpret_cast<Bytef*>(expected.data()), &made,
                                     reinterpret_cast<const Bytef*>(stream.data()), &read) == Z_OK;
    expected.resize(made);
    // zlib may stop before the end of the bytes; so does the inflater, which reads none after
    // the checksum.
    if (inflated.has_value() != isWhole || (inflated && *inflated != expected)) {
        std::abort();
    }
    return 0;
}
