// Describes a movie: chooses its tracks and gathers the facts of its video.
#include "Src/frontend/DebugFlags.h"
#include "Src/native/CodecDescription.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/OpenDecision.h"
#include "Src/native/QTNativeReader.h"
#include "Src/native/UsageReports.h"
#include "platform/core/Trace.h"
#include "platform/foundation/File.h"
#include "platform/foundation/PathUtils.h"
#include "platform/framework/PixelFormats.h"
#include "platform/mediatypes/FrameTiming.h"

#include <boost/variant.hpp>

namespace {

vodurav::debug::TraceSite gTrace("Varrowen::NativeReaderGetInfo", 5);

/// A recorder sets this item while it is still writing the movie.
bool IsMarkedAsGrowing(const QT::IQTMovieRef& movie)
{
    TV::BinaryData item;
    return movie->GetMetadataItem(MakeFourCC("kggf"), item) && !item.IsEmpty() &&
           item.GetData()[0] != 0;
}

/// How long the movie's first AAC track plays before its pictures where no edit hides its priming
/// (its first packet, which its 'sgpd' roll says a decoder primes with), or what its edit hides;
/// unknown without such sound, or where neither an edit nor a roll tells of priming. A writer that
/// cannot start the pictures after it moves the first picture. One that gave the `pictures` an edit
/// of their own placed them by it and moved none, where the sound's edit hides the priming: unknown
/// then, so that a first picture held beside it stays held.
zelmediatypes::SoundPriming FindSoundPriming(const QT::IQTMovieRef& movie,
                                             const QT::IQTTrack& pictures)
{
    constexpr FourCC kAac = MakeFourCC("mp4a");
    for (uint32_t index = 0; index < movie->GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = movie->GetTrack(index);
        // A disabled track's priming moved the pictures too: the writer aligns every track.
        if (!track || track->GetMediaType() != kMediaSound ||
            track->GetAudioCompressorType(0) != kAac || track->GetTimeScale() == 0) {
            continue;
        }
        if (track->HasMediaStartOffset() && track->GetMediaStartTime() > 0) {
            // No edits at all is the one case where the pictures' table is exact for 0 of them.
            if (!pictures.IsEditListSupported(0)) {
                return {};
            }
            return {track->GetMediaStartTime(), 1, track->GetTimeScale()};
        }
        // Without an edit or a roll distance nothing tells of any priming: such sound starts
        // with the pictures, as every reader plays it. A later track's roll tells nothing of it.
        QT::SampleTable first;
        if (track->DeclaresRoll() && !KVL::Failed(track->GetSampleTableRange(0, 0, false, first)) &&
            !first.empty() && first.front().duration > 0) {
            return {first.front().duration, 1, track->GetTimeScale()};
        }
        return {};
    }
    return {};
}

bool HasCameraLook(const QT::IQTMovieRef& movie)
{
    QT::MetadataValue value;
    return movie->GetMetadataValue("com.arri.camera.look.lut3d", value);
}

bool IsVisible(const QT::IQTTrackRef& track)
{
    const QT::DisplayRect rect = track->GetDisplayRect();
    return rect.Width() > 0 && rect.Height() > 0;
}

/// Worded for Animation, whatever the codec, unless a long-GOP stream's structure is the cause.
std::string ExplainVideoFallback(const QT::IQTTrackRef& track, const NativeInfoFlags& flags)
{
    if (track->NeedsMPEGStructureCheck()) {
        if (std::string problem = track->GetMPEGStructureProblem(); !problem.empty()) {
            return problem;
        }
    }
    if (!DebugFlags::kAnimationNativeDecoder.IsOn()) {
        return "Native decoding not enabled";
    }
    if (flags.deltaFrames) {
        return "Delta frames were present";
    }
    if (const int16_t depth = track->GetDepth(0); depth != 24 && depth != 32) {
        return fmt::format("Unsupported bit depth: {}", depth);
    }
    return "Unknown reason";
}

} // namespace

