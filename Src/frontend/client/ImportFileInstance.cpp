#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/DraftSize.h"
#include "Src/frontend/HostSuites.h"
#include "Src/frontend/HostText.h"
#include "Src/native/CodecFamilies.h"
#include "Src/native/HostFrame.h"
#include "Src/native/dv/CDVFrame.h"
#include "Src/native/dv/DVCodecs.h"
#include "platform/abi/Suites.h"
#include "platform/client/ServerConnection.h"
#include "platform/core/Executors.h"
#include "platform/core/Hashes.h"
#include "platform/core/Text.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

#include <algorithm>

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
    default:
        return ImportResult::OtherError;
    }
}

/// An order that the movie does not give is progressive, but for DV, whose order follows from its
/// codec and rate.
FieldOrder ToFieldOrder(const LobrinProtocol::MovieFacts& facts)
{
    switch (facts.fieldOrder) {
    case LobrinProtocol::FieldOrder::Progressive:
        return FieldOrder::Progressive;
    case LobrinProtocol::FieldOrder::UpperFirst:
        return FieldOrder::UpperFirst;
    case LobrinProtocol::FieldOrder::LowerFirst:
        return FieldOrder::LowerFirst;
    default:
        return IsDVCodec(facts.codecTag)
                   ? GetDVFieldOrder(facts.codecTag, uint32_t(facts.rateNumerator),
                                     uint32_t(facts.rateDenominator))
                   : FieldOrder::Progressive;
    }
}

} // namespace

ImportFileInstance::ImportFileInstance(const BasicSuite* basicSuite, uint32_t decoderPoolId)
    : mLegacySuite(basicSuite ? AcquireSuite<LegacySuite>(*basicSuite) : nullptr),
      mDecoderPoolId(decoderPoolId)
{}

ImportFileInstance::~ImportFileInstance() = default;

ImportResult ImportFileInstance::OpenWithFallback(const std::u16string& path, FourCC)
{
    if (!mServer) {
        mServer = std::make_unique<LobrinClient::ServerConnection>();
    }
    const ImportResult result =
        ToImportResult(mServer->Open(vodurav::utility::UTF16to8(path), mFacts));
    mFormats.clear();
    if (LobrinClient::IsPlanar420(mFacts.pixelFormat)) {
        mFormats.push_back(Pixwell::IsHighDefinition(mFacts.height)
                               ? SvPixelFormat::YUV_420_Planar_8u_709
                               : SvPixelFormat::YUV_420_Planar_8u_601);
    }
    mFormats.insert(mFormats.end(), std::begin(kConvertedFormats), std::end(kConvertedFormats));
    // A movie that the server opens but can neither show nor play is no success.
    return result == ImportResult::Ok && !mFacts.hasVideo && mFacts.audioChannels < 1
               ? ImportResult::OpenFailed
               : result;
}

int32_t ImportFileInstance::CountSoundStreams() const
{
    return mFacts.audioChannels > 0 ? std::max(mFacts.audioStreams, 1) : 0;
}

void ImportFileInstance::Quiet()
{
    if (mServer) {
        mServer->Stop();
    }
}

