/*
 * Maps selectors to rows that tell where a call carries the file's instance, which rule holds for
 * that instance and which handler answers. The caller looks a row up with FindSelectorRow and must
 * have call.instance filled before it runs a handler that works on a file, because those handlers
 * dereference it untested. Small adapters turn the untyped parameters into the typed arguments of
 * the functions that do the work. The table is constant, so lookups from several threads share
 * nothing that changes.
 */
#include "Src/frontend/SelectorTable.h"

#include "Src/frontend/ContentState.h"
#include "Src/frontend/FileSet.h"
#include "Src/frontend/Formats.h"
#include "Src/frontend/GetInfo.h"
#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/MediaSelectors.h"
#include "Src/frontend/OpenFile.h"
#include "Src/frontend/Reports.h"
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"

namespace {

using Call = const SelectorCall&;
using Carrier = InstanceLocation::Carrier;
using enum InstanceRule;

constexpr InstanceLocation kNowhere;
// The parameter itself stands for the instance, so no record and no offset are involved.
constexpr InstanceLocation kIsParam2{Carrier::SecondParameter};

// The offset comes from the record's own privateData member at compile time. A record without that
// member does not compile here, and one whose layout changes needs no edit in the table.
template <class Record>
constexpr InstanceLocation kInFirst{Carrier::FirstRecord, offsetof(Record, privateData)};

template <class Record>
constexpr InstanceLocation kInSecond{Carrier::SecondRecord, offsetof(Record, privateData)};

// For queries that are answered by the result code alone; the call is not looked at.
template <ImportResult kResult>
ImportResult Answer(Call)
{
    return kResult;
}

/// For a handler of the instance and of the record that the instance came in.
template <class Record, auto kHandler>
ImportResult WithSecond(Call call)
{
    // Neither pointer is tested, because the instance was found inside this very record. A row may
    // therefore use this adapter only with kInSecond of the same Record and with a rule that
    // provides an instance.
    return kHandler(*call.instance, *call.Second<Record>());
}

template <class Record, auto kHandler>
ImportResult WithFirst(Call call)
{
    // The counterpart for kInFirst. Paired with kInSecond, it would read the wrong parameter as a
    // Record.
    return kHandler(*call.instance, *call.First<Record>());
}

/// For a handler that needs a record in which no instance travels.
template <class Record, class Handler>
ImportResult IfPresent(Record* record, Handler handler)
{
    // The handler has finished by the time this returns, so the lambdas in the table may capture
    // the call by reference.
    return record ? handler(*record) : ImportResult::OtherError;
}

// Lookup does not depend on the order of the rows as long as a selector has just one, because the
// first match wins. A row that names no handler leaves that field at its default.
constexpr SelectorRow kRows[] = {
    // The module
    {Selector::Init, kNowhere, Unused,
     [](Call call) { return InitImporter(call.First<ImporterInfoRecord>(), call.hostParams); }},
    {Selector::Shutdown, kNowhere, Unused, [](Call) { return ShutdownImporter(); }},
    {Selector::QueryWideRecords, kNowhere, Unused, Answer<ImportResult::WideRecordsSupported>},
    {Selector::QueryTickTimes, kNowhere, Unused, Answer<ImportResult::TickTimesSupported>},
    {Selector::GetIndexedFileFormat, kNowhere, Unused,
     [](Call call) {
         return IfPresent(call.Second<FileFormatRecord>(),
                          [&](auto& record) { return GetIndexedFileFormat(call.Index(), record); });
     }},
    {Selector::GetCodecSubtypeNames, kNowhere, Unused,
     [](Call call) {
         // The names are allocated with the host's memory functions, which its record gives.
         if (!call.hostParams) {
             // Tested before the record, so a call that lacks both answers NoHostParams and not
             // OtherError.
             return ImportResult::NoHostParams;
         }
         return IfPresent(call.Second<CodecListRecord>(), [&](auto& record) {
             return GetCodecSubtypeName(*call.hostParams, record);
         });
     }},
    {Selector::GetContentStateHash, kNowhere, Unused,
     [](Call call) {
         return GetContentStateHash(call.hostParams, call.First<ContentStateRecord>());
     }},

    // A file's life
    {Selector::OpenFile, kInSecond<OpenRecord>, CreatedIfOk,
     [](Call call) {
         // The file reference may be null, since OpenFile tests it before writing. The open record
         // is where the instance came from and is dereferenced directly.
         return OpenFile(*call.instance, call.First<FileReference>(), *call.Second<OpenRecord>());
     }},
    {Selector::GetInfo, kInSecond<FileInfoRecord>, Created,
     [](Call call) {
         // The instance travels in the second record, so the access record may be missing even
         // when the instance is there. That case answers OtherError before GetInfo runs.
         return IfPresent(call.First<FileAccessRecord>(), [&](auto& access) {
             return GetInfo(*call.instance, access, *call.Second<FileInfoRecord>());
         });
     }},
    {Selector::QuietFile, kIsParam2, Required, [](Call call) { return QuietFile(*call.instance); }},
    {Selector::CloseFile, kIsParam2, DestroyedAfter,
     [](Call call) { return CloseFile(*call.instance); }},
    {Selector::QueryFileTypeSupport, kInFirst<InstanceRecord>, Required,
     [](Call call) { return QueryFileTypeSupport(*call.instance); }},

    // Pictures
    {Selector::GetIndexedPixelFormat, kInSecond<PixelFormatRecord>, Required,
     [](Call call) {
         // The adapters pass just an instance and a record. This handler also takes an index, so
         // the row spells the call out.
         return GetIndexedPixelFormat(*call.instance, call.Index(),
                                      *call.Second<PixelFormatRecord>());
     }},
    {Selector::GetPreferredFrameSize, kInFirst<FrameSizeRecord>, Required,
     WithFirst<FrameSizeRecord, GetPreferredFrameSize>},
    {Selector::GetSourceVideo, kInSecond<SourceVideoRecord>, Required,
     WithSecond<SourceVideoRecord, GetSourceVideo>},
    {Selector::CreateAsyncImporter, kInFirst<AsyncImporterRecord>, Required,
     WithFirst<AsyncImporterRecord, CreateAsyncImporter>},

    // Sound
    {Selector::ImportAudio, kInSecond<AudioRecord>, Required, WithSecond<AudioRecord, ImportAudio>},
    {Selector::ResetSequentialAudio, kInSecond<AudioRecord>, Required,
     [](Call call) { return ResetSequentialAudio(*call.instance); }},
    {Selector::GetSequentialAudio, kInSecond<AudioRecord>, Required,
     WithSecond<AudioRecord, ImportSequentialAudio>},

    // Captions
    {Selector::StartCaptionScan, kInSecond<CaptionScanRecord>, Required,
     WithSecond<CaptionScanRecord, StartCaptionScan>},
    {Selector::GetNextCaption, kInSecond<CaptionRecord>, Required,
     WithSecond<CaptionRecord, NextCaption>},
    {Selector::EndCaptionScan, kInSecond<CaptionScanEndRecord>, Required,
     WithSecond<CaptionScanEndRecord, EndCaptionScan>},

    // Metadata and reports
    {Selector::GetMetadataItem, kInSecond<MetadataItemRecord>, Required,
     WithSecond<MetadataItemRecord, GetMetadataItem>},
    {Selector::GetTimeInfo, kInSecond<TimeInfoRecord>, Required,
     WithSecond<TimeInfoRecord, GetTimeInfo>},
    {Selector::GetDVInfo, kIsParam2, Required,
     [](Call call) { return GetDVInfo(*call.instance, call.First<DVInfoRecord>()); }},
    {Selector::GetSourceSettings, kInSecond<SourceSettingsRecord>, Required,
     [](Call call) {
         return GetSourceSettings(*call.instance, call.Index(),
                                  *call.Second<SourceSettingsRecord>());
     }},
    {Selector::GetAnalysisText, kInSecond<AnalysisRecord>, Required,
     WithSecond<AnalysisRecord, GetFileAnalysisText>},
    {Selector::GetDataRateAnalysis, kInSecond<DataRateRecord>, Required,
     WithSecond<DataRateRecord, GetDataRateAnalysis>},

    // The set of files
    {Selector::ManageFileSet, kInFirst<FileSetRecord>, Required,
     WithFirst<FileSetRecord, ManageFileSet>},
    {Selector::TrimFile, kInSecond<TrimRecord>, Unused,
     [](Call call) {
         // The rule is Unused, so no instance vouches for either record and both are tested. The
         // source comes first; if either is missing, the answer is OtherError and TrimFile does
         // not run.
         return IfPresent(call.First<FileAccessRecord>(), [&](auto& source) {
             return IfPresent(call.Second<TrimRecord>(),
                              [&](auto& trim) { return TrimFile(call.hostParams, source, trim); });
         });
     }},
    {Selector::GetInputFileList, kInFirst<InputFileListRecord>, Required,
     [](Call call) {
         // The handler does not use the instance, yet the row requires one. The record that
         // carried it is therefore dereferenced without a test.
         return GetInputFileList(call.hostParams, *call.First<InputFileListRecord>());
     }},

    // Unsupported, but only for an open file
    {Selector::DeferProcessing, kInFirst<InstanceRecord>, Required},
    {Selector::GetOutputFileList, kInFirst<InstanceRecord>, Required},
    {Selector::GetChannelLabels, kInSecond<InstanceRecord>, Required},
};

} // namespace

const SelectorRow* FindSelectorRow(Selector selector)
{
    // A plain scan in table order. The result points into the constant table, so it stays valid
    // for the life of the module and is not to be freed. Null means that the selector has no row,
    // which differs from a row without a handler.
    for (const SelectorRow& row : kRows) {
        if (row.selector == selector) {
            return &row;
        }
    }
    return nullptr;
}