ImportResult QTNativeReader::GetVideoInfo(const FileAccessRecord& access, FileInfoRecord& info,
                                          bool inDecodeOrder, NativeInfoFlags& flags)
{
    flags.videoFallback = flags.audioFallback = flags.deltaFrames = false;
    mVideoDecisionPending = false;
    mStreamKey = info.streamIndex;
    if (!mMovie) {
        return ImportResult::NoStreams;
    }
    if (!mSuites.AreSufficient()) {
        return ImportResult::InternalError;
    }
    if (IsMarkedAsGrowing(mMovie)) {
        flags.nativeTimingPreferred = true;
    }

    TrackList audioTracks;
    ImportResult result = ImportResult::NoUsableTrack;
    if (ChooseTracks(audioTracks, flags)) {
        result = mVideoTrack ? NativeReaderGetInfo(access, info, inDecodeOrder, flags)
                             : ImportResult::Ok;
    }
    if (result == ImportResult::Ok && !audioTracks.empty()) {
        result = GetAudioInfo(access, audioTracks, info, flags);
    }
    if (result == ImportResult::Ok || (result == ImportResult::MoreStreams && mStreamKey == 0)) {
        OpenTimecodeTrack();
    }
    OpenCaptionTrack();
    return result;
}

void QTNativeReader::ReportVideoDecision(const NativeInfoFlags& flags)
{
    if (!std::exchange(mVideoDecisionPending, false) || !mVideoTrack) {
        return;
    }
    // A derived reader's own test, such as decoding the first frame, has no reason of its own in
    // the report: consumers of the report know only the reasons explained here.
    LogDecodeEvent("VIDEO", mCodec,
                   flags.videoFallback ? ExplainVideoFallback(mVideoTrack, flags) : "");
}

bool QTNativeReader::ChooseTracks(TrackList& audioTracks, NativeInfoFlags& flags)
{
    mVideoTrack = mCaptionTrack = mTimecodeTrack = nullptr;
    for (uint32_t index = 0; index < mMovie->GetTrackCount(); ++index) {
        const QT::IQTTrackRef track = mMovie->GetTrack(index);
        if (!track) {
            return false;
        }
        const FourCC type = track->GetMediaType();
        if (type == kMediaCaptions || type == kMediaTimecode) {
            QT::IQTTrackRef& first = type == kMediaCaptions ? mCaptionTrack : mTimecodeTrack;
            first = first ? first : track;
        } else if (!track->IsEnabled()) {
            continue;
        } else if (type == kMediaSound) {
            audioTracks.push_back(track);
        } else if (type == kMediaVideo && !mVideoTrack) {
            mVideoTrack = track;
        } else if (type == kMediaVideo || IsVisible(track)) {
            // The picture is made of several tracks.
            flags.videoFallback = true;
        }
    }
    return mVideoTrack || !audioTracks.empty();
}

ImportResult QTNativeReader::NativeReaderGetInfo(const FileAccessRecord& access,
                                                 FileInfoRecord& info, bool inDecodeOrder,
                                                 NativeInfoFlags& flags)
{
    const VideoDecision decision = DecideNativeVideo(*this, mVideoTrack);
    flags.videoFallback |= !decision.isNative;
    if (decision.isProtected) {
        return ImportResult::ProtectedContent;
    }
    if (!ReadSampleTable(access, inDecodeOrder)) {
        flags.videoFallback = true;
        return ImportResult::Ok;
    }
    mCodec = mVideoTrack->GetCodecType(0);
    flags.deltaFrames =
        mCodec == kCodecRunLength && !std::ranges::all_of(mSampleTable, &QT::SampleEntry::isSync);
    mVideoDecisionPending = true;

    ChooseSamplePath(flags);
    GatherTiming(decision.checkDuration, flags);
    mDepth = mVideoTrack->GetDepth(0);
    mWidth = mVideoTrack->GetWidth(0);
    mHeight = mVideoTrack->GetHeight(0);
    mPixelFormats.clear();
    GetPixelFormats(mVideoTrack, mPixelFormats);
    const ImportResult dvRead = BuildDVFrameInformation();
    ResolvePixelAspect();
    flags.videoFallback |=
        !IgnoresTrackGeometry() && !TrackGeometryMatches(mVideoTrack, mPixelAspect);
    // Served here, DV would have the raster that the container states; the movie client reads the
    // frame for itself.
    if (dvRead == ImportResult::OutOfMemory && !flags.videoFallback) {
        return ImportResult::OutOfMemory;
    }

    WriteVideoFacts(info);
    flags.hasVideoInfo = decision.checkDuration;
    return ImportResult::Ok;
}