ImportResult ImportFileInstance::GetInfo(const FileAccessRecord&, FileInfoRecord& info,
                                         bool wantAudio, bool wantVideo, bool)
{
    ImportResult result = ImportResult::Ok;
    const int32_t stream = info.streamIndex;
    if (wantAudio) {
        const int32_t streams = CountSoundStreams();
        const int32_t channels = mFacts.audioChannels;
        const bool hasAudio = mFacts.audioFrames >= 1 && channels >= 1 && streams >= 1;
        info.audioAccess = AudioAccess::SeparateSequential;
        info.hasAudio = hasAudio;
        info.audioDuration = mFacts.audioFrames;
        info.audioChannels = hasAudio ? channels / streams : 0;
        info.audioSampleRate = float(mFacts.audioRate);
        info.audioSampleType = AudioSampleType::Float32;
        mAudioStream = stream;
        mSplitChannels = false;
        if (hasAudio) {
            if (info.audioChannels == 1 || info.audioChannels == 2 || info.audioChannels == 6) {
                result = stream >= streams - 1 ? ImportResult::NoMoreStreams
                         : streams >= 2        ? ImportResult::MoreStreams
                                               : ImportResult::Ok;
            } else {
                // No usual layout: each channel is a stream of its own.
                info.audioChannels = 1;
                mSplitChannels = true;
                result = stream < channels - 1    ? ImportResult::MoreStreams
                         : stream == channels - 1 ? ImportResult::NoMoreStreams
                                                  : ImportResult::Ok;
                info.hasAudio = stream < channels;
            }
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
    if (mFacts.width <= 0 || mFacts.height <= 0) {
        // Sound alone: its answer on further streams stands.
        info.hasVideo = 0;
        return result;
    }
    const bool isStill = mFacts.rateDenominator == 0;
    info.hasVideo = 1;
    info.width = mFacts.width;
    info.height = mFacts.height;
    info.depth = int16_t(mFacts.depth);
    info.codec = mFacts.codecTag;
    info.fieldOrder = ToFieldOrder(mFacts);
    info.alpha = mFacts.depth > 24 && mFacts.depth != 48 ? AlphaCode::Straight : AlphaCode::Opaque;
    info.timeScale = mFacts.rateNumerator;
    info.sampleDuration = mFacts.rateDenominator;
    info.videoDuration = mFacts.frameCount * mFacts.rateDenominator;
    info.isStill = isStill;
    // Square, as the decoder takes them, where the movie does not say.
    const bool aspectKnown = mFacts.pixelAspectNumerator > 0 && mFacts.pixelAspectDenominator > 0;
    info.pixelAspectNumerator = aspectKnown ? uint32_t(mFacts.pixelAspectNumerator) : 1;
    info.pixelAspectDenominator = aspectKnown ? uint32_t(mFacts.pixelAspectDenominator) : 1;
    info.supportsSourceVideo = 1;
    info.supportsAsyncReads = 1;
    info.hasDataRate = !isStill;
    return result;
}

ImportResult ImportFileInstance::ImportClientAudio(const AudioRecord& request)
{
    const int32_t channels = mFacts.audioChannels;
    const int32_t streams = CountSoundStreams();
    // Without channels there is nothing to divide the cache by, and nothing to deliver.
    if (!mServer || channels < 1 || streams < 1 || !request.buffers) {
        return ImportResult::AudioIncomplete;
    }
    const int32_t perStream = mSplitChannels ? 1 : channels / streams;
    const int32_t firstChannel = mSplitChannels ? mAudioStream : mAudioStream * perStream;
    if (firstChannel < 0 || firstChannel + perStream > channels) {
        return ImportResult::AudioIncomplete;
    }
    int64_t remaining = request.sampleCount;
    int64_t done = 0;
    while (remaining > 0) {
        const int64_t framesInCache = int64_t(mAudioCache.size()) / channels;
        const int64_t available = mAudioCacheStart + framesInCache - mAudioReadPosition;
        if (available <= 0) {
            mAudioCache.clear();
            mAudioCacheStart = mAudioReadPosition;
            int32_t delivered = 0;
            if (mServer->ReadSound(kSoundBlock, mAudioCache, delivered) !=
                    LobrinProtocol::Status::Ok ||
                mAudioCache.empty() || delivered != channels) {
                mAudioCache.clear();
                break;
            }
            continue;
        }
        const int64_t n = std::min(remaining, available);
        const int64_t from = mAudioReadPosition - mAudioCacheStart;
        for (int32_t k = 0; k < perStream; ++k) {
            const float* channel =
                mAudioCache.data() + size_t(firstChannel + k) * size_t(framesInCache);
            std::copy_n(channel + from, n, request.buffers[k] + done);
        }
        remaining -= n;
        done += n;
        mAudioReadPosition += n;
    }
    return remaining == 0 ? ImportResult::Ok : ImportResult::AudioIncomplete;
}

ImportResult ImportFileInstance::ResetClientAudio()
{
    if (mServer) {
        mServer->RewindSound();
    }
    mAudioCache.clear();
    mAudioCacheStart = 0;
    mAudioReadPosition = 0;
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
    std::vector<uint8_t> sample;
    if (!mServer || !IsDVCodec(mFacts.codecTag) ||
        mServer->ReadFirstSample(sample) != LobrinProtocol::Status::Ok) {
        return ImportResult::Unsupported;
    }
    const CDVFrame frame(sample.data(), uint32_t(sample.size()));
    const std::optional<DVDate> date = frame.GetRecordingDate();
    const std::optional<DVTime> time = frame.GetRecordingTime();
    if (!date || !time) {
        return ImportResult::Unsupported;
    }
    record = {date->day,   date->month,   date->year,
              time->hours, time->minutes, double(time->seconds)};
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetTimeInfo(TimeInfoRecord& record) const
{
    if (mFacts.timecode[0] == '\0') {
        return ImportResult::NoTimecode;
    }
    // The server names no tape of its own, so the movie's timecode stands for both.
    for (const std::span<char> field :
         {std::span<char>(record.sourceTimecode), std::span<char>(record.trackTimecode)}) {
        CopyRecordText(mFacts.timecode, field);
    }
    for (const std::span<char> field :
         {std::span<char>(record.reelName), std::span<char>(record.trackReelName)}) {
        CopyRecordText(mFacts.reelName, field);
    }
    CopyRecordText(mFacts.comment, record.comment);
    record.sourceTimeScale = record.trackTimeScale = mFacts.rateNumerator;
    record.sourceFrameDuration = record.trackFrameDuration = mFacts.rateDenominator;
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetPreferredFrameSize(FrameSizeRecord& record) const
{
    const zelmediatypes::PixelFormat format = TV::SDKToBEPixelFormat(record.pixelFormat);
    const int32_t width = mFacts.width;
    const int32_t height = mFacts.height;
    if (record.sizeIndex == 0) {
        record.width = width;
        record.height = height;
        return CodecCanDoDraftSize(mFacts.codecTag, format, width, height, 0)
                   ? ImportResult::MoreFrameSizes
                   : ImportResult::Ok;
    }
    if (record.sizeIndex > 0 &&
        CodecCanDoDraftSize(mFacts.codecTag, format, width, height, record.sizeIndex)) {
        record.width = width / 2;
        record.height = height / 2;
    }
    return ImportResult::Ok;
}

int32_t ImportFileInstance::FrameAtTime(SvTime time) const
{
    SvTime ticksPerFrame = 0;
    if (mFacts.rateDenominator <= 0 || !mLegacySuite ||
        mLegacySuite->GetTicksPerFrame(uint32_t(mFacts.rateNumerator),
                                       uint32_t(mFacts.rateDenominator), &ticksPerFrame) != 0 ||
        ticksPerFrame <= 0) {
        return 0;
    }
    return int32_t(time / ticksPerFrame);
}

FrameFormat ImportFileInstance::ChooseFormat(const SourceVideoRecord& request) const
{
    FrameFormat format = request.formatCount > 0 ? request.formats[0] : FrameFormat{};
    if (format.width == 0 || format.height == 0) {
        format.width = mFacts.width;
        format.height = mFacts.height;
    }
    if (format.pixelFormat == SvPixelFormat::Any && !mFormats.empty()) {
        format.pixelFormat = mFormats.front();
    }
    return format;
}

ImportResult ImportFileInstance::ReadFrame(int32_t frame, const FrameFormat& format, SvPix& pix)
{
    if (!mServer) {
        return ImportResult::OtherError;
    }
    HostFrame picture = HostFrame::CreatePicture(format, {1, 1});
    if (!picture) {
        return ImportResult::OutOfMemory;
    }
    const std::span<uint8_t> bytes = picture.GetBytes();
    const Pixwell::Picture destination =
        QB::PictureInFrame(bytes.data(), picture.GetRowBytes(),
                           TV::SDKToBEPixelFormat(format.pixelFormat), format.width, format.height);
    if (destination.format == kPWFormat_Unknown) {
        return ImportResult::BadFile;
    }
    const ImportResult result = ToImportResult(mServer->ReadFrameInto(frame, destination));
    if (result == ImportResult::Ok) {
        pix = picture.Release();
    }
    return result;
}

ImportResult ImportFileInstance::GetSourceVideo(const SourceVideoRecord& request)
{
    if (!request.outFrame) {
        return ImportResult::OtherError;
    }
    return ReadFrame(FrameAtTime(request.frameTime), ChooseFormat(request), *request.outFrame);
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
    {
        std::lock_guard lock(mRequestsLock);
        if (++mRequests[key] > 1) {
            return ImportResult::Ok;
        }
        if (!mReads) {
            mReads =
                vodurav::threads::CreateSubExecutor(vodurav::threads::CreateIOBoundExecutor(), 1);
        }
    }
    // The task keeps this object alive until it has run.
    mReads->Post([self = shared_from_this(), key, format] {
        {
            std::lock_guard lock(self->mRequestsLock);
            if (!self->mRequests.contains(key)) {
                return;
            }
        }
        SvPix pix = nullptr;
        const ImportResult result = self->ReadFrame(key.first, format, pix);
        self->OnFrameFinished(key, HostFrame(pix), result);
    });
    return ImportResult::Ok;
}

void ImportFileInstance::OnFrameFinished(const RequestKey& key, HostFrame frame,
                                         ImportResult status)
{
    {
        // Cancelled or flushed while it was read: the host wants it no longer.
        std::lock_guard lock(mRequestsLock);
        if (!mRequests.contains(key)) {
            return;
        }
    }
    // A frame that cannot be read never arrives; the host then asks for it synchronously.
    if (status == ImportResult::Ok && frame) {
        if (const auto* cache = GetHostSuite<SvPixCacheSuite>()) {
            cache->AddFrame(mDecoderPoolId, kCacheStreamId, frame.Get(), key.first, nullptr, 0);
        }
    }
    std::lock_guard lock(mRequestsLock);
    mRequests.erase(key);
}

ImportResult ImportFileInstance::CancelFrameRequest(const SourceVideoRecord& request)
{
    const RequestKey key{FrameAtTime(request.frameTime),
                         FrameRequestIdentifier(ChooseFormat(request))};
    std::lock_guard lock(mRequestsLock);
    if (const auto found = mRequests.find(key); found != mRequests.end() && --found->second < 1) {
        mRequests.erase(found);
    }
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::FlushRequests()
{
    std::lock_guard lock(mRequestsLock);
    mRequests.clear();
    return ImportResult::Ok;
}

ImportResult ImportFileInstance::GetFinishedFrame(const SourceVideoRecord& request) const
{
    if (mDecoderPoolId == kNoFrameCache) {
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
                const bool fullSize =
                    wanted.width == mFacts.width && wanted.height == mFacts.height;
                const bool anySize = wanted.width == 0 && wanted.height == 0;
                return (offered && fullSize) ||
                       ((offered || wanted.pixelFormat == SvPixelFormat::Any) && anySize);
            });
    const auto* cache = GetHostSuite<SvPixCacheSuite>();
    if (!matches || !cache) {
        return ImportResult::Unsupported;
    }
    const SuiteResult found =
        cache->GetFrame(mDecoderPoolId, kCacheStreamId, FrameAtTime(request.frameTime),
                        request.formatCount, request.formats, request.outFrame, nullptr, 0);
    return found < 0 ? ImportResult::Unsupported : ImportResult::Ok;
}
