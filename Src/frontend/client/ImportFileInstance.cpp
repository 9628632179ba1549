#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/DebugFlags.h"
#include "Src/frontend/DraftSize.h"
#include "Src/frontend/HostSuites.h"
#include "Src/frontend/HostText.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/HostFrame.h"
#include "Src/native/dv/DVCodecs.h"
#include "Src/native/dv/DVFrameInformation.h"
#include "Src/native/tracks/Timecode.h"
#include "platform/abi/Suites.h"
#include "platform/client/LobrinImporter.h"
#include "platform/container/tracks/LongGop.h"
#include "platform/core/Hashes.h"
#include "platform/core/Text.h"
#include "platform/demuxer/PacketDecoder.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

/// What the server's pictures can always be packed into.
constexpr SvPixelFormat kConvertedFormats[] = {SvPixelFormat::BGRA_4444_8u,
                                               SvPixelFormat::BGRA_4444_32f};

ImportResult ToImportResult(LobrinProtocol::Status status)
{
    using LobrinProtocol::Status;
    switch (status) {
    case Status::Ok:
        return ImportResult::Ok;
    case Status::BadFile:
        return ImportResult::BadFile;
    case Status::NoSuchFrame:
        return ImportResult::OtherError;
    case Status::ServerLost:
        return ImportResult::ReadFailed;
    case Status::MovieChanged:
        return ImportResult::BadFile;
    default:
        return ImportResult::OtherError;
    }
}

/// DV's order follows from its codec and rate, whatever the movie states, as on the native road;
/// an order that another movie does not give stays undetermined.
/// Whether a quarter turn shows a DV movie's pictures: it alone changes the height told, since no
/// DV raster is square.
bool IsDVTurnedSideways(const LobrinClient::VideoInfo& video)
{
    return IsDVCodec(video.codec) && video.storedHeight != video.height;
}

FieldOrder ToFieldOrder(const LobrinClient::VideoInfo& video)
{
    // Its fields are then columns, told as progressive as those of any other movie turned so.
    if (IsDVTurnedSideways(video)) {
        return FieldOrder::Progressive;
    }
    if (IsDVCodec(video.codec)) {
        return GetDVFieldOrder(video.codec, uint32_t(video.rateNumerator),
                               uint32_t(video.rateDenominator));
    }
    switch (video.fieldOrder) {
    case LobrinProtocol::FieldOrder::Progressive:
        return FieldOrder::Progressive;
    case LobrinProtocol::FieldOrder::UpperFirst:
        return FieldOrder::UpperFirst;
    case LobrinProtocol::FieldOrder::LowerFirst:
        return FieldOrder::LowerFirst;
    default:
        return FieldOrder::Unknown;
    }
}

bool IsInterlaced(FieldOrder order)
{
    return order == FieldOrder::UpperFirst || order == FieldOrder::LowerFirst;
}

/// The codes of MPEG-2 and MPEG-4 video, whose pictures say whether they were coded in fields and
/// which comes first, where the movie may state neither ('fiel').
bool IsMpegVideoCode(FourCC codec)
{
    return IsOneOf(codec, "mp4v") || QT::IsLongGopCodec(codec);
}

