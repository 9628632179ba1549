// The description of a file: its video, and the one audio stream that the host asks about.
#pragma once

#include "platform/abi/HostTypes.h"

enum class FieldOrder : uint8_t
{
    Progressive = 0,
    UpperFirst = 1,
    LowerFirst = 2,
    Unknown = 3
};

enum class AlphaCode : uint8_t
{
    Unknown = 0,
    Straight = 1,
    Opaque = 5
};

/// How the file stores its samples. The host always receives planar floats.
enum class AudioSampleType : int32_t
{
    UInt8 = 1,
    Int8 = 2,
    Int16 = 3,
    Int24 = 4,
    Int32 = 5,
    Float64 = 7,
    Int16BigEndian = 8,
    Int24BigEndian = 9,
    Int32BigEndian = 10,
    Float32 = 11,
    Compressed = 12,
    Other = 14,
};

enum class AudioAccess : int32_t
{
    Random = 0,
    Sequential = 1,         ///< A start of 0 rewinds; any other continues after the last read.
    SeparateSequential = 5, ///< Read through ResetSequentialAudio and GetSequentialAudio.
};

enum class SvIVProjectionType : int32_t
{
    None = 0,
    Equirectangular = 1
};
enum class SvIVFrameLayout : int32_t
{
    Monoscopic = 0,
    OverUnder = 1,
    SideBySide = 2
};

constexpr uint32_t kPixelAspectUncertain = 1;

struct [[gnu::packed]] FileInfoRecord
{
    uint8_t hasVideo;
    uint8_t hasAudio;
    int32_t width;
    int32_t height;
    uint8_t reserved10[2];
    int16_t depth; ///< Bits per pixel.
    FourCC codec;
    FieldOrder fieldOrder;
    uint8_t reserved19[3];
    AlphaCode alpha;
    uint8_t reserved23[8];
    uint8_t isStill; ///< There is no frame rate; every time shows frame 0.
    uint8_t reserved32[2];
    uint32_t pixelAspectNumerator;
    uint32_t pixelAspectDenominator;
    uint8_t reserved42[8];
    int32_t supportsAsyncReads;
    int32_t supportsSourceVideo;
    int32_t hasPulldown;
    int32_t pulldownCode;
    int32_t posterFrame;
    uint8_t reserved70[4];
    uint32_t uncertainties; ///< kPixelAspectUncertain
    int32_t hasCameraLook;
    HostString codecDescription; ///< The host disposes of it.
    uint8_t reserved98[64];
    int32_t timeScale; ///< The frame rate is timeScale / sampleDuration.
    int32_t sampleDuration;
    int32_t videoDuration; ///< In units of 1 / timeScale.
    int32_t audioChannels;
    float audioSampleRate;
    AudioSampleType audioSampleType;
    int64_t audioDuration; ///< In sample frames.
    AudioAccess audioAccess;
    void* privateData;
    uint8_t reserved206[8];
    uint8_t hasDataRate;
    int32_t streamIndex; ///< Set by the host. Video belongs to stream 0.
    uint8_t reserved219[4616];
    uint8_t mayBeGrowing; ///< The file holds less than it declares.
    uint8_t reserved4836[521];
    SvIVProjectionType projectionType;
    SvIVFrameLayout frameLayout;
    uint32_t horizontalView; ///< Degrees.
    uint32_t verticalView;
};
SV_PIN_OFFSET(FileInfoRecord, hasAudio, 1);
SV_PIN_OFFSET(FileInfoRecord, width, 2);
SV_PIN_OFFSET(FileInfoRecord, height, 6);
SV_PIN_OFFSET(FileInfoRecord, depth, 12);
SV_PIN_OFFSET(FileInfoRecord, codec, 14);
SV_PIN_OFFSET(FileInfoRecord, fieldOrder, 18);
SV_PIN_OFFSET(FileInfoRecord, alpha, 22);
SV_PIN_OFFSET(FileInfoRecord, isStill, 31);
SV_PIN_OFFSET(FileInfoRecord, pixelAspectNumerator, 34);
SV_PIN_OFFSET(FileInfoRecord, pixelAspectDenominator, 38);
SV_PIN_OFFSET(FileInfoRecord, supportsAsyncReads, 50);
SV_PIN_OFFSET(FileInfoRecord, supportsSourceVideo, 54);
SV_PIN_OFFSET(FileInfoRecord, hasPulldown, 58);
SV_PIN_OFFSET(FileInfoRecord, pulldownCode, 62);
SV_PIN_OFFSET(FileInfoRecord, posterFrame, 66);
SV_PIN_OFFSET(FileInfoRecord, uncertainties, 74);
SV_PIN_OFFSET(FileInfoRecord, hasCameraLook, 78);
SV_PIN_OFFSET(FileInfoRecord, codecDescription, 82);
SV_PIN_OFFSET(FileInfoRecord, timeScale, 162);
SV_PIN_OFFSET(FileInfoRecord, sampleDuration, 166);
SV_PIN_OFFSET(FileInfoRecord, videoDuration, 170);
SV_PIN_OFFSET(FileInfoRecord, audioChannels, 174);
SV_PIN_OFFSET(FileInfoRecord, audioSampleRate, 178);
SV_PIN_OFFSET(FileInfoRecord, audioSampleType, 182);
SV_PIN_OFFSET(FileInfoRecord, audioDuration, 186);
SV_PIN_OFFSET(FileInfoRecord, audioAccess, 194);
SV_PIN_OFFSET(FileInfoRecord, privateData, 198);
SV_PIN_OFFSET(FileInfoRecord, hasDataRate, 214);
SV_PIN_OFFSET(FileInfoRecord, streamIndex, 215);
SV_PIN_OFFSET(FileInfoRecord, mayBeGrowing, 4835);
SV_PIN_OFFSET(FileInfoRecord, projectionType, 5357);
SV_PIN_OFFSET(FileInfoRecord, frameLayout, 5361);
SV_PIN_OFFSET(FileInfoRecord, horizontalView, 5365);
SV_PIN_OFFSET(FileInfoRecord, verticalView, 5369);
