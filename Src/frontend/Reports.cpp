/*
 * Answers the two report requests from a native reader, making one when the file has none. A
 * reader made here stays in the instance, so the next report finds it and does not parse the movie
 * again.
 */
#include "Src/frontend/Reports.h"

#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/ReaderChoice.h"
#include "Src/frontend/Tovaline.h"
#include "Src/frontend/report/DataRate.h"
#include "Src/frontend/report/FileReport.h"
#include "Src/native/QTNativeReader.h"
#include "platform/client/LobrinClient.h"

namespace {

/// Makes a native reader for a file that has none. False when there is still none.
bool EnsureNativeReader(Tovaline& instance, MovieReferences& references, bool& made)
{
    made = false;
    if (instance.fileType != kFileTypeMovie) {
        return false;
    }
    if (instance.nativeReader) {
        return true;
    }
    // SetFile runs only if a reader was made, as the || stops at the first failure. A reader that
    // refuses its file is dropped, or the next OpenFile would take it for a reopening.
    if (CreateNativeReader(instance.filePath, instance.fileType, instance.hostParams,
                           instance.decoderPoolId, instance.nativeReader,
                           references) != ImportResult::Ok ||
        instance.nativeReader->SetFile(instance.filePath, instance.fileType) != ImportResult::Ok) {
        instance.nativeReader.reset();
        return false;
    }
    made = true;
    return true;
}

} // namespace

ImportResult GetFileAnalysisText(Tovaline& instance, AnalysisRecord& record)
{
    MovieReferences references;
    bool made = false;
    if (!EnsureNativeReader(instance, references, made)) {
        return ImportResult::Unsupported;
    }
    // The references are filled only when the reader was made just now. With an older reader they
    // are empty, and the list already in the instance is used.
    if (made && references.HasMedia() && instance.externalReferences.empty()) {
        instance.externalReferences = references.ListByTrack(instance.filePath);
    }
    return Report::BuildFileReport(*instance.nativeReader, record, *instance.hostParams,
                                   GetClient().Get(), instance.externalReferences);
}

ImportResult GetDataRateAnalysis(Tovaline& instance, DataRateRecord& record)
{
    MovieReferences references;
    bool made = false;
    if (!EnsureNativeReader(instance, references, made)) {
        return ImportResult::Unsupported;
    }
    // The references were needed only to make the reader; this report does not use them.
    return Report::AnalyzeDataRate(*instance.nativeReader, record);
}
