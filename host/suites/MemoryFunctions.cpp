// Host memory: blocks that know their size, and handles that lead to such a block.
#include "host/suites/HostServices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Solvane {
namespace {

// Lies directly before the bytes that callers see. The alignment also rounds its size up, so the
// bytes behind it are aligned for any ordinary type.
struct alignas(std::max_align_t) BlockHeader
{
    uint32_t size;
};

BlockHeader* HeaderOf(void* pointer)
{
    // Null stays null, which realloc takes as a request for a new block and free ignores.
    return pointer ? static_cast<BlockHeader*>(pointer) - 1 : nullptr;
}

uint32_t GetPointerSize(void* pointer)
{
    return pointer ? HeaderOf(pointer)->size : 0;
}

/// New bytes are zero. A failure gives null and leaves the block as it was.
char* Resize(void* pointer, uint32_t size)
{
    // Read before realloc, which may release the old header. Growing from 10 to 16 keeps 10 bytes
    // and clears 6; shrinking from 16 to 10 keeps 10 and clears none.
    const uint32_t kept = std::min(GetPointerSize(pointer), size);
    auto* header =
        static_cast<BlockHeader*>(std::realloc(HeaderOf(pointer), sizeof(BlockHeader) + size));
    if (!header) {
        return nullptr;
    }
    header->size = size;
    char* bytes = reinterpret_cast<char*>(header + 1);
    std::memset(bytes + kept, 0, size - kept);
    return bytes;
}

void* NewPointer(uint32_t size)
{
    return Resize(nullptr, size);
}

void DisposePointer(void* pointer)
{
    std::free(HeaderOf(pointer));
}

MemoryHandle NewHandle(uint32_t size)
{
    char* bytes = Resize(nullptr, size);
    // The nothrow form gives null instead of throwing, so the block can still be released below.
    const MemoryHandle handle = bytes ? new (std::nothrow) char*(bytes) : nullptr;
    if (!handle) {
        // Here bytes is null if Resize failed, or a block that no handle leads to.
        DisposePointer(bytes);
    }
    return handle;
}

void DisposeHandle(MemoryHandle handle)
{
    if (handle) {
        DisposePointer(*handle);
        delete handle;
    }
}

uint32_t GetHandleSize(MemoryHandle handle)
{
    return handle ? GetPointerSize(*handle) : 0;
}

int32_t SetHandleSize(MemoryHandle handle, uint32_t size)
{
    // On failure the handle still leads to the old block. A null handle gets the same answer as a
    // lack of memory.
    char* bytes = handle ? Resize(*handle, size) : nullptr;
    if (!bytes) {
        return kSuiteOutOfMemory;
    }
    *handle = bytes;
    return kSuiteOk;
}

} // namespace

// Filled by position: the empty braces cover both reserved slots, which puts NewPointer at offset
// 64.
const MemoryFunctions kMemoryFunctions{
    NewHandle, DisposeHandle, GetHandleSize, SetHandleSize, DisposePointer, GetPointerSize,
    {},        NewPointer};

} // namespace Solvane
