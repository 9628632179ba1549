/*
 * Gives a plug-in its way into the host's services. GetHostParams returns the parameters, whose
 * utility functions lead to the basic suite; Acquire there looks up a name and version in a
 * constant list of offers. What it hands out is a pointer to a static table, not a copy.
 */
#include "host/suites/HostServices.h"

#include "platform/mediatypes/FrameRate.h"

#include <string_view>

namespace Solvane {
namespace {

SuiteResult GetTicksPerFrame(uint32_t timeScale, uint32_t sampleDuration, SvTime* ticks)
{
    *ticks = zelmediatypes::MakeFrameRate(timeScale, sampleDuration);
    return *ticks > 0 ? kSuiteOk : kSuiteBadArgument;
}

constexpr LegacySuite kLegacySuite{GetTicksPerFrame};
constexpr ThreadedWorkSuite kThreadedWorkSuite;
constexpr FileManagerSuite kFileManagerSuite;
constexpr ErrorSuite kErrorSuite;
constexpr TimeSuite kTimeSuite;

struct Offer
{
    // Implicit, so that the list below can name the suites directly. It keeps the suite's address,
    // so the suite must outlive the offer.
    template <class Suite>
    constexpr Offer(const Suite& suite)
        : name(Suite::kName), version(Suite::kVersion), table(&suite)
    {}

    std::string_view name;
    int32_t version;
    const void* table;
};

constexpr Offer kOffers[] = {
    kAsyncFileReaderSuite,  kErrorSuite,         kFileManagerSuite,    kLegacySuite,
    kMediaAcceleratorSuite, kMemoryManagerSuite, kSequenceInfoSuite,   kStringSuite,
    kSvPix2Suite,           kSvPixCacheSuite,    kSvPixCreatorSuite,   kSvPixSuite,
    kThreadedWorkSuite,     kTimeSuite,          kUsageReportingSuite,
};

const void* FindSuite(std::string_view name, int32_t version)
{
    for (const Offer& offer : kOffers) {
        // The version must match exactly; a neighbouring one is not offered in its place.
        if (offer.name == name && offer.version == version) {
            return offer.table;
        }
    }
    return nullptr;
}

SuiteResult Acquire(const char* name, int32_t version, const void** suite)
{
    *suite = FindSuite(name, version);
    return *suite ? kSuiteOk : kSuiteNotFound;
}

/// The tables are constants, so there is nothing to give back.
SuiteResult Release(const char* name, int32_t version)
{
    return FindSuite(name, version) ? kSuiteOk : kSuiteNotFound;
}

constexpr UtilityFunctions kUtilityFunctions{.GetBasicSuite = [] { return &kBasicSuite; }};
constexpr HostFunctions kHostFunctions{.memory = &kMemoryFunctions, .utility = &kUtilityFunctions};

} // namespace

const BasicSuite kBasicSuite{Acquire, Release};

HostParams* GetHostParams()
{
    // One object that can be written to: each call returns the same pointer, so changes made
    // through it are seen by later callers.
    static HostParams params{.functions = &kHostFunctions};
    return &params;
}

} // namespace Solvane
