// The small values that the host's records and suites are made of.
//
// Records are byte-packed. Copy a field in and out; a pointer to one would be misaligned.
#pragma once

#include "platform/abi/PixelFormats.h"

#include <cstddef>
#include <cstdint>

/// Pins a field of a host record to its byte offset.
#define SV_PIN_OFFSET(Record, field, offset) static_assert(offsetof(Record, field) == (offset))

/// The host's handle of a frame or buffer. Whoever receives one disposes of it.
using SvPix = struct SvPixHandle*;

/// A time or a duration in host ticks (zelmediatypes::kTicksPerSecond to the second).
using SvTime = int64_t;

/// Set to 1 by a successful open and handed back with later selectors.
using FileReference = uint64_t;

/// Marks an instance that has no place in the host's frame cache.
constexpr uint32_t kNoDecoderPool = 0xFFFFFFFF;

/// A GUID as text: 36 characters and a NUL.
constexpr size_t kGuidTextSize = 37;

struct SvRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    bool operator==(const SvRect&) const = default;
};

/// Text owned by the host's string suite. All zeros is the empty text.
struct [[gnu::packed]] HostString
{
    char16_t* units;
    uint64_t length;
};
static_assert(sizeof(HostString) == 16);

/// One acceptable shape of a requested frame; a zero size or format accepts any.
struct FrameFormat
{
    int32_t width;
    int32_t height;
    SvPixelFormat pixelFormat;
};
static_assert(sizeof(FrameFormat) == 12);

/// A record of which only the private-data slot matters.
struct [[gnu::packed]] InstanceRecord
{
    void* privateData;
};
