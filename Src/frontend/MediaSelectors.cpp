/*
 * Sends each request for an open file to the native reader or to the movie client. The flags
 * nativeVideo and nativeAudio decide, separately for pictures and sound, so one file may have its
 * video read natively and its sound by the client. Four small helpers turn flag and pointer into
 * the reader to ask, or null. The chosen reader's failure is final, except for time info, where
 * the client gets a second try. Metadata, source settings and captions ignore the flags and need
 * only a native reader.
 */
#include "Src/frontend/MediaSelectors.h"

#include "Src/frontend/AsyncImporter.h"
#include "Src/frontend/Tovaline.h"
#include "Src/frontend/client/ImportFileInstance.h"
#include "Src/native/QTNativeReader.h"

#include <new>

namespace {

/// The native reader if it serves the video, else null.
QTNativeReader* NativeVideo(const Tovaline& instance)
{
    // A set flag alone is not enough. If nativeVideo is set but there is no reader, this and
    // ClientVideo both give null, and the request ends as unsupported.
    return instance.nativeVideo ? instance.nativeReader.get() : nullptr;
}

QTNativeReader* NativeAudio(const Tovaline& instance)
{
    return instance.nativeAudio ? instance.nativeReader.get() : nullptr;
}

/// The movie client's file when it serves the video, else null.
ImportFileInstance* ClientVideo(const Tovaline& instance)
{
    return instance.nativeVideo ? nullptr : instance.clientFile.get();
}

ImportFileInstance* ClientAudio(const Tovaline& instance)
{
    return instance.nativeAudio ? nullptr : instance.clientFile.get();
}

} // namespace

ImportResult GetIndexedPixelFormat(Tovaline& instance, int32_t index, PixelFormatRecord& record)
{
    // The reader works on a copy, which goes back into the record whatever the result. When nobody
    // serves the video, the record keeps the format it came with.
    SvPixelFormat format = record.pixelFormat;
    ImportResult result = ImportResult::Unsupported;
    if (QTNativeReader* reader = NativeVideo(instance)) {
        result = reader->GetIndexedPixelFormat(index, format);
    } else if (ImportFileInstance* client = ClientVideo(instance)) {
        result = client->GetIndexedPixelFormat(index, format);
    }
    record.pixelFormat = format;
    return result;
}

ImportResult GetPreferredFrameSize(Tovaline& instance, FrameSizeRecord& record)
{
    if (QTNativeReader* reader = NativeVideo(instance)) {
        return reader->GetPreferredFrameSize(record);
    }
    // Reached only when the native reader does not serve the video, so its failure above never
    // leads here.
    if (ImportFileInstance* client = ClientVideo(instance)) {
        return client->GetPreferredFrameSize(record);
    }
    return ImportResult::Unsupported;
}

ImportResult GetSourceVideo(Tovaline& instance, const SourceVideoRecord& request)
{
    if (QTNativeReader* reader = NativeVideo(instance)) {
        // The host reads a frame that failed ahead this way, and must hear why this one failed.
        try {
            return reader->GetSourceVideo(request, 0);
        } catch (const std::bad_alloc&) {
            return ImportResult::OutOfMemory;
        }
    }
    if (ImportFileInstance* client = ClientVideo(instance)) {
        return client->GetSourceVideo(request);
    }
    return ImportResult::Unsupported;
}

ImportResult CreateAsyncImporter(Tovaline& instance, AsyncImporterRecord& record)
{
    // The importer and the reader's decode queue are made here; the host must hear that the
    // memory for them ran out, not that the file offers no asynchronous reading.
    try {
        auto importer = std::make_unique<AsyncTovaline>();
        if (NativeVideo(instance)) {
            importer->Bind(instance.nativeReader);
        } else if (ClientVideo(instance)) {
            importer->Bind(instance.clientFile);
        } else {
            // Nothing serves the video. The importer is still owned by the unique_ptr and is
            // destroyed here, and the record stays unwritten.
            return ImportResult::OtherError;
        }
        record.entry = AsyncImporterEntry;
        // Ownership passes to the record with release(), after Bind, the last step here that could
        // throw. The cast to the base class comes first, so that the stored address is that of the
        // AsyncImporter part.
        record.importer = static_cast<Importer::AsyncImporter*>(importer.release());
        return ImportResult::Ok;
    } catch (const std::bad_alloc&) {
        return ImportResult::OutOfMemory;
    }
}