/// The host's layout that takes the decoded 8-bit 4:2:0 planes as they are, if one does. The
/// host's 4:2:0 layouts name BT.709 or BT.601; pictures of another matrix, such as BT.2020, are
/// converted to RGB by their own. The chroma rows of an interlaced movie's planes belong to its
/// two fields in turn, which only the interlaced layout of BT.709 says, as the native road offers
/// interlaced long-GOP MPEG-2: a host that takes the whole-picture layout of such planes converts
/// their chroma across the fields. Interlaced BT.601 has no layout of its own and is offered
/// converted, field by field, as the host converts the DV frames of the native road. The layouts
/// are of video range: full-range planes, as phones and JPEG write them, are offered converted, as
/// the native road offers its full-range 4:2:0 JPEG pictures. `order` is the one told, and
/// `picturesInFields` false where the pictures were coded progressive under the stated fields:
/// they are converted whole, as ffmpeg converts the pictures that its decoder flags progressive.
std::optional<SvPixelFormat> ChoosePlanarFormat(const LobrinClient::VideoInfo& video,
                                                FieldOrder order, bool picturesInFields)
{
    using enum SvPixelFormat;
    if (!video.isPlanar420 || video.fullRange) {
        return std::nullopt;
    }
    const bool interlaced = IsInterlaced(order) && picturesInFields;
    switch (video.matrix) {
    case Pixwell::YuvMatrix::BT709:
        return interlaced ? YUV_420_Interlaced_Planar_8u_709 : YUV_420_Planar_8u_709;
    case Pixwell::YuvMatrix::BT601:
        return interlaced ? std::nullopt : std::optional(YUV_420_Planar_8u_601);
    default:
        return std::nullopt;
    }
}

/// The host's code for the alpha of a movie's pictures, by the server's kind of alpha and its flag.
int32_t AlphaCodeOf(bool kindFlag, uint32_t kind)
{
    constexpr int32_t kCodes[2][5] = {{5, 1, 2, 3, 4}, {7, 8, 9, 10, 6}};
    return kind < std::size(kCodes[0]) ? kCodes[kindFlag][kind] : 0;
}

/// Pictures of more than 24 bits carry alpha, 48-bit RGB excepted, unless the layout that the host
/// is offered first has none.
AlphaCode ToAlphaCode(const LobrinClient::VideoInfo& video,
                      const std::vector<SvPixelFormat>& formats)
{
    using zelmediatypes::AlphaKind;
    if (!formats.empty()) {
        const AlphaKind kind = TV::SDKToBEPixelFormat(formats.front()).GetAlphaKind();
        if (kind == AlphaKind::None || kind == AlphaKind::Ignored) {
            return AlphaCode::Opaque;
        }
    }
    return video.depth > 24 && video.depth != 48 ? AlphaCode::Straight : AlphaCode::Opaque;
}

} // namespace

ImportFileInstance::ImportFileInstance(const BasicSuite* basicSuite, uint32_t decoderPoolId)
    : legacySuite(basicSuite ? AcquireSuite<LegacySuite>(*basicSuite) : nullptr),
      decoderPoolId(decoderPoolId)
{}

ImportFileInstance::~ImportFileInstance() = default;

