// The host's standard parameters, which come with every selector, and the function tables that
// they lead to.
#pragma once

#include "platform/abi/HostTypes.h"

struct BasicSuite;

/// A resizable block of host memory; `*handle` is its first byte and moves when it is resized.
using MemoryHandle = char**;

struct MemoryFunctions
{
    MemoryHandle (*NewHandle)(uint32_t size); ///< Zero-filled; null on failure.
    void (*DisposeHandle)(MemoryHandle handle);
    uint32_t (*GetHandleSize)(MemoryHandle handle);
    int32_t (*SetHandleSize)(MemoryHandle handle, uint32_t size); ///< 0 on success.
    void (*DisposePointer)(void* pointer);
    uint32_t (*GetPointerSize)(void* pointer);
    void* reserved[2];
    void* (*NewPointer)(uint32_t size); ///< Zero-filled; null on failure.
};
SV_PIN_OFFSET(MemoryFunctions, NewPointer, 64);

struct UtilityFunctions
{
    void* reserved[7];
    const BasicSuite* (*GetBasicSuite)();
};
SV_PIN_OFFSET(UtilityFunctions, GetBasicSuite, 56);

struct [[gnu::packed]] HostFunctions
{
    uint8_t reserved0[4];
    const MemoryFunctions* memory;
    uint8_t reserved12[16];
    const UtilityFunctions* utility;
};
SV_PIN_OFFSET(HostFunctions, memory, 4);
SV_PIN_OFFSET(HostFunctions, utility, 28);

struct [[gnu::packed]] HostParams
{
    uint8_t reserved0[12];
    const HostFunctions* functions;

    const BasicSuite* GetBasicSuite() const { return functions->utility->GetBasicSuite(); }
    const MemoryFunctions& GetMemoryFunctions() const { return *functions->memory; }
};
SV_PIN_OFFSET(HostParams, functions, 12);
