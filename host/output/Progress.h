// A line on standard error that shows how far long work has come, when that is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace Solvane {

class Progress
{
public:
    /// `unit` names what is counted, such as "frames".
    Progress(std::string_view unit, int64_t total);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    /// Wipes the line, so that an error message stands alone.
    ~Progress();

    void Advance(int64_t count = 1);

private:
    const std::string_view mUnit;
    const int64_t mTotal;
    const bool mIsTerminal;
    int64_t mDone = 0;
    bool mIsShown = false;
    std::chrono::steady_clock::time_point mLastUpdate = std::chrono::steady_clock::now();
};

} // namespace Solvane