ImportResult ImportFileInstance::OpenWithFallback(const std::u16string& path, FourCC)
{
    // The file type is not passed on: the server knows the file by its contents.
    const bool resolve = DebugFlags::kResolveDataReferences.IsOn();
    const bool legacy = DebugFlags::kLegacyCodecsAndGamma.IsOn();
    const bool sourceGamma = DebugFlags::kUseSourceGammaLevel.IsOn();
    const ImportResult result =
        ToImportResult(LobrinClient::ImportFile(path, legacy, resolve, sourceGamma, importer));
    if (result == ImportResult::Ok && !importer) {
        return ImportResult::OpenFailed;
    }
    if (result != ImportResult::Ok) {
        return result;
    }
    const LobrinClient::VideoInfo& video = importer->GetVideoInfo();
    // Of interlaced 4:2:0, whose planes the host may take as they are, the pictures decide the
    // layout: a stated field order stays the movie's, as ffprobe tells it. (DV's is its codec's.)
    // Where the movie states none, as MPEG-4 video ('mp4v') and MPEG-2 without 'fiel' may
    // not, the decoder's flags on the first picture tell the fields and their order, as ffmpeg
    // converts each picture by them: of 4:2:0, and of MPEG video of any other chroma (4:2:2),
    // which the host converts itself. The server reads them from MPEG-2's and MPEG-4's headers
    // at open, and decodes the first picture only where those cannot tell.
    mFieldOrder = ToFieldOrder(video);
    bool picturesInFields = true;
    const bool isStated = IsInterlaced(mFieldOrder);
    const bool isUnstated = mFieldOrder == FieldOrder::Unknown;
    if (!IsDVCodec(video.codec) && ((video.isPlanar420 && (isStated || isUnstated)) ||
                                    (isUnstated && IsMpegVideoCode(video.codec)))) {
        bool topFieldFirst = false;
        const LobrinProtocol::Status read =
            importer->IsFirstPictureInterlaced(picturesInFields, topFieldFirst);
        if (read == LobrinProtocol::Status::ServerLost ||
            read == LobrinProtocol::Status::MovieChanged) {
            importer.Reset();
            return ToImportResult(read);
        }
        if (!isStated && read == LobrinProtocol::Status::Ok && picturesInFields) {
            mFieldOrder = topFieldFirst ? FieldOrder::UpperFirst : FieldOrder::LowerFirst;
        }
        picturesInFields = picturesInFields || read != LobrinProtocol::Status::Ok;
    }
    mFormats.clear();
    if (const std::optional<SvPixelFormat> planes =
            ChoosePlanarFormat(video, mFieldOrder, picturesInFields)) {
        mFormats.push_back(*planes);
    }
    mFormats.insert(mFormats.end(), std::begin(kConvertedFormats), std::end(kConvertedFormats));
    // DV's first frame tells its raster, pulldown and recording time, as it does natively. A
    // server lost there, twice, fails the open with its cause: the movie would open without them.
    std::vector<uint8_t> sample;
    const LobrinProtocol::Status read = IsDVCodec(video.codec)
                                            ? importer->ReadFirstSample(sample)
                                            : LobrinProtocol::Status::NoSuchFrame;
    if (read == LobrinProtocol::Status::ServerLost ||
        read == LobrinProtocol::Status::MovieChanged) {
        importer.Reset();
        return ToImportResult(read);
    }
    if (read == LobrinProtocol::Status::Ok && sample.size() >= CDVFrame::kSequenceSize) {
        mDVInformation = AnalyzeDVFrame({sample.data(), uint32_t(sample.size())}, {});
    }
    // A movie that the server opens but can neither show nor play is no success.
    if (video.width <= 0 && importer->GetAudioInfo().channels < 1) {
        importer.Reset();
        return ImportResult::OpenFailed;
    }
    return ImportResult::Ok;
}

void ImportFileInstance::Quiet()
{
    importer->Quiet();
}

void ImportFileInstance::Reopen()
{
    importer->Reopen();
}

