// Programs run for a benchmark, with the peak memory that the kernel counted for each.
#include "bench/support/Compare.h"
#include "bench/support/PeakMemory.h"
#include "tests/support/Tools.h"

#include <algorithm>
#include <stdexcept>

namespace Bench {

namespace {
thread_local double gSidePeak = 0;
} // namespace

void ResetSidePeak()
{
    gSidePeak = 0;
}

double GetSidePeak()
{
    return gSidePeak;
}

void Run(const std::vector<std::string>& arguments)
{
    const Testing::ToolResult result = Testing::RunTool(arguments);
    if (result.exitCode != 0)
        throw std::runtime_error(arguments[0] + " failed: " + result.err);
    gSidePeak = std::max(gSidePeak, result.peakKiB / 1024.0);
}

} // namespace Bench
