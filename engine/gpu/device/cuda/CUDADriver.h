// The CUDA driver, loaded by name at run time: nothing links against it.
#pragma once

#include "engine/gpu/device/cuda/CUDATypes.h"
#include "platform/foundation/Status.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Kestrine {

/// The entry points that the engine calls, with their parameters. All give a CUresult.
// clang-format off
#define KESTRINE_CUDA_CALLS(X)                                                                     \
    X(cuDeviceGetAttribute, int32_t* value, int32_t attribute, int32_t device)                     \
    X(cuModuleGetFunction, void** function, void* module, const char* name)                        \
    X(cuModuleGetTexRef, void** reference, void* module, const char* name)                         \
    X(cuParamSetv, void* function, int32_t offset, const void* value, uint32_t size)               \
    X(cuParamSetSize, void* function, uint32_t size)                                               \
    X(cuTexRefSetArray, void* reference, void* array, uint32_t flags)                              \
    X(cuTexRefSetFlags, void* reference, uint32_t flags)                                           \
    X(cuTexRefSetAddressMode, void* reference, int32_t dimension, uint32_t mode)                   \
    X(cuTexRefSetFilterMode, void* reference, uint32_t mode)                                       \
    X(cuTexRefSetFormat, void* reference, CUarray_format format, int32_t channelCount)             \
    X(cuTexRefSetAddress2D, void* reference, const CUDAArrayDescriptor*, void* rows, size_t pitch) \
    X(cuArray3DCreate, void** array, const CUDAArray3DDescriptor*)                                 \
    X(cuArrayDestroy, void* array)                                                                 \
    X(cuMemcpy3DAsync, const CUDACopy3D*, void* stream)
// clang-format on

/// The table of entry points.
class CUDADriver
{
public:
    /// Gives null for a name that the library lacks.
    using SymbolLookup = std::function<void*(const char* name)>;

    /// Initialises the driver with `flags` and fills the slots that its version and `apiVersion`
    /// call for. The driver's own error, or CUDA_ERROR_UNKNOWN when an entry point is missing;
    /// the slots filled until then stay.
    CUresult Resolve(const SymbolLookup& lookup, uint32_t flags, int32_t apiVersion);

    int32_t GetDriverVersion() const { return mDriverVersion; }
    /// By its name without "_v2" or "_v3"; null while the slot is not filled.
    void* GetEntry(std::string_view name) const;

#define KESTRINE_DECLARE_CALL(name, ...) CUresult (*name)(__VA_ARGS__) = nullptr;
    KESTRINE_CUDA_CALLS(KESTRINE_DECLARE_CALL)
#undef KESTRINE_DECLARE_CALL

private:
    static constexpr int32_t kOldestVersion = 1000;

    CUresult Initialise(const SymbolLookup& lookup, uint32_t flags);
    bool Fill(const SymbolLookup& lookup, const std::string& name);

    std::map<std::string, void*, std::less<>> mSlots;
    int32_t mDriverVersion = kOldestVersion;
};

constexpr const char* kCUDALibraryName = "libcuda.so.1";

/// CUDA_ERROR_UNKNOWN and a null handle if there is none. The library is never unloaded.
CUresult LoadCUDADriverLibrary(void*& library, const char* name = kCUDALibraryName);

/// Loads the library and resolves `driver` from it.
CUresult LoadCUDADriverAPI(CUDADriver& driver, uint32_t flags, int32_t apiVersion,
                           const char* libraryName = kCUDALibraryName);

/// The process's table, loaded by the first call from any thread. Null without a usable driver.
const CUDADriver* GetCUDADriver();

KVL::Status MapDeviceErrorCode(CUresult result);

} // namespace Kestrine
