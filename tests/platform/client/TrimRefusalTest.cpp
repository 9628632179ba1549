// The host learns which track a trim refused from what the server writes on a descriptor of its
// own: servers that write nothing, too much, bytes that are no name, or that die after writing,
// never hold the host up nor put their bytes into its messages. Nor does a server's end hide a
// copy that it made.
#include "platform/client/LobrinClient.h"
#include "platform/client/Trim.h"
#include "tests/support/Scratch.h"
#include "tests/support_movies/Ffmpeg.h"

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

// A server killed or stopped between naming its copy and exiting made the copy, which is whole;
// a destination that some other file took meanwhile is no copy of the server's.
TEST(TrimRefusal, ACopyNamedBeforeTheServerEndedIsMadeHoweverItEnds)
{
    const ScratchFolder folder;
    const std::filesystem::path source =
        MakeMovie(folder / "source.mov", {.frames = 12}, "-c:v libx264 -bf 2 -g 6");
    const std::string real = LobrinClient::GetServerPath();
    const std::filesystem::path expected = folder / "expected.mov";
    const LobrinServer::TrimMovieParams whole{.startFrame = 2,
                                              .frameCount = 5,
                                              .sourcePath = source.u16string(),
                                              .destinationPath = expected.u16string()};
    ASSERT_EQ(LobrinClient::TrimFile(whole), 0);
    const struct
    {
        const char* name;
        const char* script; ///< the server's body, in the shell; $real is the real server
        int32_t result;
        const char* left; ///< what the destination holds: "copy", "nothing", or a file's bytes
    } cases[] = {
        {"is killed once its copy is named", R"("$real" "$@"; kill -KILL $$)", 0, "copy"},
        {"is stopped once its copy is named", R"("$real" "$@"; exit 5)", 0, "copy"},
        {"is killed before making a copy", "kill -KILL $$", 5, "nothing"},
        {"leaves a file of another's at the destination", R"(: > "$5"; kill -KILL $$)", 5, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path server = folder / "server";
        const std::filesystem::path trim = folder / "trim.mov";
        std::filesystem::remove(server);
        std::filesystem::remove(trim);
        std::ofstream(server) << "#!/bin/sh\nreal='" << real << "'\n" << test.script << "\n";
        std::filesystem::permissions(server, std::filesystem::perms::owner_all);
        LobrinClient::UseServerProgram(server.string());
        LobrinServer::TrimMovieParams params = whole;
        params.destinationPath = trim.u16string();
        EXPECT_EQ(LobrinClient::TrimFile(params), test.result);
        EXPECT_EQ(exists(trim) ? ReadFile(trim) : "nothing",
                  test.left == std::string("copy") ? ReadFile(expected) : test.left);
        // Nothing but the copy, the source and the server is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  3 + std::ptrdiff_t(std::filesystem::exists(trim)));
    }
    LobrinClient::UseServerProgram("");
}

} // namespace
} // namespace Testing
