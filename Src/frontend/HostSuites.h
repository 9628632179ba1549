// The module's cache of host suites, so that the host is asked once for each. Any thread may use
// it.
#pragma once

#include "platform/abi/Suites.h"

#include <atomic>

/// The answer before the cache has been started.
constexpr SuiteResult kSuiteCacheNotStarted = MakeFourCC("!Acq");

/// Starts are counted; the first basic suite serves until the last user has left.
void StartHostSuites(const BasicSuite* basicSuite);
void ReleaseHostSuites();

/// The cache goes by the address of `name`, which must outlive it. A refusal is cached as well: the
/// next request answers 0 with whatever the host left in `suite`.
SuiteResult AcquireHostSuite(const char* name, int32_t version, const void** suite);

/// Null when the suite is unavailable.
const void* GetHostSuite(const char* name, int32_t version);

/// The same, without taking the cache's lock once the suite is known.
template <class Suite>
const Suite* GetHostSuite()
{
    static std::atomic<const Suite*> known = nullptr;
    const Suite* suite = known;
    if (!suite) {
        suite = static_cast<const Suite*>(GetHostSuite(Suite::kName, Suite::kVersion));
        known = suite;
    }
    return suite;
}
