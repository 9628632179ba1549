/*
 * Loads the OpenCL library on first use, turns its error codes into statuses, and undoes changes
 * to signal handling made within a guarded scope. OpenCL() fills one process-wide table through
 * LoadEntries, which holds a SignalHandlerGuard while it runs. The guards share a non-recursive
 * mutex, so a thread must make its first OpenCL() call before it takes a guard of its own.
 */
#include "platform/core/AllocationFailures.h"
#include "platform/gpu/opencl/OpenCLSupport.h"

#include <dlfcn.h>

namespace HX {
namespace {

std::mutex gSignalMutex;

// The library stays loaded: drivers leave threads running in their code.
OpenCLEntries LoadEntries()
{
    const SignalHandlerGuard guard;
    void* library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        gTrace.Write("OpenCL is not installed: {}", dlerror());
        return {};
    }
    OpenCLEntries entries;
// One missing entry gives up the whole table: LoadEntries returns either every entry or a default
// table.
#define HX_LOAD_ENTRY(name)                                                                        \
    entries.name = reinterpret_cast<decltype(entries.name)>(dlsym(library, #name));                \
    if (!entries.name) {                                                                           \
        gTrace.Write("OpenCL lacks " #name);                                                       \
        return {};                                                                                 \
    }
    HX_OPENCL_ENTRIES(HX_LOAD_ENTRY)
#undef HX_LOAD_ENTRY
    return entries;
}

} // namespace

constinit vodurav::debug::TraceSite gTrace("GPU", 0);

// The load is tried once, and a failed one stays for the life of the process.
const OpenCLEntries& OpenCL()
{
    // Not const, so that a test may put a failing entry in the place of one for a while.
    static OpenCLEntries entries = LoadEntries();
    return entries;
}

KVL::Status StatusOfOpenCLError(cl_int error)
{
    switch (error) {
    case CL_SUCCESS:
        return KVL::kOk;
    case CL_MEM_OBJECT_ALLOCATION_FAILURE:
    case CL_OUT_OF_RESOURCES:
    case CL_OUT_OF_HOST_MEMORY:
        return KVL::kOutOfMemory;
    default:
        return KVL::kFailure;
    }
}

KVL::Status Check(cl_int error, std::string_view call)
{
    if (error != CL_SUCCESS) {
        gTrace.Write("{} failed with error {}", call, error);
    }
    const KVL::Status status = StatusOfOpenCLError(error);
    if (status == KVL::kOutOfMemory) {
        vodurav::utility::NoteFailedAllocation();
    }
    return status;
}

SignalHandlerGuard::SignalHandlerGuard() : mLock(gSignalMutex)
{
    // With no new action given, sigaction only reads; this covers signals 1 to 31.
    for (int number = 1; number < kStandardSignals; ++number) {
        sigaction(number, nullptr, &mActions[size_t(number)]);
    }
    sigaltstack(nullptr, &mStack);
}

SignalHandlerGuard::~SignalHandlerGuard()
{
    for (int number = 1; number < kStandardSignals; ++number) {
        const struct sigaction& saved = mActions[size_t(number)];
        struct sigaction now = {};
        if (sigaction(number, nullptr, &now) == 0 && now.sa_handler != saved.sa_handler) {
            sigaction(number, &saved, nullptr);
        }
    }
    // The alternate stack belongs to a thread, so the guard must end on the thread that made it.
    sigaltstack(&mStack, nullptr);
}

} // namespace HX
