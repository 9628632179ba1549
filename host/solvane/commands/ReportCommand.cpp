// solvane report MOVIE
// solvane rates MOVIE
#include "host/driver/Movie.h"
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

#include <cmath>
#include <fmt/format.h>

namespace Solvane {
namespace {

/// Times as timecode at the movie's own rate, with both digits of the hours.
uint32_t DisplayFlagsFor(const FileInfoRecord& info)
{
    // A zero sample duration gives 1.0 here, which keeps the division from producing an infinity
    // that lround could not convert.
    const double rate =
        info.sampleDuration != 0 ? double(info.timeScale) / info.sampleDuration : 1.0;
    // Timecode counts whole frames, so 30000/1001 = 29.97 becomes 30. The clamp keeps the rate at
    // 1 or more and no larger than its mask, as it shares one word with the flags joined below.
    const uint32_t displayRate =
        std::clamp<uint32_t>(uint32_t(std::lround(rate)), 1, DisplayFlags::kRateMask);
    return displayRate | DisplayFlags::kTimecode | DisplayFlags::kShowHours |
           DisplayFlags::kShowTensOfHours;
}

class ReportCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override { arguments.Movie(mMovie); }

    void Run(const Plugin& plugin) override
    {
        const Movie movie(plugin, mMovie);
        Print(movie.GetReport(DisplayFlagsFor(movie.GetInfo())));
        Print("\n");
    }

private:
    std::string mMovie;
};

class RatesCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override { arguments.Movie(mMovie); }

    void Run(const Plugin& plugin) override
    {
        std::string csv = "sample,duration,sync,size\n";
        const std::vector<DataRateSample> samples = Movie(plugin, mMovie).GetDataRates();
        for (size_t at = 0; at < samples.size(); ++at) {
            const DataRateSample& sample = samples[at];
            // The sync mark is a bit inside the duration, so it is masked out of that column and
            // printed as 1 or 0 in its own.
            csv += fmt::format("{},{},{},{}\n", at, sample.duration & ~kDataRateSyncFlag,
                               (sample.duration & kDataRateSyncFlag) != 0 ? 1 : 0, sample.size);
        }
        // Printed in one piece, so anything thrown before this leaves no half table.
        Print(csv);
    }

private:
    std::string mMovie;
};

} // namespace

std::unique_ptr<Command> MakeReportCommand()
{
    return std::make_unique<ReportCommand>();
}

std::unique_ptr<Command> MakeRatesCommand()
{
    return std::make_unique<RatesCommand>();
}

} // namespace Solvane
