/*
 * Reads a monotonic clock at both ends of a section's life and adds the difference to totals that
 * threads may share.
 */
#include "platform/core/CodeProfiler.h"

namespace vodurav::debug {

using std::chrono::steady_clock;

ProfileSection::ProfileSection(ProfileDataLog& log) : mLog(log)
{
    if (log.trace.IsEnabled()) {
        mStart = steady_clock::now();
    }
}

ProfileSection::~ProfileSection()
{
    // A section that began with tracing off stays uncounted, even if tracing is on by now.
    if (!mStart) {
        return;
    }
    const int64_t elapsed = (steady_clock::now() - *mStart) / std::chrono::microseconds(1);
    const int64_t total = mLog.totalMicroseconds += elapsed;
    const uint64_t runs = ++mLog.runCount;
    mLog.trace.Write("{}: {} us ({} us in {} runs)", mLog.name, elapsed, total, runs);
}

} // namespace vodurav::debug
