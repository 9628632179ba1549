// The demuxer library: it opens a movie and serves one of its sound tracks, decoded, from any
// sample on. The streams are the enabled sound tracks, as their edit lists present them. A movie
// with a track that cannot be served exactly is refused as a whole.
//
// A record is for one thread at a time. Operations that can fail answer 0 on success.
#pragma once

#include "platform/demuxer/DemuxerRecord.h"

namespace Demuxer {

using MallocFunction = void* (*)(uint32_t size);
using FreeFunction = void (*)(void* block);
using PrintFunction = void (*)(const char* format, ...);

/// Gives the caller's function of that name, or null: "malloc", "free", and the PrintFunctions
/// "err_printf", "wrn_printf" and "prg_printf".
using CallbackLookup = void* (*)(const char* name);

constexpr int32_t kDone = 0;
constexpr int32_t kFailed = -1;
/// Of ReadAudio: the file is cut short, and its samples end before the length that it states.
constexpr int32_t kEndsEarly = -2;

/// Null on failure, and without functions for memory.
mpegInInfo* CreateRecord(CallbackLookup lookup);
/// Closes the media too.
void ReleaseRecord(mpegInInfo* record);

/// A stream number beyond the last opens as the last stream, without samples.
int32_t OpenMedia(mpegInInfo* record, const char16_t* path);
/// Takes what a full parse found from the files that SaveIndexFiles wrote. Fails when one of them
/// is damaged or describes other media. Here and there, either path may be null.
int32_t OpenWithIndexFiles(mpegInInfo* record, const char16_t* audioIndexPath,
                           const char16_t* videoIndexPath);
/// After a full parse.
int32_t SaveIndexFiles(mpegInInfo* record, const char16_t* audioIndexPath,
                       const char16_t* videoIndexPath);
void CloseMedia(mpegInInfo* record);

/// Between these two the file is closed, and reading fails.
void ReleaseMediaFile(mpegInInfo* record);
void ReacquireMediaFile(mpegInInfo* record);

int32_t PositionAudio(mpegInInfo* record, int64_t sample);
/// The samples read, which stop short at the end, before a damaged packet and where the samples
/// of a file cut short end. Negative when the very first cannot be read: kEndsEarly where the
/// file holds no more of them, else kFailed.
int32_t ReadAudio(mpegInInfo* record, void* buffer, uint32_t sampleCount);

} // namespace Demuxer
