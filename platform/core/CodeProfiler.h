// Times named sections of code. The level of the trace channel "CodeProfiler" is the profiling
// volume: a section is timed, and its time traced, when its own volume is not above that.
//
//     static auto log = CodeProfilerManager::CreateNewProfileDataLog("Reader::Read");
//     const ProfileSection section(log);
#pragma once

#include "platform/core/Trace.h"

#include <chrono>
#include <optional>

namespace vodurav::debug {

struct ProfileDataLog
{
    std::string_view name;
    TraceSite trace;
    std::atomic<uint64_t> runCount = 0;
    std::atomic<int64_t> totalMicroseconds = 0;
};

class CodeProfilerManager
{
public:
    static constexpr std::string_view kChannel = "CodeProfiler";
    static constexpr int kDefaultVolume = 5;

    /// `name` must outlive the log.
    static ProfileDataLog CreateNewProfileDataLog(std::string_view name,
                                                  int volume = kDefaultVolume)
    {
        return {name, TraceSite(kChannel, volume)};
    }
};

/// Times its own life.
class ProfileSection
{
public:
    explicit ProfileSection(ProfileDataLog& log);
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;
    ~ProfileSection();

private:
    ProfileDataLog& mLog;
    std::optional<std::chrono::steady_clock::time_point> mStart;
};

} // namespace vodurav::debug
