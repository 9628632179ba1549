// Records are read by their published offsets here, and not through the engine's declarations.
#include "tests/engine/gpu/device/driver/RecordingDriver.h"

#include <cstdint>
#include <cstring>
#include <sstream>

using namespace Testing;

// Provides functions under the names of the CUDA driver's own, which write their name and
// arguments to a list and do no GPU work. Driver() keeps that list, together with the index and
// the error of the call that is to fail, in one static record made on first use. There is no lock
// around it, so calls from several threads at once would race. Record adds a line and picks the
// return code, and Field reads members out of the structures passed in. Functions that give out a
// handle set it before recording, so it is written even when the call fails.
DriverRecord& Testing::Driver()
{
    static DriverRecord record;
    return record;
}

namespace {

// Returns 0 for success, or the chosen error if this line's index is the failing one. Each use
// takes up one index.
template <class... Values>
int Record(const char* name, const Values&... values)
{
    // Each value is turned into text with a space in front before it is joined to the name, so
    // ParamSetSize with 70 and 44 becomes "ParamSetSize 70 44".
    std::ostringstream line;
    ((line << name) << ... << (std::ostringstream() << ' ' << values).str());
    Driver().calls.push_back(line.str());
    // The line is added before the comparison, so a call that fails is in the list as well.
    return Driver().calls.size() - 1 == Driver().failingCall ? Driver().error : 0;
}

// Copies the bytes out instead of casting the pointer, which avoids reading through a wrong type
// or at a bad alignment. The record must reach at least offset plus the size of Value. The default
// reads eight bytes.
template <class Value = uint64_t>
Value Field(const void* record, size_t offset)
{
    Value value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// For four-byte members. Reading one of them as eight bytes would mix in its neighbour: a format
// of 32 followed by 4 channels would come out as a single large number.
constexpr auto Word = Field<uint32_t>;
using Handle = uintptr_t;

} // namespace

#pragma GCC diagnostic ignored "-Wmissing-declarations"

extern "C" {

// Succeeds without being recorded, as the version query below does, so starting the driver does
// not shift the index of the calls under test.
int cuInit(unsigned)
{
    return 0;
}

int cuDriverGetVersion(int* version)
{
    *version = 12000;
    return 0;
}

// Gives the same value for whatever attribute is asked. The texture tests find this 512 again as
// the base alignment.
int cuDeviceGetAttribute(int* value, int attribute, int device)
{
    *value = 512;
    return Record("DeviceGetAttribute", attribute, device);
}

// Any name is found and gets the same handle, so a missing kernel can only be shown by a failing
// call or a missing module.
int cuModuleGetFunction(Handle* function, Handle module, const char* name)
{
    *function = kRecordedFunction;
    return Record("ModuleGetFunction", module, name);
}

// Like the function lookup, this finds any name, and the module's number and the name in the line
// show what was asked.
int cuModuleGetTexRef(Handle* texture, Handle module, const char* name)
{
    *texture = kRecordedTexture;
    return Record("ModuleGetTexRef", module, name);
}

/// Shows the value's first word.
int cuParamSetv(Handle function, int offset, const void* value, unsigned size)
{
    // Reads four bytes whatever the size, so the value must have at least that many. An array of
    // 4, 0, 0, 0 shows as 4, and a float shows as its bits.
    return Record("ParamSetv", function, offset, size, Word(value, 0));
}

int cuParamSetSize(Handle function, unsigned size)
{
    return Record("ParamSetSize", function, size);
}

int cuTexRefSetArray(Handle texture, Handle array, unsigned flags)
{
    return Record("TexRefSetArray", texture, array, flags);
}

int cuTexRefSetFlags(Handle texture, unsigned flags)
{
    return Record("TexRefSetFlags", texture, flags);
}

int cuTexRefSetAddressMode(Handle texture, int dimension, int mode)
{
    return Record("TexRefSetAddressMode", texture, dimension, mode);
}

int cuTexRefSetFilterMode(Handle texture, int mode)
{
    return Record("TexRefSetFilterMode", texture, mode);
}

int cuTexRefSetFormat(Handle texture, int format, int channels)
{
    return Record("TexRefSetFormat", texture, format, channels);
}

/// The shape is width, height, format and channels.
int cuTexRefSetAddress2D_v3(Handle texture, const void* shape, Handle rows, size_t pitch)
{
    // Width and height are eight bytes each at 0 and 8, and format and channels four bytes each at
    // 16 and 20. A frame 37 wide thus gives "80 37 1 16 4 7 296", ending with the address and the
    // pitch.
    return Record("TexRefSetAddress2D", texture, Field(shape, 0), Field(shape, 8), Word(shape, 16),
                  Word(shape, 20), rows, pitch);
}

/// Width, height, depth, format, channels and flags.
int cuArray3DCreate_v2(Handle* array, const void* shape)
{
    *array = kRecordedArray;
    // Three eight-byte sizes come first and three four-byte members follow from offset 24. A
    // height and depth of 0 are recorded as they are, as in "5 0 0" for a table with one
    // dimension.
    return Record("Array3DCreate", Field(shape, 0), Field(shape, 8), Field(shape, 16),
                  Word(shape, 24), Word(shape, 28), Word(shape, 32));
}

int cuArrayDestroy(Handle array)
{
    // Any handle is accepted, and nothing keeps count of the arrays, so only the list shows
    // whether one was destroyed.
    return Record("ArrayDestroy", array);
}

/// The source's kind, address, pitch and height; the destination's kind and array; the extent.
int cuMemcpy3DAsync_v2(const void* copy, Handle stream)
{
    // Nothing is copied. For a cube of edge 5 the line reads "from 2 7 80 5 to 3 90 size 80 5 5 on
    // 50": device memory at 7 with rows of 80 bytes, into array 90, on stream 50. The width of the
    // extent is in bytes, while its height and depth count rows and slices.
    return Record("Memcpy3DAsync from", Word(copy, 32), Field(copy, 48), Field(copy, 72),
                  Field(copy, 80), "to", Word(copy, 120), Field(copy, 144), "size",
                  Field(copy, 176), Field(copy, 184), Field(copy, 192), "on", stream);
}

// The rest of what the loader asks of a driver of this version.
// clang-format off
#define X(name) int name() { return Record(#name); }
// These take no parameters and set no outputs, because only their names have to exist; with C
// linkage the name carries no parameter types. A call to one is recorded under its full name, with
// the cu that the lines above leave out, so an unexpected call stands out in a compared list. A
// name that gets a real body above must be removed here, or it is defined twice.
X(cuDeviceGet) X(cuDeviceGetCount) X(cuDeviceGetName) X(cuDeviceComputeCapability)
X(cuDeviceGetProperties) X(cuCtxDestroy) X(cuCtxAttach) X(cuCtxDetach) X(cuCtxPushCurrent)
X(cuCtxPopCurrent) X(cuCtxGetDevice) X(cuCtxSynchronize) X(cuCtxSetLimit) X(cuCtxGetCacheConfig)
X(cuCtxSetCacheConfig) X(cuCtxGetApiVersion) X(cuModuleLoad) X(cuModuleLoadData) X(cuModuleUnload)
X(cuMemFreeHost) X(cuMemHostAlloc) X(cuFuncSetBlockShape) X(cuFuncSetSharedSize)
X(cuFuncGetAttribute) X(cuTexRefCreate) X(cuTexRefDestroy) X(cuTexRefGetArray)
X(cuTexRefGetAddressMode) X(cuTexRefGetFilterMode) X(cuTexRefGetFormat) X(cuTexRefGetFlags)
X(cuParamSeti) X(cuParamSetf) X(cuParamSetTexRef) X(cuLaunch) X(cuLaunchGrid) X(cuLaunchGridAsync)
X(cuEventCreate) X(cuEventRecord) X(cuEventQuery) X(cuEventSynchronize) X(cuEventDestroy)
X(cuEventElapsedTime) X(cuStreamCreate) X(cuStreamWaitEvent) X(cuStreamAddCallback) X(cuStreamQuery)
X(cuStreamSynchronize) X(cuStreamDestroy) X(cuMipmappedArrayCreate) X(cuMipmappedArrayDestroy)
X(cuMipmappedArrayGetLevel) X(cuFuncSetSharedMemConfig) X(cuCtxGetSharedMemConfig)
X(cuCtxSetSharedMemConfig) X(cuDeviceGetByPCIBusId) X(cuDeviceGetPCIBusId) X(cuIpcGetEventHandle)
X(cuIpcOpenEventHandle) X(cuIpcGetMemHandle) X(cuIpcOpenMemHandle) X(cuIpcCloseMemHandle)
X(cuCtxDestroy_v2) X(cuCtxPopCurrent_v2) X(cuCtxPushCurrent_v2) X(cuStreamDestroy_v2)
X(cuEventDestroy_v2) X(cuDeviceTotalMem_v2) X(cuCtxCreate_v2) X(cuModuleGetGlobal_v2)
X(cuMemGetInfo_v2) X(cuMemAlloc_v2) X(cuMemAllocPitch_v2) X(cuMemFree_v2) X(cuMemGetAddressRange_v2)
X(cuMemAllocHost_v2) X(cuMemHostGetDevicePointer_v2) X(cuMemcpyHtoD_v2) X(cuMemcpyDtoH_v2)
X(cuMemcpyDtoD_v2) X(cuMemcpyDtoA_v2) X(cuMemcpyAtoD_v2) X(cuMemcpyHtoA_v2) X(cuMemcpyAtoH_v2)
X(cuMemcpyAtoA_v2) X(cuMemcpy2D_v2) X(cuMemcpy2DUnaligned_v2) X(cuMemcpy3D_v2)
X(cuMemcpyHtoDAsync_v2) X(cuMemcpyDtoHAsync_v2) X(cuMemcpyHtoAAsync_v2) X(cuMemcpyAtoHAsync_v2)
X(cuMemcpy2DAsync_v2) X(cuMemsetD8_v2) X(cuMemsetD16_v2) X(cuMemsetD32_v2) X(cuMemsetD2D8_v2)
X(cuMemsetD2D16_v2) X(cuMemsetD2D32_v2) X(cuArrayCreate_v2) X(cuArrayGetDescriptor_v2)
X(cuArray3DGetDescriptor_v2) X(cuTexRefSetAddress_v2) X(cuTexRefGetAddress_v2) X(cuCtxSetCurrent)
X(cuCtxGetCurrent) X(cuMemHostRegister) X(cuMemHostUnregister) X(cuMemcpy) X(cuMemcpyPeer)
X(cuLaunchKernel) X(cuModuleGetSurfRef) X(cuSurfRefSetArray) X(cuSurfRefGetArray) X(cuCtxGetLimit)
X(cuMemcpyDtoDAsync) X(cuFuncSetCacheConfig) X(cuGraphicsUnregisterResource)
X(cuGraphicsSubResourceGetMappedArray) X(cuGraphicsResourceGetMappedPointer_v2)
X(cuGraphicsResourceSetMapFlags) X(cuGraphicsMapResources) X(cuGraphicsUnmapResources)
X(cuGetExportTable) X(cuMemHostGetFlags) X(cuGraphicsGLRegisterBuffer) X(cuGraphicsGLRegisterImage)
X(cuModuleLoadDataEx) X(cuModuleLoadFatBinary) X(cuGLCtxCreate) X(cuGLCtxCreate_v2)
// clang-format on
}
