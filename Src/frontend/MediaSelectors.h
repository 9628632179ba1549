// Routes each request for an open file's media to whoever serves that kind. The answer is
// Unsupported when nobody does.
#pragma once

#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"

class Tovaline;

ImportResult GetIndexedPixelFormat(Tovaline& instance, int32_t index, PixelFormatRecord& record);
ImportResult GetPreferredFrameSize(Tovaline& instance, FrameSizeRecord& record);
ImportResult GetSourceVideo(Tovaline& instance, const SourceVideoRecord& request);
ImportResult CreateAsyncImporter(Tovaline& instance, AsyncImporterRecord& record);

/// The movie client's sound is sequential: it is rewound, then read on.
ImportResult ImportAudio(Tovaline& instance, const AudioRecord& request);
ImportResult ResetSequentialAudio(Tovaline& instance);
/// The movie client's sound alone: the native reader has no sequential path.
ImportResult ImportSequentialAudio(Tovaline& instance, const AudioRecord& request);

ImportResult GetMetadataItem(Tovaline& instance, MetadataItemRecord& record);
ImportResult GetTimeInfo(Tovaline& instance, TimeInfoRecord& record);
ImportResult GetDVInfo(Tovaline& instance, DVInfoRecord* record);
ImportResult GetSourceSettings(Tovaline& instance, int32_t index, SourceSettingsRecord& record);

ImportResult StartCaptionScan(Tovaline& instance, CaptionScanRecord& record);
ImportResult NextCaption(Tovaline& instance, CaptionRecord& record);
ImportResult EndCaptionScan(Tovaline& instance, CaptionScanEndRecord& record);