ImportResult ImportFileInstance::GetInfo(const FileAccessRecord&, FileInfoRecord& info,
                                         bool wantAudio, bool wantVideo, bool)
{
    ImportResult result = ImportResult::Ok;
    const int32_t stream = info.streamIndex;
    if (wantAudio) {
        // Each sound track is a stream with its own rate, channels and length, which the server
        // describes once it reads that one; a track's channels without a usual layout are a
        // stream each.
        if (stream != audioStream) {
            audioCache.clear();
            audioCacheStart = 0;
            audioReadPosition = 0;
        }
        audioStream = stream;
        const bool isChosen =
            stream >= 0 && importer->ChooseAudioStream(stream) == LobrinProtocol::Status::Ok;
        const LobrinClient::AudioInfo& audio = importer->GetAudioInfo();
        const int32_t streams = audio.streams;
        const bool hasAudio =
            isChosen && audio.duration >= 1 && audio.streamChannels >= 1 && stream < streams;
        info.audioAccess = AudioAccess::SeparateSequential;
        info.hasAudio = hasAudio;
        info.audioDuration = audio.duration;
        info.audioChannels = hasAudio ? audio.streamChannels : 0;
        info.audioSampleRate = float(audio.rate);
        info.audioSampleType = audio.sampleType;
        splitChannels = hasAudio && audio.streamChannels != audio.channels;
        if (hasAudio) {
            result = stream >= streams - 1 ? ImportResult::NoMoreStreams
                     : streams >= 2        ? ImportResult::MoreStreams
                                           : ImportResult::Ok;
        }
    }
    if (!wantVideo) {
        return result;
    }
    if (stream > 0 &&
        (result == ImportResult::MoreStreams || result == ImportResult::NoMoreStreams)) {
        // The video belongs to stream 0 alone.
        info.hasVideo = 0;
        return result;
    }
    const LobrinClient::VideoInfo& video = importer->GetVideoInfo();
    if (video.width <= 0 || video.height <= 0) {
        // Sound alone: its answer on further streams stands.
        info.hasVideo = 0;
        return result;
    }
    if (video.refused) {
        return ImportResult::BadCodec;
    }
    const bool isStill = video.rateDenominator == 0;
    info.hasVideo = 1;
    info.width = video.width;
    info.height = video.height;
    info.depth = int16_t(video.depth);
    info.codec = video.codec;
    info.fieldOrder = mFieldOrder;
    info.alpha = ToAlphaCode(video, mFormats);
    // The movie client tells the kind of its pictures' alpha in the fields that the native
    // reader gives DV's pulldown in, with codes of the same range: a picture file tells none,
    // but a movie of one frame, a still for want of a rate, tells it as a movie of more does.
    if (video.alphaPresent && (!isStill || video.isMovieFrame)) {
        info.hasPulldown = 1;
        info.pulldownCode = AlphaCodeOf(video.alphaKindFlag, video.alphaKind);
    } else if (IsDV24p(mDVInformation)) {
        info.hasPulldown = 1;
        info.pulldownCode = GetDVPulldownCode(mDVInformation);
    }
    info.timeScale = video.rateNumerator;
    info.sampleDuration = video.rateDenominator;
    // The server reads outside data: its numbers may be any, and their product too large.
    info.videoDuration =
        int32_t(std::clamp<int64_t>(int64_t{video.duration} * video.rateDenominator, 0, INT32_MAX));
    info.isStill = isStill;
    if (!isStill) {
        info.posterFrame = video.posterTime / video.rateDenominator;
    }
    // DV's raster decides its pixels, as on the native road. Where the movie does not say, the
    // host is told that nobody knows, and decides itself. The raster is known by its stored
    // lines; a quarter turn makes its pixels as wide as they were high.
    std::optional<zelmediatypes::PixelAspectRatio> dvAspect =
        GetDVPixelAspect(video.codec, mDVInformation, video.storedHeight);
    if (dvAspect && IsDVTurnedSideways(video)) {
        std::swap(dvAspect->numerator, dvAspect->denominator);
    }
    const zelmediatypes::PixelAspectRatio aspect = dvAspect.value_or(
        zelmediatypes::PixelAspectRatio{uint32_t(std::max(video.pixelAspectNumerator, 0)),
                                        uint32_t(std::max(video.pixelAspectDenominator, 0))});
    const bool aspectKnown = aspect.IsKnown();
    info.pixelAspectNumerator = aspectKnown ? aspect.numerator : 0;
    info.pixelAspectDenominator = aspectKnown ? aspect.denominator : 0;
    if (!aspectKnown) {
        info.uncertainties |= kPixelAspectUncertain;
    }
    info.supportsSourceVideo = 1;
    // A still has no rate to read ahead at; the host takes the other mark instead.
    if (isStill) {
        info.hasDataRate = 1;
    } else {
        info.supportsAsyncReads = 1;
    }
    return result;
}

