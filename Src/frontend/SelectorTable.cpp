#include "Src/frontend/SelectorTable.h"

#include "Src/frontend/Lifecycle.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"

namespace {

using Call = const SelectorCall&;
using Carrier = InstanceLocation::Carrier;
using enum InstanceRule;

constexpr InstanceLocation kNowhere;
constexpr InstanceLocation kIsParam2{Carrier::SecondParameter};

template <class Record>
constexpr InstanceLocation kInFirst{Carrier::FirstRecord, offsetof(Record, privateData)};

template <class Record>
constexpr InstanceLocation kInSecond{Carrier::SecondRecord, offsetof(Record, privateData)};

template <ImportResult kResult>
ImportResult Answer(Call)
{
    return kResult;
}

constexpr SelectorRow kRows[] = {
    // The module
    {Selector::Init, kNowhere, Unused,
     [](Call call) { return InitImporter(call.First<ImporterInfoRecord>(), call.hostParams); }},
    {Selector::Shutdown, kNowhere, Unused, [](Call) { return ShutdownImporter(); }},
    {Selector::QueryWideRecords, kNowhere, Unused, Answer<ImportResult::WideRecordsSupported>},
    {Selector::QueryTickTimes, kNowhere, Unused, Answer<ImportResult::TickTimesSupported>},
    {Selector::GetIndexedFileFormat, kNowhere, Unused},
    {Selector::GetCodecSubtypeNames, kNowhere, Unused},
    {Selector::GetContentStateHash, kNowhere, Unused},

    // A file's life
    {Selector::OpenFile, kInSecond<OpenRecord>, CreatedIfOk},
    {Selector::GetInfo, kInSecond<FileInfoRecord>, Created},
    {Selector::QuietFile, kIsParam2, Required, [](Call call) { return QuietFile(*call.instance); }},
    {Selector::CloseFile, kIsParam2, DestroyedAfter,
     [](Call call) { return CloseFile(*call.instance); }},
    {Selector::QueryFileTypeSupport, kInFirst<InstanceRecord>, Required},

    // Pictures
    {Selector::GetIndexedPixelFormat, kInSecond<PixelFormatRecord>, Required},
    {Selector::GetPreferredFrameSize, kInFirst<FrameSizeRecord>, Required},
    {Selector::GetSourceVideo, kInSecond<SourceVideoRecord>, Required},
    {Selector::CreateAsyncImporter, kInFirst<AsyncImporterRecord>, Required},

    // Sound
    {Selector::ImportAudio, kInSecond<AudioRecord>, Required},
    {Selector::ResetSequentialAudio, kInSecond<AudioRecord>, Required},
    {Selector::GetSequentialAudio, kInSecond<AudioRecord>, Required},

    // Captions
    {Selector::StartCaptionScan, kInSecond<CaptionScanRecord>, Required},
    {Selector::GetNextCaption, kInSecond<CaptionRecord>, Required},
    {Selector::EndCaptionScan, kInSecond<CaptionScanEndRecord>, Required},

    // Metadata and reports
    {Selector::GetMetadataItem, kInSecond<MetadataItemRecord>, Required},
    {Selector::GetTimeInfo, kInSecond<TimeInfoRecord>, Required},
    {Selector::GetDVInfo, kIsParam2, Required},
    {Selector::GetSourceSettings, kInSecond<SourceSettingsRecord>, Required},
    {Selector::GetAnalysisText, kInSecond<AnalysisRecord>, Required},
    {Selector::GetDataRateAnalysis, kInSecond<DataRateRecord>, Required},

    // The set of files
    {Selector::ManageFileSet, kInFirst<FileSetRecord>, Required},
    {Selector::TrimFile, kInSecond<TrimRecord>, Unused},
    {Selector::GetInputFileList, kInFirst<InputFileListRecord>, Required},

    // Unsupported, but only for an open file
    {Selector::DeferProcessing, kInFirst<InstanceRecord>, Required},
    {Selector::GetOutputFileList, kInFirst<InstanceRecord>, Required},
    {Selector::GetChannelLabels, kInSecond<InstanceRecord>, Required},
};

} // namespace

const SelectorRow* FindSelectorRow(Selector selector)
{
    for (const SelectorRow& row : kRows) {
        if (row.selector == selector) {
            return &row;
        }
    }
    return nullptr;
}
