// The host's services: tables of functions that the basic suite hands out by name and version.
// The order of the functions in a table is part of the interface.
#pragma once

#include "platform/abi/HostTypes.h"

/// 0 on success; the host's failures are negative.
using SuiteResult = int32_t;

constexpr SuiteResult kSuiteOk = 0;
constexpr SuiteResult kSuiteFailed = -1;
constexpr SuiteResult kSuiteBadArgument = -2;
constexpr SuiteResult kSuiteNotFound = -3;
constexpr SuiteResult kSuiteOutOfMemory = -4;
constexpr SuiteResult kSuiteBufferTooSmall = -5;

struct BasicSuite
{
    SuiteResult (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SuiteResult (*ReleaseSuite)(const char* name, int32_t version);
};

/// Asks the host for a suite directly; null when it refuses.
template <class Suite>
const Suite* AcquireSuite(const BasicSuite& basic)
{
    const void* suite = nullptr;
    if (basic.AcquireSuite(Suite::kName, Suite::kVersion, &suite) != kSuiteOk) {
        return nullptr;
    }
    return static_cast<const Suite*>(suite);
}

enum class PixAccess : int32_t
{
    Read = 0,
    Write = 1,
    ReadWrite = 2
};

struct SvPixSuite
{
    static constexpr char kName[] = "Solvane SvPix Suite";
    static constexpr int32_t kVersion = 1;

    SuiteResult (*Dispose)(SvPix pix);
    SuiteResult (*GetPixels)(SvPix pix, PixAccess access, uint8_t** address);
    SuiteResult (*GetBounds)(SvPix pix, SvRect* bounds);
    /// 0 for frames without rows: DV, raw buffers and custom frames.
    SuiteResult (*GetRowBytes)(SvPix pix, int32_t* rowBytes);
    SuiteResult (*GetPixelAspectRatio)(SvPix pix, uint32_t* numerator, uint32_t* denominator);
    SuiteResult (*GetPixelFormat)(SvPix pix, SvPixelFormat* format);
};

struct SvPix2Suite
{
    static constexpr char kName[] = "Solvane SvPix 2 Suite";
    static constexpr int32_t kVersion = 3;

    SuiteResult (*GetSize)(SvPix pix, size_t* bytes);
};

struct SvPixCreatorSuite
{
    static constexpr char kName[] = "Solvane SvPix Creator 2 Suite";
    static constexpr int32_t kVersion = 3;

    SuiteResult (*CreateFrame)(SvPix* pix, PixAccess access, SvPixelFormat format, int32_t width,
                               int32_t height, bool singleField, int32_t fieldIndex,
                               uint32_t aspectNumerator, uint32_t aspectDenominator);
    SuiteResult (*CreateRawBuffer)(SvPix* pix, PixAccess access, size_t size, size_t alignment);
    /// A frame of `dataSize` bytes that the host does not interpret.
    SuiteResult (*CreateCustomFrame)(SvPix* pix, PixAccess access, SvPixelFormat format,
                                     int32_t width, int32_t height, uint32_t aspectNumerator,
                                     uint32_t aspectDenominator, size_t dataSize);
    /// A frame that whole sectors can be read into: its pixels begin `offset` bytes after an
    /// aligned address, and its memory runs on to the end of their last sector.
    SuiteResult (*CreateDiskAlignedFrame)(SvPix* pix, SvPixelFormat format, int32_t width,
                                          int32_t height, uint32_t aspectNumerator,
                                          uint32_t aspectDenominator, uint32_t sectorSize,
                                          uint32_t alignment, uint32_t offset);
};

/// The frame cache. Adding leaves the caller its own handle; finding gives it a new one.
struct SvPixCacheSuite
{
    static constexpr char kName[] = "Solvane SvPix Cache Suite";
    static constexpr int32_t kVersion = 6;

    SuiteResult (*AddFrame)(uint32_t poolId, int32_t streamKey, SvPix pix, int32_t frame,
                            const void* settings, int32_t settingsSize);
    /// Finds the frame in the first of `formats` that is cached; without formats, in any.
    SuiteResult (*GetFrame)(uint32_t poolId, int32_t streamKey, int32_t frame, int32_t formatCount,
                            const FrameFormat* formats, SvPix* pix, const void* settings,
                            int32_t settingsSize);
    SuiteResult (*AddRawBuffer)(uint32_t poolId, SvPix pix, int64_t index);
    SuiteResult (*GetRawBuffer)(uint32_t poolId, int64_t index, SvPix* pix);
    SuiteResult (*AddNamedFrame)(const char* key, SvPix pix);
    SuiteResult (*GetNamedFrame)(const char* key, SvPix* pix);
};

struct LegacySuite
{
    static constexpr char kName[] = "Solvane Legacy Suite";
    static constexpr int32_t kVersion = 1;

