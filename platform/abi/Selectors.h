// The numbered requests that the host sends to the importer and to an asynchronous importer.
// Each comment gives (param1, param2); an index travels as the pointer's value.
#pragma once

#include "platform/abi/ImportResult.h"

#include <cstdint>

struct HostParams;

enum class Selector : int32_t
{
    Init = 0,                   ///< (ImporterInfoRecord, -)
    Shutdown = 1,               ///< (-, -)
    GetImage = 5,               ///< (-, ImageRecord)
    QuietFile = 8,              ///< (file reference, instance)
    CloseFile = 9,              ///< (file reference, instance)
    GetAnalysisText = 12,       ///< (file reference, AnalysisRecord)
    GetDataRateAnalysis = 13,   ///< (file reference, DataRateRecord)
    GetIndexedFileFormat = 14,  ///< (index, FileFormatRecord)
    GetMetadataItem = 23,       ///< (file reference, MetadataItemRecord)
    SetMetadataItem = 24,       ///< (file reference, MetadataItemRecord)
    ImportAudio = 25,           ///< (file reference, AudioRecord)
    GetIndexedPixelFormat = 27, ///< (index, PixelFormatRecord)
    QueryWideRecords = 28,
    ResetSequentialAudio = 29, ///< (file reference, AudioRecord)
    GetSequentialAudio = 30,   ///< (file reference, AudioRecord)
    QueryTickTimes = 36,
    GetInfo = 37,               ///< (FileAccessRecord, FileInfoRecord)
    OpenFile = 39,              ///< (FileReference*, OpenRecord)
    ManageFileSet = 40,         ///< (FileSetRecord, -)
    QueryFileTypeSupport = 43,  ///< (InstanceRecord, -)
    TrimFile = 44,              ///< (FileAccessRecord, TrimRecord)
    GetPreferredFrameSize = 45, ///< (FrameSizeRecord, -)
    CreateAsyncImporter = 46,   ///< (AsyncImporterRecord, -)
    GetSourceVideo = 47,        ///< (file reference, SourceVideoRecord)
    GetTimeInfo = 52,           ///< (file reference, TimeInfoRecord)
    SetTimeInfo = 53,           ///< (file reference, TimeInfoRecord)
    GetCodecSubtypeNames = 54,  ///< (index, CodecListRecord)
    GetDVInfo = 55,             ///< (DVInfoRecord, instance)
    DeferProcessing = 56,       ///< (InstanceRecord, -)
    GetContentStateHash = 57,   ///< (ContentStateRecord, -)
    GetSourceSettings = 58,     ///< (index, SourceSettingsRecord)
    GetInputFileList = 59,      ///< (InputFileListRecord, -)
    GetOutputFileList = 60,     ///< (InstanceRecord, -)
    StartCaptionScan = 61,      ///< (file reference, CaptionScanRecord)
    GetNextCaption = 62,        ///< (file reference, CaptionRecord)
    EndCaptionScan = 63,        ///< (file reference, CaptionScanEndRecord)
    GetChannelLabels = 64,      ///< (-, InstanceRecord)
};

enum class AsyncSelector : int32_t
{
    InitiateRead = 0, ///< AsyncReadRecord
    CancelRead = 1,   ///< AsyncReadRecord
    Flush = 2,        ///< the importer object
    GetFrame = 3,     ///< SourceVideoRecord, with the importer object as its private data
    Close = 4,        ///< the importer object, which is destroyed
    HintRead = 5,     ///< AsyncReadRecord
    AliasFrame = 6,   ///< AliasFrameRecord
};

using ImportEntryFunction = ImportResult (*)(Selector, HostParams*, void* param1, void* param2);
using AsyncEntryFunction = ImportResult (*)(AsyncSelector, void* param);

constexpr const char* kImportEntryName = "xImportEntry";
