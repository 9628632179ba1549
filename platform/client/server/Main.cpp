// lobrin-server trim START COUNT SOURCE DESTINATION
//
// Exits with one of LobrinServer::TrimExit; 64 for a command that it does not know.
#include "platform/client/Trim.h"
#include "platform/client/server/TrimMovie.h"

#include <charconv>
#include <cstring>
#include <string_view>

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
    uint32_t start = 0;
    uint32_t count = 0;
    if (argc == 6 && std::strcmp(argv[1], "trim") == 0 && ParseCount(argv[2], start) &&
        ParseCount(argv[3], count)) {
        return LobrinServer::TrimMovie(start, count, argv[4], argv[5]);
    }
    return kUsage;
}