bool QTNativeReader::ReadSampleTable(const FileAccessRecord& access, bool inDecodeOrder)
{
    const KVL::Status status = mVideoTrack->GetSampleTable(true, inDecodeOrder, mSampleTable);
    if (status == QT::kMoreThanOneEdit) {
        gTrace.Write("There were more than one edit in the video track, defer to non-native "
                     "quicktime for {}",
                     static_cast<const void*>(access.path));
    } else if (KVL::Failed(status)) {
        gTrace.Write("There was something we didn't understand about the video track, defer to "
                     "non-native quicktime, result was {}",
                     status);
    }
    return !KVL::Failed(status);
}

void QTNativeReader::ChooseSamplePath(NativeInfoFlags& flags)
{
    const std::optional<std::u16string> path = GetTrackPath(mVideoTrack);
    if (!path || (mResolveVideoReferences && !KVL::PathUtils::ExistsOnDisk(mMoviePath))) {
        flags.videoFallback = true;
    }
    mSamplePath = path.value_or(mMoviePath);
    KVL::DiskUtils::GetEfficientDiskBufferSizeFromPath(mSamplePath, mDiskBufferSize);
}

void QTNativeReader::GatherTiming(bool checkDuration, NativeInfoFlags& flags)
{
    ChooseTrackFrameRate(mVideoTrack, mSampleTable, mTimeScale, mSampleDuration);
    mTrackScale = mVideoTrack->GetTimeScale();
    mHasNoRate = mTimeScale == 0;
    if (mHasNoRate) {
        mSampleDuration = 1;
        // Several pictures without a time of their own are no still; the movie client may know
        // better, or refuses them.
        flags.videoFallback |= mSampleTable.size() > 1;
    }
    mFrameJitter = {};
    bool isRoundedTogether = false;
    bool isFirstCutShort = false;
    bool isFirstShortByRounding = false;
    if (!mHasNoRate && mTrackScale != 0) {
        std::vector<int64_t> starts(mSampleTable.size());
        std::ranges::transform(mSampleTable, starts.begin(), &QT::SampleEntry::startTime);
        isRoundedTogether = std::ranges::is_sorted(starts) &&
                            zelmediatypes::AreRoundedOntoCoarseUnits(
                                starts, {mTimeScale, mSampleDuration}, 1, mTrackScale);
        isFirstCutShort = std::ranges::is_sorted(starts) &&
                          zelmediatypes::IsFirstPictureCutShort(
                              starts, {mTimeScale, mSampleDuration}, 1, mTrackScale);
        isFirstShortByRounding = zelmediatypes::IsFirstPictureShortByRounding(
            starts, {mTimeScale, mSampleDuration}, 1, mTrackScale);
        mFrameJitter = zelmediatypes::FrameJitterUnits(
            starts, 0, {mTimeScale, mSampleDuration}, 1, mTrackScale,
            zelmediatypes::TimesOf::WholeTrack, FindSoundPriming(mMovie, *mVideoTrack));
    }
    const uint64_t declared = mVideoTrack->GetMediaDuration();
    const uint64_t readable = checkDuration ? GetReadableDuration() : declared;
    flags.nativeTimingPreferred |= readable != declared;
    // The sound beside the pictures ends with them as every reader gives their length, by the
    // edit where there is one, which may end a unit before the sample table does.
    mShownDuration = std::min<uint64_t>(readable, mVideoTrack->GetShownPicturesLength());

    // Track units become units of the rate, whose frames are whole. Both factors are below 2^32.
    const uint64_t perFrame = uint64_t{mTrackScale} * mSampleDuration;
    const auto toFrames = [&](uint64_t units, uint64_t rounding) {
        return mHasNoRate || perFrame == 0
                   ? units
                   : uint64_t((static_cast<unsigned __int128>(units) * mTimeScale +
                               rounding * perFrame / 2) /
                              perFrame);
    };
    // A first picture that the writer lengthened, moving it to the track's start, is one frame.
    const auto lead = uint64_t(mFrameJitter.lead);
    const auto afterLead = [&](uint64_t units) { return units > lead ? units - lead : units; };
    uint64_t frames = toFrames(afterLead(readable), 1);
    // A last sample that lasts less than half a frame is a frame all the same, as it is for
    // every other reader; so is one that lasts nothing and begins where the track ends.
    const QT::SampleEntry* last = readable ? FindSampleEntry(mSampleTable, readable - 1) : nullptr;
    const bool endsWithoutDuration = readable == declared && !mSampleTable.empty() &&
                                     mSampleTable.back().duration == 0 &&
                                     mSampleTable.back().startTime == readable;
    if (endsWithoutDuration) {
        last = &mSampleTable.back();
    }
    // Where the edit ends a tenth of a frame or more into the last picture, before its sample
    // does, the frames end where the shown time rounds, as ffmpeg's fps filter ends them,
    // however little of that picture is shown; less is a writer's rounding of an edit that ends
    // where the picture begins (FrameClock::isEndCut on the other road). After a first picture
    // cut short frame n shows picture n, which the rounded end would leave out where the last
    // begins part of a frame early; after one lengthened, frames from 1 on begin later than
    // ffmpeg's, which shows that picture for its frames, rounded. Among pictures that depend on
    // others, which the decoder reorders, ffmpeg shows the last for its sample's length: no cut.
    // A first picture that the time scale rounds short moves the last by less than a unit.
    const bool isEndCut =
        last && !mHasNoRate && perFrame != 0 && readable == declared &&
        (!isFirstCutShort || isFirstShortByRounding) && lead == 0 && last->startTime < readable &&
        std::ranges::all_of(mSampleTable, &QT::SampleEntry::isSync) &&
        uint64_t{last->startTime} + last->duration > readable &&
        static_cast<unsigned __int128>(readable - last->startTime) * 10 * mTimeScale >= perFrame;
    if (last && !isEndCut && (last->startTime < readable || endsWithoutDuration)) {
        // It may begin at the next frame's time, to within a unit or as far as the pictures
        // jitter, as the other reader counts.
        const bool isFine =
            !mHasNoRate && zelmediatypes::IsUnitFine({mTimeScale, mSampleDuration}, 1, mTrackScale);
        const uint64_t early = uint64_t(std::max<int64_t>(isFine ? 1 : 0, mFrameJitter.early));
        frames = std::max<uint64_t>(frames,
                                    toFrames(afterLead(uint64_t{last->startTime} + early), 0) + 1);
    }
    // After a first picture cut short each later picture begins part of a frame before its
    // frame's time, the last too, which the frame after the one that it begins in shows first:
    // that frame is counted, however short the last picture, else it would be shown by none.
    if (last && isFirstCutShort && !isEndCut && perFrame != 0 && lead == 0) {
        frames =
            std::max<uint64_t>(frames, zelmediatypes::FirstFrameReachingUnits(
                                           uint64_t{last->startTime}, {mTimeScale, mSampleDuration},
                                           1, mTrackScale, mFrameJitter.late) +
                                           1);
    }
    // So are the frames of a track of a few pictures, one to each, however long the last lasts,
    // and of pictures whose times a time scale coarser than the rate rounded.
    mCountsPictures =
        !mHasNoRate && readable == declared && mSampleTable.size() > 1 &&
        (mFrameJitter.pictures == mSampleTable.size() || isRoundedTogether ||
         std::any_of(mSampleTable.begin(), mSampleTable.end() - 1,
                     [](const QT::SampleEntry& sample) { return sample.duration == 0; }));
    if (mCountsPictures) {
        frames = mSampleTable.size();
    }
    mDuration = int32_t(std::min<uint64_t>(frames, INT32_MAX / mSampleDuration) * mSampleDuration);
    // Pictures that share a time replace one another there, as a writer stamps them: the latest
    // is shown, as in a track that holds, and as on the fallback road.
    const bool sharesTimes =
        std::ranges::adjacent_find(mSampleTable, {}, &QT::SampleEntry::startTime) !=
        mSampleTable.end();
    mHoldsPictures = !mCountsPictures && !mHasNoRate && mTrackScale != 0 && mSampleDuration != 0 &&
                     !mSampleTable.empty() &&
                     (sharesTimes || zelmediatypes::HoldsPictures(
                                         mDuration / int32_t(mSampleDuration),
                                         [&](int64_t at) { return LatestBegunSample(at); },
                                         [&](int64_t sample) {
                                             return zelmediatypes::IsCrowdingApart(
                                                 mSampleTable[size_t(sample)].startTime -
                                                     mSampleTable[size_t(sample) - 1].startTime,
                                                 {mTimeScale, mSampleDuration}, 1, mTrackScale);
                                         }));
}

