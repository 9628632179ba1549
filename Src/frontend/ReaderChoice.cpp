/*
 * Parses a movie, gathers the files it refers to and picks a native reader by its first enabled
 * video track. The references are filled in before any reader is chosen, so the caller can check
 * them even when no reader comes of it. Failures come back as result codes, which OpenFile weighs
 * against the movie client's answer.
 */
#include "Src/frontend/ReaderChoice.h"

#include "Src/mpeg/video/QTNativeMPEGReader.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/intra/QTNativeIFrameReader.h"
#include "platform/client/ExternalReferences.h"

#include <new>

std::vector<std::u16string> MovieReferences::ListByTrack(const std::u16string& moviePath) const
{
    std::vector<std::u16string> paths;
    if (KVL::Failed(
            LobrinClient::GetExternalReferencesList(moviePath, video, audio, other, paths))) {
        // Drops a partly filled list, since callers take an empty one as the sign of failure.
        paths.clear();
    }
    return paths;
}

ImportResult CreateNativeReader(const std::u16string& path, FourCC fileType, HostParams* hostParams,
                                uint32_t decoderPoolId, std::shared_ptr<QTNativeReader>& reader,
                                MovieReferences& references)
{
    if (fileType != kFileTypeMovie) {
        return ImportResult::WrongFileType;
    }
    QT::IQTMovieRef movie;
    if (const KVL::Status status = QT::MakeParser()->OpenMovie(path, movie); status != KVL::kOk) {
        // OpenFailed and OtherError are the two codes that OpenFile prefers to the client's
        // BadFile. A status that is neither kOk nor a failure is passed on by its number.
        return status == QT::kNotAMovie ? ImportResult::OpenFailed
               : KVL::Failed(status)    ? ImportResult::OtherError
                                        : ImportResult{status};
    }
    QT::GetExternalReferences(movie, references.video, references.audio, references.other);
    references.isComplete = QT::GetAllExternalReferences(movie, references.all);

    const QT::IQTTrackRef video = FindEnabledTrack(movie, kMediaVideo);
    if (!video && !FindEnabledTrack(movie, kMediaSound)) {
        return ImportResult::InternalError;
    }
    // A reader sets up its decoders and their threads, which a process short of memory may lack.
    try {
        if (video && QTNativeMPEGReader::IsSupportedTrack(video)) {
            reader = std::make_shared<QTNativeMPEGReader>(hostParams, decoderPoolId, movie);
        } else if (video && QTNativeIFrameReader::IsSupportedTrack(video)) {
            reader = std::make_shared<QTNativeIFrameReader>(hostParams, decoderPoolId, movie);
        } else {
            // Takes sound-only movies as well as video that neither special reader supports. The
            // MPEG reader is asked first, so it wins a track that both would accept.
            reader = std::make_shared<QTNativeReader>(hostParams, decoderPoolId, movie);
        }
    } catch (const std::bad_alloc&) {
        return ImportResult::OutOfMemory;
    }
    return ImportResult::Ok;
}

QT::IQTTrackRef FindEnabledTrack(const QT::IQTMovieRef& movie, FourCC mediaType)
{
    for (uint32_t index = 0; index < movie->GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = movie->GetTrack(index);
        // A disabled track is passed over: with sound, disabled video and enabled video, a search
        // for video returns index 2.
        if (track->GetMediaType() == mediaType && track->IsEnabled()) {
            return track;
        }
    }
    return {};
}
