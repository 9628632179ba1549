/*
 * Covers the reader's setup, the search for the file behind a track, and the release of files.
 * SetFile and SetExternalReferences record what GetTrackPath later answers from, so both come
 * before it. CloseFiles can be repeated, and the destructor ends with it.
 */
#include "Src/native/QTNativeReader.h"

#include "Src/mpeg/audio/MainConceptAudioReader.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/tracks/QTNativeAudioTrackReader.h"
#include "Src/native/tracks/QTNativeClosedCaptionTrackReader.h"
#include "Src/native/uncompressed/AsyncFileFrameReader.h"
#include "platform/codec/mpeg/MPEG2Decoder.h"
#include "platform/foundation/PathUtils.h"

using vodurav::threads::RecursiveMutex;

// Members are initialised in the order of their declaration, so mBasicSuite has to stay declared
// before mSuites, whose initialiser reads it.
QTNativeReader::QTNativeReader(HostParams* hostParams, uint32_t decoderPoolId,
                               QT::IQTMovieRef movie)
    : mBasicSuite(hostParams->GetBasicSuite()), mSuites(AcquireReaderSuites(*mBasicSuite)),
      mMovie(std::move(movie)), mDecoderPoolId(decoderPoolId)
{}

QTNativeReader::~QTNativeReader()
{
    // An override in a derived reader is not reached from here; such a reader has to release its
    // own files in its own destructor.
    QTNativeReader::CloseFiles();
}

ImportResult QTNativeReader::SetFile(const std::u16string& path, FourCC fileType)
{
    if (fileType != kFileTypeMovie) {
        return ImportResult::WrongFileType;
    }
    mMoviePath = path;
    KVL::DiskUtils::GetEfficientDiskBufferSizeFromPath(path, mDiskBufferSize);
    return ImportResult::Ok;
}

void QTNativeReader::SetExternalReferences(bool resolveVideo, bool resolveAudio,
                                           std::vector<std::u16string> paths)
{
    mResolveVideoReferences = resolveVideo;
    mResolveAudioReferences = resolveAudio;
    mExternalReferences = std::move(paths);
}

std::optional<std::u16string> QTNativeReader::GetTrackPath(const QT::IQTTrackRef& track) const
{
    if (track->HasLocalData()) {
        return mMoviePath;
    }
    const FourCC type = track->GetMediaType();
    // The two switches govern video and sound only; other tracks, such as timecode, are always
    // looked up.
    const bool resolves = type == kMediaVideo   ? mResolveVideoReferences
                          : type == kMediaSound ? mResolveAudioReferences
                                                : true;
    const uint32_t index = track->GetDataReferenceIndex();
    if (!resolves || index >= mExternalReferences.size() || mExternalReferences[index].empty()) {
        return std::nullopt;
    }
    return mExternalReferences[index];
}

void QTNativeReader::CloseFiles()
{
    const RecursiveMutex::ScopedLock lock(mLock);
    // Closed explicitly because the pointer is shared: reset alone would not end a reader that
    // someone else still holds. This happens while mFileHandle is still open.
    if (mFrameReader) {
        mFrameReader->Close();
        mFrameReader.reset();
    }
    // Both sound readers let go of their files but stay in existence.
    if (mPcmReader) {
        mPcmReader->CloseFiles();
    }
    if (mCompressedAudioReader) {
        mCompressedAudioReader->ReleaseFiles();
    }
    if (mFileHandle) {
        // The exchange empties the member as it closes the handle, so a second call, such as the
        // destructor's, does not close it twice.
        mSuites.fileReader->Close(std::exchange(mFileHandle, nullptr));
    }
    MainConceptDecoder::PurgePoolByID(int(mDecoderPoolId));
}