ImportResult ImportFileInstance::ImportClientAudio(const AudioRecord& request)
{
    const LobrinClient::AudioInfo& audio = importer->GetAudioInfo();
    const int32_t channels = audio.channels;
    // Without channels there is nothing to divide the cache by, and nothing to deliver; a server
    // that states more than any sound has is not believed.
    if (channels < 1 || channels > Demuxer::kMostChannels || audio.stream != audioStream ||
        !request.buffers) {
        return ImportResult::AudioIncomplete;
    }
    const int32_t perStream = audio.streamChannels;
    const int32_t firstChannel = audio.firstChannel;
    if (perStream < 1 || firstChannel < 0 || firstChannel + perStream > channels) {
        return ImportResult::AudioIncomplete;
    }
    int64_t remaining = request.sampleCount;
    int64_t done = 0;
    while (remaining > 0) {
        const int64_t framesInCache = int64_t(audioCache.size()) / channels;
        const int64_t available = audioCacheStart + framesInCache - audioReadPosition;
        if (available <= 0) {
            audioCache.clear();
            audioCacheStart = audioReadPosition;
            const LobrinProtocol::Status status = importer->ReadAudio(audioCache);
            // A file that changed, or a server lost twice, is no end of the sound: it is told as
            // frames tell it.
            if (status == LobrinProtocol::Status::MovieChanged ||
                status == LobrinProtocol::Status::ServerLost) {
                audioCache.clear();
                return ToImportResult(status);
            }
            if (status != LobrinProtocol::Status::Ok) {
                audioCache.clear();
                break;
            }
            // Where the tables make the sound last longer than its packets' samples, the rest of
            // its stated length is silence, a block at a time however much is asked for.
            constexpr int64_t kSilentFramesAtATime = int64_t{1} << 16;
            const int64_t unsounded =
                std::min({remaining, audio.duration - audioReadPosition, kSilentFramesAtATime}) *
                int64_t{channels};
            if (audioCache.empty() && unsounded > 0) {
                audioCache.assign(size_t(unsounded), 0.0f);
            }
            if (audioCache.empty()) {
                break;
            }
            continue;
        }
        const int64_t n = std::min(remaining, available);
        const int64_t from = audioReadPosition - audioCacheStart;
        for (int32_t k = 0; k < perStream; ++k) {
            const float* channel =
                audioCache.data() + size_t(firstChannel + k) * size_t(framesInCache);
            std::copy_n(channel + from, n, request.buffers[k] + done);
        }
        remaining -= n;
        done += n;
        audioReadPosition += n;
    }
    return remaining == 0 ? ImportResult::Ok : ImportResult::AudioIncomplete;
}

