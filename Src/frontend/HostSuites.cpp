/*
 * Serves host suites from one map under one lock, asking the host only for a name and version that
 * the map lacks. Starting supplies the basic suite, without which a request is turned away. The
 * last release gives the cached suites back and empties the map.
 */
#include "Src/frontend/HostSuites.h"

#include "platform/core/RecursiveMutex.h"

#include <map>

using vodurav::threads::RecursiveMutex;

namespace {

struct SuiteKey
{
    const char* name;
    int32_t version;

    bool operator<(const SuiteKey& other) const
    {
        // std::less orders unrelated pointers, which a bare < does not promise. Equal texts at two
        // addresses make two entries.
        return name != other.name ? std::less<>()(name, other.name) : version < other.version;
    }
};

/// Recursive because the host may call back into the cache while it hands out a suite.
RecursiveMutex gMutex;
uint32_t gUserCount = 0;
const BasicSuite* gBasicSuite = nullptr;
std::map<SuiteKey, const void*> gSuites;

} // namespace

void StartHostSuites(const BasicSuite* basicSuite)
{
    const RecursiveMutex::ScopedLock lock(gMutex);
    if (++gUserCount == 1 || !gBasicSuite) {
        gBasicSuite = basicSuite;
    }
}

void ReleaseHostSuites()
{
    const RecursiveMutex::ScopedLock lock(gMutex);
    // The zero test keeps a surplus release from wrapping the count.
    if (gUserCount == 0 || --gUserCount > 0) {
        return;
    }
    for (const auto& [key, suite] : gSuites) {
        gBasicSuite->ReleaseSuite(key.name, key.version);
    }
    gSuites.clear();
    gBasicSuite = nullptr;
}

SuiteResult AcquireHostSuite(const char* name, int32_t version, const void** suite)
{
    const RecursiveMutex::ScopedLock lock(gMutex);
    if (!gBasicSuite) {
        return kSuiteCacheNotStarted;
    }
    if (const auto entry = gSuites.find({name, version}); entry != gSuites.end()) {
        *suite = entry->second;
        return kSuiteOk;
    }
    const SuiteResult result = gBasicSuite->AcquireSuite(name, version, suite);
    gSuites[{name, version}] = *suite;
    return result;
}

const void* GetHostSuite(const char* name, int32_t version)
{
    // Starts null, so a cached refusal, answered as kSuiteOk, still gives null if the host left
    // the pointer alone.
    const void* suite = nullptr;
    return AcquireHostSuite(name, version, &suite) == kSuiteOk ? suite : nullptr;
}