uint32_t QTNativeReader::GetReadableDuration() const
{
    // A recorder may have claimed the end of a growing file without having written it yet.
    constexpr ptrdiff_t kSamplesOfMargin = 60;

    const uint32_t declared = mVideoTrack->GetMediaDuration();
    const QT::SampleEntry* last = FindSampleEntry(mSampleTable, declared);
    uint64_t fileSize = 0;
    if (!last || KVL::Failed(KVL::File::SizeOnDisk(mSamplePath, fileSize)) ||
        (last->offset <= fileSize && last->size <= fileSize - last->offset)) {
        return declared;
    }
    if (const uint32_t block = GetBlockSize()) {
        fileSize = fileSize / block * block;
    }
    QT::SampleTable stored;
    mVideoTrack->GetSampleTable(false, false, stored);
    const auto missing = std::ranges::lower_bound(stored, fileSize, {}, &QT::SampleEntry::offset);
    if (missing == stored.end()) {
        return declared;
    }
    const ptrdiff_t cut = missing - stored.begin() - (missing->offset > fileSize ? 1 : 0);
    if (cut > kSamplesOfMargin) {
        return stored[size_t(cut - kSamplesOfMargin)].startTime;
    }
    // The margin would leave none of the frames of a file that holds no more samples than it:
    // such a file has the frames whose samples it holds whole.
    const ptrdiff_t whole =
        cut < 0 ? 0
                : cut + (stored[size_t(cut)].offset + stored[size_t(cut)].size <= fileSize ? 1 : 0);
    return size_t(whole) < stored.size() ? stored[size_t(whole)].startTime : declared;
}

