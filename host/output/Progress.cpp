/*
 * Redraws a single line on standard error as work advances: Advance adds up the count and draws at
 * most four times a second, and the destructor wipes whatever was drawn.
 */
#include "host/output/Progress.h"

#include <cstdio>
#include <fmt/core.h>
#include <unistd.h>

namespace Solvane {
namespace {

constexpr std::chrono::milliseconds kUpdateInterval{250};
constexpr char kWipeLine[] = "\r\033[K";

} // namespace

Progress::Progress(std::string_view unit, int64_t total)
    : mUnit(unit), mTotal(total), mIsTerminal(isatty(STDERR_FILENO) != 0)
{}

Progress::~Progress()
{
    if (mIsShown) {
        std::fputs(kWipeLine, stderr);
    }
}

void Progress::Advance(int64_t count)
{
    mDone += count;
    const auto now = std::chrono::steady_clock::now();
    // The first interval runs from construction, so work done within 250 ms shows nothing. A total
    // of 0 returns here, before the division below.
    if (!mIsTerminal || mTotal <= 0 || now - mLastUpdate < kUpdateInterval) {
        return;
    }
    mLastUpdate = now;
    mIsShown = true;
    fmt::print(stderr, "{}{} of {} {} ({:.0f}%)", kWipeLine, mDone, mTotal, mUnit,
               100.0 * double(mDone) / double(mTotal));
}

} // namespace Solvane