    /// Fails, and gives 0, when either term is 0.
    SuiteResult (*GetTicksPerFrame)(uint32_t timeScale, uint32_t sampleDuration, SvTime* ticks);
};

using AsyncFileRef = struct AsyncFileHandle*;

/// Called on a reader thread. A read that meets the end of the file succeeds with fewer bytes.
using AsyncReadCompletion = void (*)(SuiteResult error, AsyncFileRef file, uint64_t offset,
                                     uint64_t requestedSize, uint64_t bytesRead, void* buffer,
                                     void* context);

struct AsyncFileReaderSuite
{
    static constexpr char kName[] = "Halvane Async File Reader Suite";
    static constexpr int32_t kVersion = 1;

    SuiteResult (*Open)(const HostString* path, int32_t flags, AsyncFileRef* file);
    /// Reads that have been started still complete.
    SuiteResult (*Close)(AsyncFileRef file);
    /// The completion is called exactly once when the result is 0, and never otherwise.
    SuiteResult (*StartRead)(AsyncFileRef file, uint64_t offset, uint64_t size, void* buffer,
                             AsyncReadCompletion completion, void* context);
};

struct StringSuite
{
    static constexpr char kName[] = "Halvane StringSuite";
    static constexpr int32_t kVersion = 1;

    SuiteResult (*Dispose)(HostString* string);
    SuiteResult (*FromUTF8)(const char* text, HostString* string);
    SuiteResult (*CopyToUTF8)(const HostString* string, char* buffer, uint32_t* length);
    SuiteResult (*FromUTF16)(const char16_t* text, HostString* string);
    /// `length` gives the buffer's room, which must include the NUL, and receives the text's
    /// length without it. A null buffer only asks for the length.
    SuiteResult (*CopyToUTF16)(const HostString* string, char16_t* buffer, uint32_t* length);
};

/// The media cache: files derived from a medium, kept between sessions. Identifiers are GUID texts;
/// the first names the medium's path and the second its content.
struct MediaAcceleratorSuite
{
    static constexpr char kName[] = "Solvane Media Accelerator Suite";
    static constexpr int32_t kVersion = 4;

    SuiteResult (*GetCacheFolder)(const char16_t* mediaPath, int32_t capacity, char16_t* folder);
    SuiteResult (*GetMediaIdentifiers)(const char16_t* mediaPath, int32_t flags, char* documentId,
                                       char* contentId);
    SuiteResult (*RegisterFile)(const char* documentId, const char* contentId,
                                const char16_t* filePath, const char16_t* key,
                                const char16_t* mediaPath);
    SuiteResult (*FindFileByKey)(int32_t capacity, char16_t* filePath, const char* documentId,
                                 const char* contentId, const char16_t* key);
    SuiteResult (*FindFileByExtension)(int32_t capacity, char16_t* filePath, const char* documentId,
                                       const char* contentId, const char16_t* extension);
};

struct MemoryManagerSuite
{
    static constexpr char kName[] = "Solvane Memory Manager Suite";
    static constexpr int32_t kVersion = 4;

    /// Tells the host how much an instance holds by itself; the frame cache yields that much.
    SuiteResult (*ReserveMemory)(uint32_t poolId, uint32_t bytes);
};

struct UsageReportingSuite
{
    static constexpr char kName[] = "Halvane Importer Usage Reporting Suite";
    static constexpr int32_t kVersion = 1;

    SuiteResult (*ReportVideoCodec)(const char16_t* path, const char16_t* detail, FourCC codec);
    SuiteResult (*ReportAudioCodec)(const char16_t* path, const char16_t* detail, FourCC codec);
};

struct SequenceInfoSuite
{
    static constexpr char kName[] = "Halvane Sequence Info Suite";
    static constexpr int32_t kVersion = 4;

    SuiteResult (*GetFrameRect)(uint32_t sequenceId, SvRect* rect);
    SuiteResult (*GetPixelAspectRatio)(uint32_t sequenceId, uint32_t* numerator,
                                       uint32_t* denominator);
};

// The native reader insists on the next four suites but calls nothing of them.

struct ThreadedWorkSuite
{
    static constexpr char kName[] = "Solvane Threaded Work Suite";
    static constexpr int32_t kVersion = 2;
};

struct FileManagerSuite
{
    static constexpr char kName[] = "Importer File Manager Suite";
    static constexpr int32_t kVersion = 4;
};

struct ErrorSuite
{
    static constexpr char kName[] = "Solvane Error Suite";
    static constexpr int32_t kVersion = 2;
};

struct TimeSuite
{
    static constexpr char kName[] = "Solvane Time Suite";
    static constexpr int32_t kVersion = 1;
};
