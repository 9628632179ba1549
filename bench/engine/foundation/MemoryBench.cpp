/*
 * Times the engine's block copy and 32-bit fill against the C library's over a 1080p frame of
 * 32-bit pixels, 8294400 bytes.
 */
#include "bench/support/Compare.h"
#include "engine/foundation/memory/MemoryKernels.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kPixels = 1920 * 1080;

COMPARISON("Block copy, 8 MB", "memcpy", 0.9)
{
    std::vector<uint32_t> from(kPixels, 1), to(kPixels);
    return Bench::Race(
        [&] { Kestrine::MemoryKernels().CopyMemoryBlock(to.data(), from.data(), 4 * kPixels); },
        [&] { std::memcpy(to.data(), from.data(), 4 * kPixels); });
}

COMPARISON("32-bit fill, 8 MB", "memset", 0.9)
{
    std::vector<uint32_t> to(kPixels);
    // `memset` can only repeat one byte, so the patterns differ; the number of bytes is the same.
    return Bench::Race(
        [&] { Kestrine::MemoryKernels().FillMemory32(to.data(), 0x01020304, kPixels); },
        [&] { std::memset(to.data(), 1, 4 * kPixels); });
}

} // namespace