void QTNativeReader::WriteVideoFacts(FileInfoRecord& info) const
{
    info.hasVideo = mStreamKey == 0;
    info.width = mWidth;
    info.height = mHeight;
    info.depth = mDepth;
    info.codec = GetCodecType();
    bool isFieldOrderKnown = false;
    info.fieldOrder = GetFieldOrder(isFieldOrderKnown);

    const bool offersAlpha =
        !mPixelFormats.empty() && TV::SDKToBEPixelFormat(mPixelFormats.front()).HasAlpha();
    info.alpha =
        (mDepth == 32 || mDepth == 64) && offersAlpha ? AlphaCode::Straight : AlphaCode::Opaque;
    if (mPixelAspectKnown) {
        info.pixelAspectNumerator = mPixelAspect.numerator;
        info.pixelAspectDenominator = mPixelAspect.denominator;
    }

    info.isStill = mHasNoRate;
    info.hasDataRate = !mHasNoRate;
    info.supportsAsyncReads = !mHasNoRate;
    info.supportsSourceVideo = 1;
    info.timeScale = int32_t(mTimeScale);
    info.sampleDuration = int32_t(mSampleDuration);
    info.videoDuration = mDuration;
    info.hasPulldown = IsDV24p(mDVInformation);
    info.pulldownCode = GetDVPulldownCode(mDVInformation);
    // The frame that the movie header's poster time falls in, as the movie client tells it.
    const uint64_t posterTime =
        zelmediatypes::ToTrackTime(mMovie->GetHeaderValue(), mMovie->GetTimeScale(), mTimeScale);
    const uint64_t posterFrame = mSampleDuration > 0 ? posterTime / mSampleDuration : 0;
    info.posterFrame = posterFrame <= INT32_MAX ? int32_t(posterFrame) : 0;
    info.hasCameraLook = HasCameraLook(mMovie);

    HostString description{};
    mSuites.strings->FromUTF16(GetVideoCodecDescription(mMovie).c_str(), &description);
    info.codecDescription = description;
}

bool QTNativeReader::CanDecodeNatively(const QT::IQTTrackRef&, FourCC codec) const
{
    return IsUncompressedCodec(codec) || IsDVCodec(codec) || IsIMXCodec(codec);
}
