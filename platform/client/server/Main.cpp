// lobrin-server serve             answers the movie client on descriptors 3 and 4
// lobrin-server trim START COUNT SOURCE DESTINATION [TIMESCALE SAMPLEDURATION]
//                                 frames count at TIMESCALE / SAMPLEDURATION a second if given;
//                                 stops when descriptor 3, a pipe from the host, closes
//
// Exits with one of LobrinServer::TrimExit; 64 for a command that it does not know.
#include "platform/client/Trim.h"
#include "platform/client/server/Serve.h"
#include "platform/client/server/TrimMovie.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kUsage = 64;

bool ParseCount(std::string_view text, uint32_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

/// Whether the host gave a pipe as the descriptor: a trim started by hand may find anything
/// there, or nothing.
bool IsHostsPipe(int descriptor)
{
    struct stat facts;
    return fstat(descriptor, &facts) == 0 && S_ISFIFO(facts.st_mode);
}

/// A trim ends with the host that asked for it, however the host ends: its end of the pipe then
/// closes. The trim's file has no name until it is whole, so nothing of it is left. A trim started
/// without the pipe runs to its end.
void StopWithTheHost()
{
    if (!IsHostsPipe(LobrinServer::kHostDescriptor)) {
        return;
    }
    std::thread([] {
        pollfd end{LobrinServer::kHostDescriptor, POLLIN, 0};
        while (poll(&end, 1, -1) < 0 && errno == EINTR) {}
        LobrinServer::RemoveTrimTemporary();
        _exit(LobrinServer::TrimExit::kWriteFailed);
    }).detach();
}

/// Tells the host which track's codec the copy cannot hold, where it gave the pipe for it.
void TellRefusedTrack(const std::string& name)
{
    if (name.empty() || name.size() > LobrinServer::kMostRefusal ||
        !IsHostsPipe(LobrinServer::kRefusalDescriptor)) {
        return;
    }
    // Less than a pipe's buffer: written whole, and read once the server has ended.
    while (write(LobrinServer::kRefusalDescriptor, name.data(), name.size()) < 0 &&
           errno == EINTR) {}
}

/// Tells the host which file the copy is written into, where it gave the pipe for it.
void TellCopyIdentity(int descriptor)
{
    struct stat facts;
    if (fstat(descriptor, &facts) != 0 || !IsHostsPipe(LobrinServer::kCopyDescriptor)) {
        return;
    }
    const LobrinServer::CopyIdentity identity{uint64_t(facts.st_dev), uint64_t(facts.st_ino)};
    while (write(LobrinServer::kCopyDescriptor, &identity, sizeof identity) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The server shares the host's error stream; what fails reaches the host as a result code.
    av_log_set_level(AV_LOG_FATAL);
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) {
        return LobrinServer::Serve();
    }
    uint32_t start = 0;
    uint32_t count = 0;
    LobrinServer::FrameRate rate;
    if ((argc == 6 || argc == 8) && std::strcmp(argv[1], "trim") == 0 &&
        ParseCount(argv[2], start) && ParseCount(argv[3], count) &&
        (argc == 6 ||
         (ParseCount(argv[6], rate.timeScale) && ParseCount(argv[7], rate.sampleDuration)))) {
        // A host that is gone is seen on its pipe; writing to it then must not end the trim
        // before it has removed what it wrote.
        signal(SIGPIPE, SIG_IGN);
        StopWithTheHost();
        std::string refused;
        const int result = LobrinServer::TrimMovie(start, count, rate, argv[4], argv[5], &refused,
                                                   TellCopyIdentity);
        TellRefusedTrack(refused);
        return result;
    }
    return kUsage;
}
