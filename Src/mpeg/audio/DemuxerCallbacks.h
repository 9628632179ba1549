// The functions for memory and for messages that the demuxer asks for by name.
#pragma once

#include <cstdint>

/// Null for a name that is not exactly one of the demuxer's.
void* GetDecoderCallback(const char* name);

void* DemuxerMalloc(uint32_t size);
/// Ignores an address that it has not handed out, or has taken back already.
void DemuxerFree(void* block);

/// Errors are traced on the channel "Pellory"; warnings and progress are dropped.
void DemuxerErrorPrintf(const char* format, ...);
void DemuxerWarningPrintf(const char* format, ...);
void DemuxerProgressPrintf(const char* format, ...);
