#include "Src/frontend/OpenFile.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/ReaderChoice.h"
#include "Src/frontend/Tovaline.h"
#include "Src/frontend/client/ImportFileInstance.h"
#include "Src/native/QTNativeReader.h"
#include "platform/container/atoms/MediaFile.h"
#include "platform/core/Trace.h"
#include "platform/foundation/PathUtils.h"

namespace {

ImportResult OpenNatively(Tovaline& instance, MovieReferences& references)
{
    const ImportResult created =
        CreateNativeReader(instance.filePath, instance.fileType, instance.hostParams,
                           instance.decoderPoolId, instance.nativeReader, references);
    instance.referenceMapA = references.video;
    instance.referenceMapB = references.audio;
    return created == ImportResult::Ok
               ? instance.nativeReader->SetFile(instance.filePath, instance.fileType)
               : created;
}

bool PassesPreflight(const std::u16string& path, const MovieReferences& references)
{
    if (!DebugFlags::kPreflightExternalReferences.IsOn() ||
        (references.isComplete && QT::ValidateExternalReferences(path, references.all))) {
        return true;
    }
    static vodurav::debug::TraceSite trace("Varrowen", 0);
    trace.Write("Preflight reference validation failed.");
    return false;
}

bool ResolveReferences(Tovaline& instance, const MovieReferences& references)
{
    instance.externalReferences = references.ListByTrack(instance.filePath);
    instance.nativeReader->SetExternalReferences(!instance.referenceMapA.empty(),
                                                 !instance.referenceMapB.empty(),
                                                 instance.externalReferences);
    return !instance.externalReferences.empty();
}

/// Whether the native reader's verdict on a file tells the host more than the client's BadFile,
/// which the server gives to whatever it cannot open.
bool SaysMoreThanTheClient(ImportResult nativeResult)
{
    return nativeResult == ImportResult::OpenFailed || nativeResult == ImportResult::OtherError;
}

/// The movie client serves what the native reader cannot. When it opens the file, the open
/// succeeds, whatever the native reader answered.
ImportResult OpenInClient(Tovaline& instance, ImportResult nativeResult)
{
    if (instance.clientFile) {
        // A reopening after a quiet spell: the client starts its server again.
        instance.clientFile->Reopen();
        return ImportResult::Ok;
    }
    if (!IsClientAvailable()) {
        return nativeResult;
    }
    auto client = std::make_shared<ImportFileInstance>(instance.hostParams->GetBasicSuite(),
                                                       instance.decoderPoolId);
    const ImportResult opened = client->OpenWithFallback(instance.filePath, instance.fileType);
    if (opened != ImportResult::Ok) {
        // A file that is no movie, or a damaged one, is refused as such.
        return opened == ImportResult::BadFile && SaysMoreThanTheClient(nativeResult) ? nativeResult
                                                                                      : opened;
    }
    instance.clientFile = std::move(client);
    return ImportResult::Ok;
}

} // namespace

ImportResult OpenFile(Tovaline& instance, FileReference* reference, const OpenRecord& record)
{
    instance.filePath = record.path ? record.path : u"";
    // A folder, a pipe or a device holds no movie; a pipe would also hold the reader up.
    if (!KVL::PathUtils::ExistsOnDisk(instance.filePath) ||
        !QT::IsRegularFile(QT::ToFilePath(instance.filePath))) {
        return ImportResult::BadFile;
    }
    instance.decoderPoolId = record.decoderPoolId;
    instance.fileType = record.fileType;
    if (reference) {
        *reference = 1;
    }

    ImportResult nativeResult = ImportResult::Ok;
    if (instance.nativeReader) {
        instance.nativeReader->ReopenCompressedAudio();
    } else {
        MovieReferences references;
        nativeResult = OpenNatively(instance, references);
        if (!PassesPreflight(instance.filePath, references) ||
            (nativeResult == ImportResult::Ok && !references.IsEmpty() &&
             !ResolveReferences(instance, references))) {
            // Kept, it would let the next open pass for a reopening.
            instance.nativeReader.reset();
            return ImportResult::BadFile;
        }
    }
    // Until the host has asked for the description, nothing is known to need the client.
    if (nativeResult == ImportResult::Ok &&
        (!instance.infoRequested || (instance.nativeVideo && instance.nativeAudio))) {
        return ImportResult::Ok;
    }
    return OpenInClient(instance, nativeResult);
}
