/*
 * Opens the CUDA library at run time and fills a table of its entry points. GetCUDADriver does
 * this once: cuInit runs, the driver's version is read, and that version together with the
 * requested interface version decides which groups of names are looked up. The addresses go first
 * into slots keyed by name without a version suffix, then into the typed members that callers use.
 * One missing name in a group that is called for makes the whole load fail.
 */
#include "engine/gpu/device/cuda/CUDADriver.h"

#include "platform/core/AllocationFailures.h"

#include <dlfcn.h>
#include <sstream>
#include <vector>

namespace Kestrine {
namespace {

/// From this version of the interface on, addresses and sizes have 64 bits, as in CUDATypes.h.
constexpr int32_t kWideApi = 3020;
// Interface 4.1, counted as 4 * 1000 + 1 * 10. It selects the "_v2" memory calls and the "_v3"
// form of cuTexRefSetAddress2D, and calls for the groups of 4.0 and 4.1.
constexpr int32_t kRequestedApi = 4010;

struct EntryGroup
{
    // False leaves the group out altogether; its names are not even tried.
    bool required;
    const char* names; ///< separated by spaces
    const char* suffix = "";
};

/// In the order of their lookup. Versions count 1000 for a major and 10 for a minor release.
std::vector<EntryGroup> ListEntryGroups(int32_t driver, int32_t api)
{
    const char* const wide = api >= kWideApi ? "_v2" : "";
    // The order matters where two groups fill one slot: cuCtxDestroy from the first group is
    // replaced by cuCtxDestroy_v2 from a later one, since Fill drops the suffix from the key. A
    // newer form must stay behind the older.
    return {
        {true,
         "cuDeviceGet cuDeviceGetCount cuDeviceGetName cuDeviceComputeCapability "
         "cuDeviceGetProperties cuDeviceGetAttribute cuCtxDestroy cuCtxAttach cuCtxDetach "
         "cuCtxPushCurrent cuCtxPopCurrent cuCtxGetDevice cuCtxSynchronize cuCtxSetLimit "
         "cuCtxGetCacheConfig cuCtxSetCacheConfig cuCtxGetApiVersion cuModuleLoad "
         "cuModuleLoadData cuModuleUnload cuModuleGetFunction cuModuleGetTexRef cuMemFreeHost "
         "cuMemHostAlloc cuFuncSetBlockShape cuFuncSetSharedSize cuFuncGetAttribute "
         "cuArrayDestroy cuTexRefCreate cuTexRefDestroy cuTexRefSetArray cuTexRefSetFormat "
         "cuTexRefSetAddressMode cuTexRefSetFilterMode cuTexRefSetFlags cuTexRefGetArray "
         "cuTexRefGetAddressMode cuTexRefGetFilterMode cuTexRefGetFormat cuTexRefGetFlags "
         "cuParamSetSize cuParamSeti cuParamSetf cuParamSetv cuParamSetTexRef cuLaunch "
         "cuLaunchGrid cuLaunchGridAsync cuEventCreate cuEventRecord cuEventQuery "
         "cuEventSynchronize cuEventDestroy cuEventElapsedTime cuStreamCreate cuStreamWaitEvent "
         "cuStreamAddCallback cuStreamQuery cuStreamSynchronize cuStreamDestroy"},
        {driver >= 5000, "cuMipmappedArrayCreate cuMipmappedArrayDestroy cuMipmappedArrayGetLevel"},
        {driver >= 4020,
         "cuFuncSetSharedMemConfig cuCtxGetSharedMemConfig cuCtxSetSharedMemConfig"},
        {api >= 4010,
         "cuDeviceGetByPCIBusId cuDeviceGetPCIBusId cuIpcGetEventHandle cuIpcOpenEventHandle "
         "cuIpcGetMemHandle cuIpcOpenMemHandle cuIpcCloseMemHandle"},
        {api >= 4000, "cuCtxDestroy_v2 cuCtxPopCurrent_v2 cuCtxPushCurrent_v2 cuStreamDestroy_v2 "
                      "cuEventDestroy_v2"},
        {true,
         "cuDeviceTotalMem cuCtxCreate cuModuleGetGlobal cuMemGetInfo cuMemAlloc cuMemAllocPitch "
         "cuMemFree cuMemGetAddressRange cuMemAllocHost cuMemHostGetDevicePointer cuMemcpyHtoD "
         "cuMemcpyDtoH cuMemcpyDtoD cuMemcpyDtoA cuMemcpyAtoD cuMemcpyHtoA cuMemcpyAtoH "
         "cuMemcpyAtoA cuMemcpy2D cuMemcpy2DUnaligned cuMemcpy3D cuMemcpyHtoDAsync "
         "cuMemcpyDtoHAsync cuMemcpyHtoAAsync cuMemcpyAtoHAsync cuMemcpy2DAsync cuMemcpy3DAsync "
         "cuMemsetD8 cuMemsetD16 cuMemsetD32 cuMemsetD2D8 cuMemsetD2D16 cuMemsetD2D32 "
         "cuArrayCreate cuArrayGetDescriptor cuArray3DCreate cuArray3DGetDescriptor "
         "cuTexRefSetAddress",
         wide},
        {api < kWideApi, "cuTexRefSetAddress2D"},
        {true, "cuTexRefGetAddress", wide},
        {api >= kWideApi, "cuTexRefSetAddress2D", api >= 4010 ? "_v3" : "_v2"},
        {driver >= 4000,
         "cuCtxSetCurrent cuCtxGetCurrent cuMemHostRegister cuMemHostUnregister cuMemcpy "
         "cuMemcpyPeer cuLaunchKernel"},
        {driver >= 3010,
         "cuModuleGetSurfRef cuSurfRefSetArray cuSurfRefGetArray cuCtxSetLimit cuCtxGetLimit"},
        {driver >= 3000, "cuMemcpyDtoDAsync cuFuncSetCacheConfig cuGraphicsUnregisterResource "
                         "cuGraphicsSubResourceGetMappedArray"},
        {driver >= 3000, "cuGraphicsResourceGetMappedPointer", wide},
        {driver >= 3000,
         "cuGraphicsResourceSetMapFlags cuGraphicsMapResources cuGraphicsUnmapResources "
         "cuGetExportTable"},
        {driver >= 2030, "cuMemHostGetFlags cuGraphicsGLRegisterBuffer cuGraphicsGLRegisterImage"},
        {driver >= 2010, "cuModuleLoadDataEx cuModuleLoadFatBinary cuGLCtxCreate"},
        {driver >= 2010 && api >= kWideApi, "cuGLCtxCreate_v2"},
        {driver >= 2010, "cuGraphicsGLRegisterBuffer cuGraphicsGLRegisterImage"},
    };
}

} // namespace

void* CUDADriver::GetEntry(std::string_view name) const
{
    const auto slot = mSlots.find(name);
    return slot == mSlots.end() ? nullptr : slot->second;
}

// Stores the address under the name up to "_v", so "cuMemAlloc_v2" fills the slot "cuMemAlloc" and
// replaces what was there. A name that is not found leaves the slot as it was.
bool CUDADriver::Fill(const SymbolLookup& lookup, const std::string& name)
{
    void* const entry = lookup(name.c_str());
    if (entry)
        mSlots[name.substr(0, name.find("_v"))] = entry;
    return entry != nullptr;
}

CUresult CUDADriver::Initialise(const SymbolLookup& lookup, uint32_t flags)
{
    // A driver that cannot tell its version keeps this value, so the groups that ask for a later
    // driver are left out.
    mDriverVersion = kOldestVersion;
    if (!Fill(lookup, "cuInit"))
        return CUDA_ERROR_UNKNOWN;
    if (const CUresult error = reinterpret_cast<CUresult (*)(uint32_t)>(GetEntry("cuInit"))(flags))
        return error;
    // A missing version call is no error, unlike a missing cuInit.
    if (!Fill(lookup, "cuDriverGetVersion"))
        return CUDA_SUCCESS;
    return reinterpret_cast<CUresult (*)(int32_t*)>(GetEntry("cuDriverGetVersion"))(
        &mDriverVersion);
}

CUresult CUDADriver::Resolve(const SymbolLookup& lookup, uint32_t flags, int32_t apiVersion)
{
    if (const CUresult error = Initialise(lookup, flags))
        return error;
    for (const EntryGroup& group : ListEntryGroups(mDriverVersion, apiVersion)) {
        // A group that is not called for becomes an empty stream, so the loop below ends at once.
        std::istringstream names(group.required ? group.names : "");
        for (std::string name; names >> name;)
            if (!Fill(lookup, name + group.suffix))
                return CUDA_ERROR_UNKNOWN;
    }
// The cast is unchecked: the parameters in KESTRINE_CUDA_CALLS must fit the form of the call that
// the suffixes selected. A member whose slot was not filled becomes null.
#define KESTRINE_BIND_CALL(name, ...) name = reinterpret_cast<decltype(name)>(GetEntry(#name));
    KESTRINE_CUDA_CALLS(KESTRINE_BIND_CALL)
#undef KESTRINE_BIND_CALL
    return CUDA_SUCCESS;
}

CUresult LoadCUDADriverLibrary(void*& library, const char* name)
{
    // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols from resolving those of other libraries.
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    return library ? CUDA_SUCCESS : CUDA_ERROR_UNKNOWN;
}

CUresult LoadCUDADriverAPI(CUDADriver& driver, uint32_t flags, int32_t apiVersion,
                           const char* libraryName)
{
    void* library = nullptr;
    if (const CUresult error = LoadCUDADriverLibrary(library, libraryName))
        return error;
    // Binding the handle leaves a function of the name alone, and dlsym's null for an unknown name
    // is what Fill tests. The handle is then dropped without dlclose, because the table points
    // into the library.
    return driver.Resolve(std::bind_front(dlsym, library), flags, apiVersion);
}

const CUDADriver* GetCUDADriver()
{
    // Both statics are initialised once, while other threads wait. `driver` has to come first, as
    // the initialiser of `result` fills it. A failure is kept as well: later calls do not try
    // again.
    static CUDADriver driver;
    static const CUresult result = LoadCUDADriverAPI(driver, 0, kRequestedApi);
    return result == CUDA_SUCCESS ? &driver : nullptr;
}

// Only running out of memory keeps its meaning, and it is noted as well as returned. Other errors
// all become kFailure, so a caller that needs the driver's number must read it before this.
KVL::Status MapDeviceErrorCode(CUresult result)
{
    if (result == CUDA_SUCCESS)
        return KVL::kOk;
    if (result != CUDA_ERROR_OUT_OF_MEMORY)
        return KVL::kFailure;
    vodurav::utility::NoteFailedAllocation();
    return KVL::kOutOfMemory;
}

} // namespace Kestrine
