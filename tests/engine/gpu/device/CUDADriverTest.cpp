/*
 * Drives the CUDA loader against a fake library and checks which names it looks up, which entry
 * ends up in each slot and what it answers on failure. RecordingLibrary passes a lookup function
 * to CUDADriver::Resolve, logs the names asked for and hands out the address of each logged name
 * as the entry. A slot can thus be read back as text to see which variant filled it. Two names get
 * real functions, because the loader calls them while resolving.
 */
#include "engine/gpu/device/cuda/CUDADriver.h"

#include <deque>
#include <gmock/gmock.h>

namespace Kestrine {
namespace {

using testing::ElementsAre;

/// A driver library that has every name but one and records what it is asked for. An entry's
/// address is that of its name.
struct RecordingLibrary
{
    // These are static because Init and GetVersion are plain function pointers without an object.
    // The constructor resets the results, so a test has to set a failure after constructing its
    // library.
    static inline CUresult initResult, versionResult;
    static inline uint32_t initFlags;
    static inline int32_t version;

    RecordingLibrary(int32_t driverVersion, std::string missingName = {}) : missing(missingName)
    {
        initResult = versionResult = CUDA_SUCCESS;
        version = driverVersion;
    }

    static CUresult Init(uint32_t flags) { return initFlags = flags, initResult; }
    static CUresult GetVersion(int32_t* out) { return *out = version, versionResult; }

    CUresult Load(int32_t apiVersion)
    {
        // The name is logged before it is refused, so a missing entry still counts in asked and
        // can be its last element.
        const auto lookup = [this](const char* name) -> void* {
            asked.push_back(name);
            if (name == missing)
                return nullptr;
            if (asked.back() == "cuInit")
                return reinterpret_cast<void*>(&Init);
            if (asked.back() == "cuDriverGetVersion")
                return reinterpret_cast<void*>(&GetVersion);
            return &asked.back();
        };
        // The 5 is passed on as the flags of cuInit, where Init records it for the tests.
        return driver.Resolve(lookup, 5, apiVersion);
    }

    // Works for entries that point to a logged name, not for cuInit and cuDriverGetVersion, whose
    // entries are functions.
    std::string InSlot(const char* slot) const
    {
        const auto* name = static_cast<const std::string*>(driver.GetEntry(slot));
        return name ? *name : "";
    }

    std::string missing;
    // A deque keeps its elements in place when it grows at the end. In a vector, growth would
    // leave the addresses already given to the driver dangling.
    std::deque<std::string> asked;
    CUDADriver driver;
};

TEST(CUDALoader, WithoutALibraryAnswers999)
{
    // Starts out non-null so that the check below proves the failed load cleared it.
    void* library = &library;
    EXPECT_EQ(LoadCUDADriverLibrary(library, "libno-such-driver.so.1"), 999);
    EXPECT_EQ(library, nullptr);
    CUDADriver driver;
    EXPECT_EQ(LoadCUDADriverAPI(driver, 0, 4010, "libno-such-driver.so.1"), 999);
    // This library does load, but it lacks the CUDA names, and the answer is the same.
    EXPECT_EQ(LoadCUDADriverAPI(driver, 0, 4010, "libm.so.6"), 999);
}

TEST(CUDALoader, AsksForMoreEntriesOfNewerDrivers)
{
    const struct
    {
        int32_t version;
        size_t count;
        const char* last;
    } cases[] = {
        {2009, 102, "cuTexRefGetAddress"},        {2010, 107, "cuGraphicsGLRegisterImage"},
        {2030, 110, "cuGraphicsGLRegisterImage"}, {3000, 119, "cuGraphicsGLRegisterImage"},
        {3010, 124, "cuGraphicsGLRegisterImage"}, {4000, 131, "cuGraphicsGLRegisterImage"},
        {4020, 134, "cuGraphicsGLRegisterImage"}, {5000, 137, "cuGraphicsGLRegisterImage"}};
    for (const auto& c : cases) {
        RecordingLibrary library(c.version);
        // The requested version stays at 3000, so differences in the counts come from the driver's
        // version: 2010 asks for 5 names more than 2009.
        EXPECT_EQ(library.Load(3000), CUDA_SUCCESS);
        EXPECT_EQ(library.asked.size(), c.count) << c.version;
        EXPECT_EQ(library.asked.back(), c.last) << c.version;
        EXPECT_EQ(RecordingLibrary::initFlags, 5u);
    }

    // Without a version function the driver counts as version 1000. The 102 basic names are
    // followed by 12 more that the requested 4010 brings in, whatever the driver's version.
    RecordingLibrary ancient(5000, "cuDriverGetVersion");
    EXPECT_EQ(ancient.Load(4010), CUDA_SUCCESS);
    EXPECT_EQ(ancient.driver.GetDriverVersion(), 1000);
    EXPECT_EQ(ancient.asked.size(), 102u + 7 + 5);
    EXPECT_EQ(ancient.asked.back(), "cuTexRefSetAddress2D_v3");
}

TEST(CUDALoader, TheRequestedVersionChoosesTheEntryOfASlot)
{
    const auto slots = [](int32_t api) {
        RecordingLibrary library(5000);
        EXPECT_EQ(library.Load(api), CUDA_SUCCESS);
        std::vector<std::string> suffixes;
        for (const char* slot : {"cuCtxDestroy", "cuMemAlloc", "cuTexRefSetAddress2D",
                                 "cuGraphicsResourceGetMappedPointer", "cuGLCtxCreate"})
            suffixes.push_back(library.InSlot(slot).substr(std::strlen(slot)));
        return suffixes;
    };
    EXPECT_THAT(slots(3019), ElementsAre("", "", "", "", ""));
    EXPECT_THAT(slots(3020), ElementsAre("", "_v2", "_v2", "_v2", "_v2"));
    EXPECT_THAT(slots(4000), ElementsAre("_v2", "_v2", "_v2", "_v2", "_v2"));
    EXPECT_THAT(slots(4010), ElementsAre("_v2", "_v2", "_v3", "_v2", "_v2"));
}

TEST(CUDALoader, StopsAtTheFirstFailureAndKeepsWhatItHas)
{
    RecordingLibrary lacking(5000, "cuGLCtxCreate_v2");
    EXPECT_EQ(lacking.Load(3020), 999);
    EXPECT_EQ(lacking.asked.back(), "cuGLCtxCreate_v2");
    // The plain entry was stored before its _v2 variant was asked for, and the failure leaves it
    // in the slot.
    EXPECT_EQ(lacking.InSlot("cuGLCtxCreate"), "cuGLCtxCreate");

    RecordingLibrary noDevice(5000);
    RecordingLibrary::initResult = 100;
    EXPECT_EQ(noDevice.Load(4010), 100);
    EXPECT_THAT(noDevice.asked, ElementsAre("cuInit"));

    RecordingLibrary noVersion(5000);
    RecordingLibrary::versionResult = 4;
    EXPECT_EQ(noVersion.Load(4010), 4);
    EXPECT_THAT(noVersion.asked, ElementsAre("cuInit", "cuDriverGetVersion"));
}

} // namespace
} // namespace Kestrine
