// Records of the selectors that deliver pictures, sound and captions.
#pragma once

#include "platform/abi/HostTypes.h"
#include "platform/abi/Selectors.h"

/// A frame request, synchronous or asynchronous.
struct [[gnu::packed]] SourceVideoRecord
{
    void* privateData;
    uint8_t reserved8[4];
    // Starts at 12, so this 64-bit value is not on a multiple of 8.
    SvTime frameTime;
    // Entries may leave things open: one with zero width and height accepts any size in its
    // format.
    const FrameFormat* formats; ///< In order of preference.
    int32_t formatCount;
    uint8_t reserved32[4];
    // Leads to the slot that takes the frame's handle; it is not the handle itself.
    SvPix* outFrame;
    uint8_t reserved44[52];
};
SV_PIN_OFFSET(SourceVideoRecord, frameTime, 12);
SV_PIN_OFFSET(SourceVideoRecord, formats, 20);
SV_PIN_OFFSET(SourceVideoRecord, formatCount, 28);
SV_PIN_OFFSET(SourceVideoRecord, outFrame, 36);
// The whole size counts, reserved tail included, because AsyncReadRecord holds this record by
// value.
static_assert(sizeof(SourceVideoRecord) == 96);

// Only the private data is named; the 92 reserved bytes are there to bring it to its offset.
struct [[gnu::packed]] ImageRecord
{
    uint8_t reserved0[92];
    void* privateData;
};
SV_PIN_OFFSET(ImageRecord, privateData, 92);

struct [[gnu::packed]] PixelFormatRecord
{
    void* privateData;
    SvPixelFormat pixelFormat;
};
SV_PIN_OFFSET(PixelFormatRecord, pixelFormat, 8);

struct [[gnu::packed]] FrameSizeRecord
{
    void* privateData;
    uint8_t reserved8[8];
    SvPixelFormat pixelFormat;
    // ImportResult::MoreFrameSizes says that the next index has a size as well, so sizes are asked
    // for one index at a time.
    int32_t sizeIndex; ///< 0 is the full size; draft sizes follow.
    int32_t width;
    int32_t height;
};
SV_PIN_OFFSET(FrameSizeRecord, pixelFormat, 16);
SV_PIN_OFFSET(FrameSizeRecord, sizeIndex, 20);
SV_PIN_OFFSET(FrameSizeRecord, width, 24);
SV_PIN_OFFSET(FrameSizeRecord, height, 28);

// Links the two kinds of instance: the request comes with privateData, while the records of the
// asynchronous calls below carry the importer instead.
struct [[gnu::packed]] AsyncImporterRecord
{
    void* privateData;
    uint8_t reserved8[8];
    AsyncEntryFunction entry;
    void* importer; ///< The host's from here on, until AsyncSelector::Close.
};
SV_PIN_OFFSET(AsyncImporterRecord, entry, 16);
SV_PIN_OFFSET(AsyncImporterRecord, importer, 24);

struct [[gnu::packed]] AsyncReadRecord
{
    void* importer;
    uint8_t reserved8[4];
    // Embedded whole, so its offsets add to 12: the frame time, at 12 within the request, is at 24
    // here.
    SourceVideoRecord request;
};
SV_PIN_OFFSET(AsyncReadRecord, request, 12);

// The values have gaps, such as 3 and 5. The fixed underlying type can hold those too, so a switch
// should not assume that one of the names matches.
enum class PlayMode : uint32_t
{
    Stopped = 0,
    Scrubbing = 1,
    Playing = 2,
    Shuttling = 4,
    Skimming = 6,
};

struct [[gnu::packed]] AliasFrameRecord
{
    void* importer;
    uint8_t reserved8[12];
    // One field serves both ways, so the wanted time must be read before the answer is stored.
    SvTime frameTime; ///< In: the frame wanted. Out: a cheaper one nearby.
    PlayMode playMode;
    uint8_t reserved32[8];
    double playRate;
};
SV_PIN_OFFSET(AliasFrameRecord, frameTime, 20);
SV_PIN_OFFSET(AliasFrameRecord, playMode, 28);
SV_PIN_OFFSET(AliasFrameRecord, playRate, 40);

// Unlike most records here it starts with the position and ends with the private data, so it
// cannot be read as an InstanceRecord.
struct [[gnu::packed]] AudioRecord
{
    int64_t position; ///< In sample frames.
    uint32_t sampleCount;
    float** buffers; ///< One for each channel.
    void* privateData;
};
SV_PIN_OFFSET(AudioRecord, sampleCount, 8);
SV_PIN_OFFSET(AudioRecord, buffers, 12);
SV_PIN_OFFSET(AudioRecord, privateData, 20);

/// The capacity of CaptionRecord::data.
constexpr size_t kCaptionBufferSize = 65536;

enum class CaptionStandard : uint32_t
{
    Unknown = 0,
    CEA608 = 608,
    CEA708 = 708
};

// The cursor is at 16 in all three caption records and carries the state of one scan from the
// first record to the last.
struct [[gnu::packed]] CaptionScanRecord
{
    void* privateData;
    uint8_t reserved8[8];
    void* cursor;
    int64_t timeScale;
    int64_t timeUnit;
    int64_t duration;
};
SV_PIN_OFFSET(CaptionScanRecord, cursor, 16);
SV_PIN_OFFSET(CaptionScanRecord, timeScale, 24);
SV_PIN_OFFSET(CaptionScanRecord, timeUnit, 32);
SV_PIN_OFFSET(CaptionScanRecord, duration, 40);

struct [[gnu::packed]] CaptionRecord
{
    void* privateData;
    uint8_t reserved8[8];
    void* cursor;
    float progress;
    // Unit and scale come in the opposite order to CaptionScanRecord, and are unsigned here. Copy
    // them by name, never as a block.
    uint64_t timeUnit;
    uint64_t timeScale;
    uint64_t time;
    CaptionStandard standard;
    uint8_t* data;
    // Separates the data pointer from its size: 64 + 512 = 576, the offset pinned for dataSize.
    uint8_t reserved64[512];
    uint64_t dataSize;
};
SV_PIN_OFFSET(CaptionRecord, cursor, 16);
SV_PIN_OFFSET(CaptionRecord, progress, 24);
SV_PIN_OFFSET(CaptionRecord, timeUnit, 28);
SV_PIN_OFFSET(CaptionRecord, timeScale, 36);
SV_PIN_OFFSET(CaptionRecord, time, 44);
SV_PIN_OFFSET(CaptionRecord, standard, 52);
SV_PIN_OFFSET(CaptionRecord, data, 56);
SV_PIN_OFFSET(CaptionRecord, dataSize, 576);

// Has the same first 24 bytes as the other two caption records, and nothing after them.
struct [[gnu::packed]] CaptionScanEndRecord
{
    void* privateData;
    uint8_t reserved8[8];
    void* cursor;
};
SV_PIN_OFFSET(CaptionScanEndRecord, cursor, 16);