ImportResult ImportFileInstance::ResetClientAudio()
{
    importer->ResetAudio();
    audioCache.clear();
    audioCacheStart = 0;
    audioReadPosition = 0;
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetIndexedPixelFormat(int32_t index, SvPixelFormat& format) const
{
    if (index < 0 || size_t(index) >= mFormats.size()) {
        return ImportResult::IndexPastEnd;
    }
    format = mFormats[size_t(index)];
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetDVTimecode(DVInfoRecord& record) const
{
    return GetDVRecordingTime(mDVInformation, record);
}

ImportResult ImportFileInstance::GetTimeInfo(TimeInfoRecord& record) const
{
    const LobrinClient::TimeInfo& time = importer->GetTimeInfo();
    if (!time.valid) {
        return ImportResult::NoTimecode;
    }
    // What the movie says of itself and what its timecode track says stay apart; the track's start
    // is written as the native road writes it, in the host's timecode.
    CopyRecordText(time.sourceTimecode, record.sourceTimecode);
    if (!time.sourceTimecode.empty()) {
        record.sourceTimeScale = time.sourceTimeScale;
        record.sourceFrameDuration = time.sourceFrameDuration;
    }
    const LobrinProtocol::TimecodeStart& track = time.trackTimecode;
    TimecodeRecord start;
    start.description.dropFrame = track.dropFrame != 0;
    start.description.timeScale = uint32_t(track.timeScale);
    start.description.frameDuration = uint32_t(track.frameDuration);
    start.startFrame = track.frame;
    if (const std::optional<std::string> text = track.frame >= 0 && legacySuite
                                                    ? FormatStartTimecode(start, *legacySuite)
                                                    : std::nullopt) {
        CopyRecordText(*text, record.trackTimecode);
        record.trackTimeScale = track.timeScale;
        record.trackFrameDuration = track.frameDuration;
    }
    CopyRecordText(time.reelName, record.reelName);
    CopyRecordText(time.trackReelName, record.trackReelName, sizeof record.trackReelName);
    CopyRecordText(time.comment, record.comment);
    FillTimeInfoFromTrack(record);
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetPreferredFrameSize(FrameSizeRecord& record) const
{
    const zelmediatypes::PixelFormat format = TV::SDKToBEPixelFormat(record.pixelFormat);
    const LobrinClient::VideoInfo& video = importer->GetVideoInfo();
    const int32_t width = video.width;
    const int32_t height = video.height;
    if (record.sizeIndex == 0) {
        record.width = width;
        record.height = height;
        return CodecCanDoDraftSize(video.codec, format, width, height, 0)
                   ? ImportResult::MoreFrameSizes
                   : ImportResult::Ok;
    }
    if (record.sizeIndex > 0 &&
        CodecCanDoDraftSize(video.codec, format, width, height, record.sizeIndex)) {
        record.width = width / 2;
        record.height = height / 2;
    }
    return ImportResult::Ok;
}

int32_t ImportFileInstance::FrameAtTime(SvTime time) const
{
    SvTime ticksPerFrame = 0;
    const LobrinClient::VideoInfo& video = importer->GetVideoInfo();
    if (video.rateDenominator <= 0 || !legacySuite ||
        legacySuite->GetTicksPerFrame(uint32_t(video.rateNumerator),
                                      uint32_t(video.rateDenominator), &ticksPerFrame) != 0 ||
        ticksPerFrame <= 0) {
        return 0;
    }
    return int32_t(time / ticksPerFrame);
}

FrameFormat ImportFileInstance::ChooseFormat(const SourceVideoRecord& request) const
{
    FrameFormat format = request.formatCount > 0 ? request.formats[0] : FrameFormat{};
    if (format.width == 0 || format.height == 0) {
        format.width = importer->GetVideoInfo().width;
        format.height = importer->GetVideoInfo().height;
    }
    if (format.pixelFormat == SvPixelFormat::Any && !mFormats.empty()) {
        format.pixelFormat = mFormats.front();
    }
    return format;
}

ImportResult ImportFileInstance::MakePicture(const FrameFormat& format, HostFrame& picture,
                                             Pixwell::Picture& destination) const
{
    picture = HostFrame::CreatePicture(format, {1, 1});
    if (!picture) {
        return ImportResult::OutOfMemory;
    }
    const std::span<uint8_t> bytes = picture.GetBytes();
    destination =
        QB::PictureInFrame(bytes.data(), picture.GetRowBytes(),
                           TV::SDKToBEPixelFormat(format.pixelFormat), format.width, format.height);
    return destination.format == kPWFormat_Unknown ? ImportResult::BadFile : ImportResult::Ok;
}

ImportResult ImportFileInstance::GetSourceVideo(const SourceVideoRecord& request)
{
    if (!request.outFrame) {
        return ImportResult::OtherError;
    }
    HostFrame picture;
    Pixwell::Picture destination{};
    ImportResult result = MakePicture(ChooseFormat(request), picture, destination);
    if (result == ImportResult::Ok) {
        result = ToImportResult(importer->GetFrame(FrameAtTime(request.frameTime), destination));
    }
    if (result == ImportResult::Ok) {
        *request.outFrame = picture.Release();
    }
    return result;
}

vodurav::utility::Guid ImportFileInstance::FrameRequestIdentifier(const FrameFormat& format)
{
    vodurav::utility::MixHash hash;
    hash.Mix("FrameRequestIdentifier")
        .Mix(format.width)
        .Mix(format.height)
        .Mix(uint32_t(format.pixelFormat));
    return vodurav::utility::HashValueToGuid(hash);
}

ImportResult ImportFileInstance::RequestFrameAsync(const SourceVideoRecord& request)
{
    const FrameFormat format = ChooseFormat(request);
    const RequestKey key{FrameAtTime(request.frameTime), FrameRequestIdentifier(format)};
    vodurav::utility::Guid clientRequest;
    {
        std::lock_guard lock(requestsLock);
        const auto [entry, isNew] = requests.try_emplace(key);
        if (!isNew) {
            ++entry->second.waiting;
            return ImportResult::Ok;
        }
        entry->second = {1, vodurav::utility::Guid::CreateUnique()};
        clientRequest = entry->second.clientRequest;
    }
    // The picture lives with the completion, which the client calls or drops.
    auto picture = std::make_shared<HostFrame>();
    Pixwell::Picture destination{};
    if (const ImportResult made = MakePicture(format, *picture, destination);
        made != ImportResult::Ok) {
        // Marked as failed, like a frame that the server cannot give, so that the host asks at
        // once rather than waiting for it.
        OnFrameFinished(
            key, *picture ? std::move(*picture) : HostFrame::CreateFailed(format, {1, 1}), made);
        return ImportResult::Ok;
    }
    // The completion keeps this object alive until the client is done with it.
    importer->RequestFrame(
        key.first, destination,
        [self = shared_from_this(), key, picture](LobrinProtocol::Status status) {
            self->OnFrameFinished(key, std::move(*picture), ToImportResult(status));
        },
        clientRequest);
    return ImportResult::Ok;
}

void ImportFileInstance::OnFrameFinished(const RequestKey& key, HostFrame frame,
                                         ImportResult status)
{
    {
        // Cancelled or flushed while it was read: the host wants it no longer.
        std::lock_guard lock(requestsLock);
        if (!requests.contains(key)) {
            return;
        }
    }
    // A frame that cannot be read arrives marked as failed, so that the host asks for it
    // synchronously at once.
    if (status != ImportResult::Ok && frame) {
        frame.MarkFailed();
    }
    if (frame) {
        if (const auto* cache = GetHostSuite<SvPixCacheSuite>()) {
            cache->AddFrame(decoderPoolId, cacheStreamId, frame.Get(), key.first, nullptr, 0);
        }
    }
    std::lock_guard lock(requestsLock);
    requests.erase(key);
}

ImportResult ImportFileInstance::CancelFrameRequest(const SourceVideoRecord& request)
{
    const RequestKey key{FrameAtTime(request.frameTime),
                         FrameRequestIdentifier(ChooseFormat(request))};
    std::optional<vodurav::utility::Guid> cancelled;
    {
        std::lock_guard lock(requestsLock);
        if (const auto found = requests.find(key);
            found != requests.end() && --found->second.waiting < 1) {
            cancelled = found->second.clientRequest;
            requests.erase(found);
        }
    }
    // No client call while the lock is held.
    if (cancelled) {
        importer->CancelRequest(*cancelled);
    }
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::FlushRequests()
{
    std::map<RequestKey, RequestEntry> flushed;
    {
        std::lock_guard lock(requestsLock);
        flushed.swap(requests);
    }
    for (const auto& [key, entry] : flushed) {
        importer->CancelRequest(entry.clientRequest);
    }
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetFinishedFrame(const SourceVideoRecord& request) const
{
    if (decoderPoolId == kNoFrameCache) {
        return ImportResult::BadFile;
    }
    if (request.formatCount < 0 || !request.outFrame) {
        return ImportResult::Unsupported;
    }
    const bool matches =
        request.formatCount == 0 ||
        std::ranges::any_of(
            std::span(request.formats, size_t(request.formatCount)),
            [&](const FrameFormat& wanted) {
                const bool offered = std::ranges::count(mFormats, wanted.pixelFormat) > 0;
                const bool fullSize = wanted.width == importer->GetVideoInfo().width &&
                                      wanted.height == importer->GetVideoInfo().height;
                const bool anySize = wanted.width == 0 && wanted.height == 0;
                return (offered && fullSize) ||
                       ((offered || wanted.pixelFormat == SvPixelFormat::Any) && anySize);
            });
    const auto* cache = GetHostSuite<SvPixCacheSuite>();
    if (!matches || !cache) {
        return ImportResult::Unsupported;
    }
    const SuiteResult found =
        cache->GetFrame(decoderPoolId, cacheStreamId, FrameAtTime(request.frameTime),
                        request.formatCount, request.formats, request.outFrame, nullptr, 0);
    return found < 0 ? ImportResult::Unsupported : ImportResult::Ok;
}