ImportResult ImportAudio(Tovaline& instance, const AudioRecord& request)
{
    if (QTNativeReader* reader = NativeAudio(instance)) {
        return reader->ImportAudio(request);
    }
    // The client has one reading position for this and for ImportSequentialAudio, as both end in
    // the same call.
    if (ImportFileInstance* client = ClientAudio(instance)) {
        return client->ImportClientAudio(request);
    }
    return ImportResult::Unsupported;
}

ImportResult ResetSequentialAudio(Tovaline& instance)
{
    // Sound that is read natively gives null here, so the host hears Unsupported and not a rewind
    // that did nothing.
    ImportFileInstance* client = ClientAudio(instance);
    return client ? client->ResetClientAudio() : ImportResult::Unsupported;
}

ImportResult ImportSequentialAudio(Tovaline& instance, const AudioRecord& request)
{
    ImportFileInstance* client = ClientAudio(instance);
    return client ? client->ImportClientAudio(request) : ImportResult::Unsupported;
}

ImportResult GetMetadataItem(Tovaline& instance, MetadataItemRecord& record)
{
    // Goes by the reader's presence, not by the flags: a native reader answers even when the
    // client serves both video and sound.
    return instance.nativeReader ? instance.nativeReader->GetMetadataItem(record)
                                 : ImportResult::Unsupported;
}

ImportResult GetTimeInfo(Tovaline& instance, TimeInfoRecord& record)
{
    ImportResult result = ImportResult::Unsupported;
    if (NativeVideo(instance) || NativeAudio(instance)) {
        // Either helper returns non-null only if nativeReader is set, so it can be dereferenced
        // here.
        result = instance.nativeReader->GetTimeInfo(record);
    }
    // What the native reader cannot answer, the movie client may.
    if (result != ImportResult::Ok && instance.clientFile) {
        // From here the client's answer replaces the native one, even if it is a failure too.
        // Without a client, the native reader's own failure is returned below.
        return instance.clientFile->GetTimeInfo(record);
    }
    return result;
}

ImportResult GetDVInfo(Tovaline& instance, DVInfoRecord* record)
{
    // This record does not carry the instance, so a valid instance says nothing about it, and it
    // needs its own test.
    if (!record) {
        return ImportResult::OtherError;
    }
    if (QTNativeReader* reader = NativeVideo(instance)) {
        return reader->GetDVInfo(*record);
    }
    if (const ImportFileInstance* client = ClientVideo(instance)) {
        return client->GetDVTimecode(*record);
    }
    return ImportResult::Unsupported;
}

ImportResult GetSourceSettings(Tovaline& instance, int32_t index, SourceSettingsRecord& record)
{
    if (instance.nativeReader) {
        return instance.nativeReader->GetSourceSettingsEffect(index, record);
    }
    // Without a native reader, index 0 answers Unsupported and any other index, such as 1,
    // OtherError.
    return index == 0 ? ImportResult::Unsupported : ImportResult::OtherError;
}

ImportResult StartCaptionScan(Tovaline& instance, CaptionScanRecord& record)
{
    // The three caption calls go to the same native reader, which holds whatever the scan has to
    // remember; nothing about it is kept here. The movie client is not asked.
    return instance.nativeReader ? instance.nativeReader->StartClosedCaptionScan(&record)
                                 : ImportResult::Unsupported;
}

ImportResult NextCaption(Tovaline& instance, CaptionRecord& record)
{
    return instance.nativeReader ? instance.nativeReader->GetNextClosedCaption(&record)
                                 : ImportResult::Unsupported;
}

ImportResult EndCaptionScan(Tovaline& instance, CaptionScanEndRecord& record)
{
    return instance.nativeReader ? instance.nativeReader->EndClosedCaptionScan(&record)
                                 : ImportResult::Unsupported;
}
