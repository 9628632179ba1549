// The record through which a caller sets a demuxer instance up and learns what it found. It is
// byte-packed like the host's records: copy a field in and out.
#pragma once

#include "platform/abi/HostTypes.h"

namespace Demuxer {

class Instance;

enum class AudioKind : int32_t
{
    None = 0,
    MPEGLayer1 = 1,
    MPEGLayer2 = 2,
    MPEGLayer3 = 3,
    PCM = 4,
    AC3 = 5,
    MPEG2AAC = 6,
    AAC = 7,
    DTS = 8,
    ALaw = 19,
    MuLaw = 22,
    /// Codecs that libavcodec decodes and the usage table has no name for (ALAC).
    Other = 25,
};

constexpr uint32_t kNoFileHandle = 0xFFFFFFFF;

using OpenCallback = uint32_t (*)(void* context);
/// 0 on success.
using SeekCallback = int32_t (*)(void* context, uint32_t handle, uint64_t position);
/// The bytes read.
using ReadCallback = uint32_t (*)(void* context, int32_t handle, void* buffer, int32_t count);
using CloseCallback = void (*)(void* context, uint32_t handle);

} // namespace Demuxer

/// The record has room for several container families, each with a stream number and a stream
/// count of its own. This library reads movies only; it takes the fields marked "(kept)" and goes
/// by none of them.
struct [[gnu::packed]] mpegInInfo
{
    Demuxer::Instance* instance; ///< The library's.
    uint8_t reserved8[16];
    int32_t quickOpen; ///< Go by the movie's tables, and fail when they do not suffice.
    uint8_t reserved28[16];
    int32_t hasVideo;
    uint8_t reserved48[108];
    int32_t hasAudio;
    uint8_t reserved160[8];
    uint32_t sampleRate;
    uint8_t reserved172[4];
    int32_t bitsPerSample; ///< As they are read: interleaved, little-endian.
    uint8_t reserved180[40];
    int32_t decodesAudio; ///< (kept)
    uint8_t reserved224[12];
    int64_t startOffset;  ///< (kept)
    int32_t seeksExactly; ///< (kept)
    int64_t audioLength;  ///< In samples.
    uint8_t reserved256[20];
    int32_t quickAudioOpen; ///< (kept)
    uint8_t reserved280[28];
    int32_t seeksByTables; ///< (kept)
    uint8_t reserved312[2956];
    int32_t channelCount;
    uint8_t reserved3272[84];
    int32_t streamCount;
    uint8_t reserved3360[4];
    int32_t streamNumber;     ///< From 1.
    int32_t keepsAllChannels; ///< (kept)
    uint8_t reserved3372[16352];
    uint64_t fileSize; ///< Of what the callbacks read.
    uint8_t reserved19732[348];
    /// In place of `streamCount` for a movie's only stream when that is L, R, C, Ls, Rs, with or
    /// without the LFE channel after C.
    int32_t surroundStreamCount;
    uint8_t reserved20084[20];
    int32_t secondStreamCount;
    int32_t keepsSurroundOrder; ///< (kept)
    Demuxer::AudioKind audioKind;
    uint8_t reserved20116[860];
    int32_t hasSampleTables;
    Demuxer::OpenCallback open;
    Demuxer::SeekCallback seek;
    Demuxer::ReadCallback read;
    Demuxer::CloseCallback close;
    int32_t usesFileCallbacks;
    void* callbackContext;
    uint8_t reserved21024[4];
    const char16_t* mediaPath; ///< For OpenWithIndexFiles.
    uint8_t reserved21036[40];
    int32_t fourthStreamCount;
    uint8_t reserved21080[16];
    Demuxer::OpenCallback reopen; ///< For ReacquireMediaFile.
    uint8_t reserved21104[23683];
    uint8_t hasFloatSamples;
    int32_t secondStreamNumber; ///< (kept), like the four further ones.
    int32_t thirdStreamNumber;
    int32_t fourthStreamNumber;
    uint8_t reserved44800[2240];
    int32_t fifthStreamNumber;
    int32_t fifthStreamCount;
    uint8_t reserved47048[124];
    int32_t sixthStreamNumber;
    int32_t sixthStreamCount;
    uint8_t reserved47180[30272];
    int32_t isProtected; ///< Why an open failed.
};
SV_PIN_OFFSET(mpegInInfo, quickOpen, 24);
SV_PIN_OFFSET(mpegInInfo, hasVideo, 44);
SV_PIN_OFFSET(mpegInInfo, hasAudio, 156);
SV_PIN_OFFSET(mpegInInfo, sampleRate, 168);
SV_PIN_OFFSET(mpegInInfo, bitsPerSample, 176);
SV_PIN_OFFSET(mpegInInfo, decodesAudio, 220);
SV_PIN_OFFSET(mpegInInfo, startOffset, 236);
SV_PIN_OFFSET(mpegInInfo, seeksExactly, 244);
SV_PIN_OFFSET(mpegInInfo, audioLength, 248);
SV_PIN_OFFSET(mpegInInfo, quickAudioOpen, 276);
SV_PIN_OFFSET(mpegInInfo, seeksByTables, 308);
SV_PIN_OFFSET(mpegInInfo, channelCount, 3268);
SV_PIN_OFFSET(mpegInInfo, streamCount, 3356);
SV_PIN_OFFSET(mpegInInfo, streamNumber, 3364);
SV_PIN_OFFSET(mpegInInfo, keepsAllChannels, 3368);
SV_PIN_OFFSET(mpegInInfo, fileSize, 19724);
SV_PIN_OFFSET(mpegInInfo, surroundStreamCount, 20080);
SV_PIN_OFFSET(mpegInInfo, secondStreamCount, 20104);
SV_PIN_OFFSET(mpegInInfo, keepsSurroundOrder, 20108);
SV_PIN_OFFSET(mpegInInfo, audioKind, 20112);
SV_PIN_OFFSET(mpegInInfo, hasSampleTables, 20976);
SV_PIN_OFFSET(mpegInInfo, open, 20980);
SV_PIN_OFFSET(mpegInInfo, seek, 20988);
SV_PIN_OFFSET(mpegInInfo, read, 20996);
SV_PIN_OFFSET(mpegInInfo, close, 21004);
SV_PIN_OFFSET(mpegInInfo, usesFileCallbacks, 21012);
SV_PIN_OFFSET(mpegInInfo, callbackContext, 21016);
SV_PIN_OFFSET(mpegInInfo, mediaPath, 21028);
SV_PIN_OFFSET(mpegInInfo, fourthStreamCount, 21076);
SV_PIN_OFFSET(mpegInInfo, reopen, 21096);
SV_PIN_OFFSET(mpegInInfo, hasFloatSamples, 44787);
SV_PIN_OFFSET(mpegInInfo, secondStreamNumber, 44788);
SV_PIN_OFFSET(mpegInInfo, thirdStreamNumber, 44792);
SV_PIN_OFFSET(mpegInInfo, fourthStreamNumber, 44796);
SV_PIN_OFFSET(mpegInInfo, fifthStreamNumber, 47040);
SV_PIN_OFFSET(mpegInInfo, fifthStreamCount, 47044);
SV_PIN_OFFSET(mpegInInfo, sixthStreamNumber, 47172);
SV_PIN_OFFSET(mpegInInfo, sixthStreamCount, 47176);
SV_PIN_OFFSET(mpegInInfo, isProtected, 77452);
