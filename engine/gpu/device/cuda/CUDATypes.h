// The few records and constants of the CUDA driver interface that the engine uses. Its handles are
// plain pointers here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrine {

using CUresult = int32_t;
constexpr CUresult CUDA_SUCCESS = 0;
constexpr CUresult CUDA_ERROR_OUT_OF_MEMORY = 2;
constexpr CUresult CUDA_ERROR_UNKNOWN = 999;

enum CUarray_format : uint32_t
{
    CU_AD_FORMAT_UNSIGNED_INT8 = 0x01,
    CU_AD_FORMAT_UNSIGNED_INT16 = 0x02,
    CU_AD_FORMAT_HALF = 0x10,
    CU_AD_FORMAT_FLOAT = 0x20,
};

enum CUmemorytype : uint32_t
{
    CU_MEMORYTYPE_DEVICE = 2,
    CU_MEMORYTYPE_ARRAY = 3,
};

constexpr uint32_t CU_TRSA_OVERRIDE_FORMAT = 1;
constexpr uint32_t CU_TRSF_NORMALIZED_COORDINATES = 2;
constexpr int32_t CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT = 14;

struct CUDAArrayDescriptor
{
    size_t width, height;
    CUarray_format format;
    uint32_t channelCount;
};

/// An axis that the array lacks has the size 0.
struct CUDAArray3DDescriptor
{
    size_t width, height, depth;
    CUarray_format format;
    uint32_t channelCount;
    uint32_t flags;
};

struct CUDACopy3D
{
    struct Side
    {
        size_t xInBytes, y, z, level;
        CUmemorytype memoryType;
        void* host;
        void* device;
        void* array;
        void* reserved;
        size_t pitch, height;
    };

    Side source, destination;
    size_t widthInBytes, height, depth;
};

static_assert(sizeof(CUDAArrayDescriptor) == 24 && sizeof(CUDAArray3DDescriptor) == 40 &&
              sizeof(CUDACopy3D) == 200);

} // namespace Kestrine
