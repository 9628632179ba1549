// lobrin-server serve             answers the movie client on descriptors 3 and 4
// lobrin-server trim START COUNT SOURCE DESTINATION [TIMESCALE SAMPLEDURATION]
//                                 frames count at TIMESCALE / SAMPLEDURATION a second if given
//
// Exits with one of LobrinServer::TrimExit; 64 for a command that it does not know.
#include "platform/client/Trim.h"
#include "platform/client/server/Serve.h"
#include "platform/client/server/TrimMovie.h"

#include <charconv>
#include <csignal>
#include <cstring>
#include <string_view>
#include <sys/prctl.h>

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
        // The thread that started a trim waits for it to end, so that its end is the host's.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        return LobrinServer::TrimMovie(start, count, rate, argv[4], argv[5]);
    }
    return kUsage;
}
