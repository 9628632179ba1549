// Diagnostic lines by channel. A channel is silent until the host gives it a level; then every
// line of that level or a lower one is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <fmt/core.h>
#include <functional>
#include <string_view>

namespace vodurav::debug {

/// The level of this channel stands for every channel that has none of its own.
constexpr std::string_view kAllChannels = "*";
constexpr int kTraceOff = -1;
constexpr int kMostDetailedTrace = 10;

void SetTraceLevel(std::string_view channel, int level);

/// Lines go to standard error unless a sink is set. The sink gets one line at a time.
void SetTraceSink(std::function<void(std::string_view line)> sink);

bool TraceEnabled(std::string_view channel, int level, bool followAllChannels);

/// Moves whenever a level changes. Never 0.
uint32_t TraceChangeCount();

void Trace(std::string_view line);

/// One place that traces, kept in a static so that a silent channel costs two loads:
///
///     static TraceSite trace("IFDR", 10);
///     trace.Write("frame={}", frame);
class TraceSite
{
public:
    constexpr TraceSite(std::string_view channel, int level) : mChannel(channel), mLevel(level) {}

    bool IsEnabled();

    /// Writes "<thread> <channel> <level> message" and CR LF.
    template <class... Arguments>
    void Write(fmt::format_string<Arguments...> format, Arguments&&... arguments)
    {
        if (IsEnabled()) {
            EndTraceLine(fmt::format(format, std::forward<Arguments>(arguments)...));
        }
    }

private:
    void EndTraceLine(std::string_view message) const;

    std::string_view mChannel;
    int mLevel;
    /// The change count last seen, above the answer in bit 0.
    std::atomic<uint64_t> mCachedAnswer = 0;
};

} // namespace vodurav::debug
