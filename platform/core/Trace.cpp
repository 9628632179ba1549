#include "platform/core/Trace.h"

#include "platform/core/Executors.h"
#include "platform/core/Text.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace vodurav::debug {
namespace {

std::mutex gLevelsMutex;
std::map<std::string, int, std::less<>> gLevels;
std::atomic<uint32_t> gChangeCount = 1;

std::mutex gSinkMutex;
std::function<void(std::string_view)> gSink;

} // namespace

void SetTraceLevel(std::string_view channel, int level)
{
    const std::lock_guard lock(gLevelsMutex);
    gLevels[std::string(channel)] = level;
    ++gChangeCount;
}

void SetTraceSink(std::function<void(std::string_view)> sink)
{
    const std::lock_guard lock(gSinkMutex);
    gSink = std::move(sink);
}

bool TraceEnabled(std::string_view channel, int level, bool followAllChannels)
{
    const std::lock_guard lock(gLevelsMutex);
    auto entry = gLevels.find(channel);
    if (entry == gLevels.end() && followAllChannels) {
        entry = gLevels.find(kAllChannels);
    }
    return entry != gLevels.end() && level <= entry->second;
}

uint32_t TraceChangeCount()
{
    return gChangeCount;
}

void Trace(std::string_view line)
{
    const std::lock_guard lock(gSinkMutex);
    if (gSink) {
        gSink(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

bool TraceSite::IsEnabled()
{
    const uint64_t changeCount = TraceChangeCount();
    uint64_t answer = mCachedAnswer;
    if (answer >> 1 != changeCount) {
        answer = changeCount << 1 | uint64_t{TraceEnabled(mChannel, mLevel, true)};
        mCachedAnswer = answer;
    }
    return (answer & 1) != 0;
}

void TraceSite::EndTraceLine(std::string_view message) const
{
    // A line is one line whatever it names.
    Trace(fmt::format("<{}> <{}> <{}> {}\r\n", threads::GetCurrentThreadID(), mChannel, mLevel,
                      utility::EscapeControls(message)));
}

} // namespace vodurav::debug
