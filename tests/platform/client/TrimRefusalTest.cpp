// The host learns which track a trim refused from what the server writes on a descriptor of its
// own: servers that write nothing, too much, bytes that are no name, or that die after writing,
// never hold the host up nor put their bytes into its messages.
#include "platform/client/LobrinClient.h"
#include "platform/client/Trim.h"
#include "tests/support/Scratch.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace Testing {
namespace {

TEST(TrimRefusal, OnlyAPlainNameFromAServerThatRefusedACodecReachesTheHost)
{
    const ScratchFolder folder;
    const std::string most(LobrinServer::kMostRefusal, 'a');
    const struct
    {
        const char* name;
        const char* script; ///< the server's body, in the shell
        int32_t result;
        std::string track;
    } cases[] = {
        {"names the track", R"(printf "stream 1's sound" >&4; exit 9)", 9, "stream 1's sound"},
        {"names none", "exit 9", 9, ""},
        {"writes an escape sequence and a line's end",
         R"(printf 'its sound\033[2J\nmore' >&4; exit 9)", 9, ""},
        {"writes more than a name may hold", "head -c 4000 /dev/zero | tr '\\0' a >&4; exit 9", 9,
         most},
        {"names a track and fails otherwise", R"(printf 'its sound' >&4; exit 8)", 8, ""},
        {"names a track and dies", R"(printf 'its sound' >&4; kill -SEGV $$)", 5, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path server = folder / "server";
        std::filesystem::remove(server);
        std::ofstream(server) << "#!/bin/sh\n" << test.script << "\n";
        std::filesystem::permissions(server, std::filesystem::perms::owner_all);
        LobrinClient::UseServerProgram(server.string());
        const LobrinServer::TrimMovieParams params{
            .startFrame = 0,
            .frameCount = 1,
            .sourcePath = (folder / "source.mov").u16string(),
            .destinationPath = (folder / "trimmed.mov").u16string()};
        std::string track = "untouched";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LobrinClient::TrimFile(params, &track), test.result);
        // A server that wrote nothing is never waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(track, test.result == 9 ? test.track : "untouched");
    }
    LobrinClient::UseServerProgram("");
}

} // namespace
} // namespace Testing
