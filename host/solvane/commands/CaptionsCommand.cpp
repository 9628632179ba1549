// solvane captions MOVIE
#include "host/driver/Movie.h"
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

#include <fmt/format.h>

namespace Solvane {
namespace {

std::string ToJsonLine(const Caption& caption)
{
    // A time scale of 0 gives 0 seconds, since a division would yield infinity or NaN, which JSON
    // cannot hold. Time 1001 at scale 24000 prints as 0.041708.
    const double seconds =
        caption.timeScale != 0 ? double(caption.time) / double(caption.timeScale) : 0;
    // Doubled braces print as single ones. The hex format applies to each joined element, so 148
    // and 44 become "942c".
    return fmt::format(
        R"({{"time":{},"time_scale":{},"seconds":{:.6f},"standard":{},"data":"{:02x}"}})",
        caption.time, caption.timeScale, seconds, uint32_t(caption.standard),
        fmt::join(caption.data, ""));
}

class CaptionsCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override { arguments.Movie(mMovie); }

    void Run(const Plugin& plugin) override
    {
        // Gathered first and printed once, so a failure while reading prints no partial list.
        std::string lines;
        for (const Caption& caption : Movie(plugin, mMovie).ReadCaptions()) {
            lines += ToJsonLine(caption) + "\n";
        }
        Print(lines);
    }

private:
    std::string mMovie;
};

} // namespace

std::unique_ptr<Command> MakeCaptionsCommand()
{
    return std::make_unique<CaptionsCommand>();
}

} // namespace Solvane
