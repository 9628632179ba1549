/*
 * Imports one movie through a ServerConnection. ImportFile opens it and hands out the Importer
 * only on success; Open turns the server's facts into the video, audio and time descriptions that
 * the getters return. GetFrame reads at once, while RequestFrame queues the request and posts a
 * task that takes it off the queue, tells the server which wanted frames follow, and calls the
 * completion. Reopen keeps the descriptions from before, and ChooseAudioStream replaces only that
 * of the sound.
 */
#include "platform/client/LobrinImporter.h"

#include "platform/client/ServerConnection.h"
#include "platform/core/Executors.h"
#include "platform/core/Text.h"
#include "platform/foundation/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace LobrinClient {
namespace {

using LobrinProtocol::Status;

/// Sample frames that the server reads at a time.
constexpr uint32_t kSoundBlock = 8192;

/// The host's frame is often fresh memory. Its pages are faulted in by the thread that asks for the
/// picture, which runs ahead, rather than by the one that packs it while the server's lock is held.
/// Nothing in it changes; where the kernel cannot do this the pages are faulted in by the packing.
void FaultInPages(const Pixwell::Picture& picture)
{
    uint8_t* planes[3] = {};
    ptrdiff_t strides[3] = {};
    const uint8_t* first = nullptr;
    const uint8_t* end = nullptr;
    if (PW_GetPlanarBuffers(picture.firstRow, picture.format, picture.width, picture.height, planes,
                            strides)) {
        // Covers all three planes as one range, from the start of the first to the end of the
        // last, whose rows are half as many, rounded up: 5 rows of picture have 3 there.
        first = planes[0];
        end = planes[2] + strides[2] * ((ptrdiff_t{picture.height} + 1) / 2);
    } else if (picture.firstRow && picture.height > 0) {
        // The offset of the last row, negative when rows run upwards in memory. With 3 rows of -16
        // bytes it is -32, so the range runs from 32 bytes before the first row to 16 after its
        // start: 48 bytes, the whole picture.
        const ptrdiff_t last = ptrdiff_t{picture.height - 1} * picture.rowBytes;
        first = picture.firstRow + std::min<ptrdiff_t>(last, 0);
        end = picture.firstRow + std::max<ptrdiff_t>(last, 0) + std::abs(picture.rowBytes);
    } else {
        return;
    }
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // madvise demands a start on a page boundary. With pages of 4096 bytes, 0x12345 becomes
    // 0x12000; the bytes before the picture keep their values.
    const uintptr_t start = uintptr_t(first) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), uintptr_t(end) - start, MADV_POPULATE_WRITE);
}

// Integers of 16 bits and more keep their byte order in the result; floats of either order share
// one type.
AudioSampleType ToSampleType(int32_t codec)
{
    switch (AVCodecID(codec)) {
    case AV_CODEC_ID_PCM_U8:
        return AudioSampleType::UInt8;
    case AV_CODEC_ID_PCM_S8:
        return AudioSampleType::Int8;
    case AV_CODEC_ID_PCM_S16LE:
        return AudioSampleType::Int16;
    case AV_CODEC_ID_PCM_S24LE:
        return AudioSampleType::Int24;
    case AV_CODEC_ID_PCM_S32LE:
        return AudioSampleType::Int32;
    case AV_CODEC_ID_PCM_S16BE:
        return AudioSampleType::Int16BigEndian;
    case AV_CODEC_ID_PCM_S24BE:
        return AudioSampleType::Int24BigEndian;
    case AV_CODEC_ID_PCM_S32BE:
        return AudioSampleType::Int32BigEndian;
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
        return AudioSampleType::Float32;
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
        return AudioSampleType::Float64;
    default:
        break;
    }
    // Other PCM, such as DV's 12 bits, has no code of its own; the rest is compressed.
    const bool isPcm = codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
    // AV_CODEC_ID_NONE counts as Other, so a missing codec is not taken for compressed sound.
    return codec == AV_CODEC_ID_NONE || isPcm ? AudioSampleType::Other
                                              : AudioSampleType::Compressed;
}

VideoInfo DescribeVideo(const LobrinProtocol::MovieFacts& facts)
{
    VideoInfo video;
    // Without video the other facts are ignored and the description keeps its defaults.
    if (!facts.hasVideo) {
        return video;
    }
    video.duration = facts.frameCount;
    video.rateNumerator = facts.rateNumerator;
    video.rateDenominator = facts.rateDenominator;
    video.pixelAspectNumerator = facts.pixelAspectNumerator;
    video.pixelAspectDenominator = facts.pixelAspectDenominator;
    video.fieldOrder = facts.fieldOrder;
    video.firstPictureFields = facts.firstPictureFields;
    video.width = facts.width;
    video.height = facts.height;
    video.storedHeight = facts.storedHeight;
    video.depth = facts.depth;
    video.codec = facts.codecTag;
    video.refused = facts.videoRefused != 0;
    video.alphaPresent = facts.alphaPresent != 0;
    video.alphaKindFlag = facts.alphaKindFlag != 0;
    video.alphaKind = facts.alphaKind;
    video.isMovieFrame = facts.isMovieFrame != 0;
    // A layout that takes the samples as they are names one matrix for every picture.
    video.isPlanar420 = IsPlanar420(facts.pixelFormat) && facts.matricesDiffer == 0;
    video.matrix = Pixwell::ChooseYuvMatrix(facts.matrix, facts.storedHeight);
    video.fullRange = facts.fullRange != 0;
    // A negative poster time becomes 0, the start of the movie.
    video.posterTime = std::max(facts.posterTime, 0);
    return video;
}

AudioInfo DescribeAudio(const LobrinProtocol::MovieFacts& facts, int32_t stream)
{
    AudioInfo audio;
    // Set even when the channel figures below are refused, so the caller still learns how many
    // streams there are.
    audio.streams = std::max(facts.audioStreams, 0);
    audio.stream = stream;
    // A server's figures are checked before they are added: each may be as large as an int holds.
    if (facts.audioChannels > 0 && facts.audioStreamChannels > 0 && facts.audioFirstChannel >= 0 &&
        int64_t{facts.audioFirstChannel} + facts.audioStreamChannels <= facts.audioChannels) {
        // Reached only when the stream's channels lie within the movie's: first channel 2 with 2
        // channels fits into 6, first channel 5 with 2 does not. The sum is made in 64 bits, so
        // large figures cannot wrap around and pass.
        audio.channels = facts.audioChannels;
        audio.streamChannels = facts.audioStreamChannels;
        audio.firstChannel = facts.audioFirstChannel;
        audio.duration = facts.audioFrames;
        audio.rate = facts.audioRate;
        audio.sampleType = ToSampleType(facts.audioCodec);
    }
    return audio;
}

TimeInfo DescribeTime(const LobrinProtocol::MovieFacts& facts)
{
    TimeInfo time;
    // The text may fill its array without a closing NUL, so strnlen stops at the array's end. The
    // other texts are read the same way.
    time.sourceTimecode = std::string(facts.sourceTimecode,
                                      strnlen(facts.sourceTimecode, sizeof facts.sourceTimecode));
    // A rate of 30000/1001 gives a scale of 30000 units per second and frames of 1001 units.
    time.sourceTimeScale = facts.rateNumerator;
    time.sourceFrameDuration = facts.rateDenominator;
    time.reelName = std::string(facts.reelName, strnlen(facts.reelName, sizeof facts.reelName));
    time.comment = std::string(facts.comment, strnlen(facts.comment, sizeof facts.comment));
    const LobrinProtocol::TimecodeStart& track = facts.trackTimecode;
    if (track.frame >= 0 && track.timeScale > 0 && track.frameDuration > 0) {
        // Taken whole or not at all: a start with a negative frame, or without a positive scale
        // and duration, leaves the default in place.
        time.trackTimecode = track;
    }
    time.trackReelName =
        std::string(facts.trackReelName, strnlen(facts.trackReelName, sizeof facts.trackReelName));
    // The reel names and the comment have no say in this.
    time.valid = !time.sourceTimecode.empty() || time.trackTimecode.frame >= 0;
    return time;
}

// Must be owned by a shared_ptr, as ImportFile does with make_shared, because RequestFrame calls
// shared_from_this.
class Importer final : public ILobrinImporter, public std::enable_shared_from_this<Importer>
{
public:
    Status Open(const std::string& path, const LobrinProtocol::OpenOptions& options)
    {
        LobrinProtocol::MovieFacts facts;
        const Status status = mServer.Open(path, facts, options);
        // The descriptions are filled in whatever the status; ImportFile discards the object when
        // it is not Ok.
        mVideo = DescribeVideo(facts);
        mAudio = DescribeAudio(facts, options.soundStream);
        mTime = DescribeTime(facts);
        return status;
    }

    void Quiet() override { mServer.Stop(); }

    Status Reopen() override
    {
        // The file that was imported, not whatever its path names by now.
        LobrinProtocol::MovieFacts facts;
        // The new facts are dropped, so references that callers got from the getters keep the
        // values they had.
        return mServer.Reopen(facts);
    }

    const VideoInfo& GetVideoInfo() const override { return mVideo; }
    const AudioInfo& GetAudioInfo() const override { return mAudio; }

    Status ChooseAudioStream(int32_t stream) override
    {
        // The stream already described costs no request to the server.
        if (stream == mAudio.stream) {
            return Status::Ok;
        }
        LobrinProtocol::MovieFacts facts;
        const Status status = mServer.ChooseSound(stream, facts);
        mAudio = status == Status::Ok ? DescribeAudio(facts, stream) : AudioInfo{.stream = stream};
        return status;
    }
    const TimeInfo& GetTimeInfo() const override { return mTime; }

    Status GetFrame(int32_t position, const Pixwell::Picture& destination) override
    {
        return mServer.ReadFrameInto(position, destination);
    }

    void RequestFrame(int32_t position, const Pixwell::Picture& destination,
                      FrameCompletion completion, const vodurav::utility::Guid& id) override
    {
        // Done before the lock is taken, so that slow page faults do not hold up other requests or
        // cancellations.
        FaultInPages(destination);
        {
            std::lock_guard lock(mRequestsLock);
            // Must come before the task is posted: a task that does not find its request here
            // takes it for unwanted and skips the read.
            mWaiting.push_back({id, position, true});
            // Created with the first request, so an importer that is only read through GetFrame
            // has no executor.
            if (!mReads) {
                mReads = vodurav::threads::CreateSubExecutor(
                    vodurav::threads::CreateIOBoundExecutor(), 1);
            }
        }
        // The task keeps this object alive until it has run.
        mReads->Post([self = shared_from_this(), position, destination,
                      completion = std::move(completion), id] {
            LobrinProtocol::UpcomingFrames upcoming;
            // A request cancelled in time ends here, and its completion is not called.
            if (!self->TakeRequest(id, upcoming)) {
                return;
            }
            // The task holds a copy of the picture's description, not of its pixels, so the
            // destination memory must last until this read is over. The completion gets the
            // status, whether good or bad.
            completion(self->mServer.ReadFrameInto(position, destination, upcoming));
        });
    }

    void CancelRequest(const vodurav::utility::Guid& id) override
    {
        std::lock_guard lock(mRequestsLock);
        if (const auto found = FindWaiting(id); found != mWaiting.end()) {
            // Only marks the request; its task removes it later. A request that its task has
            // already taken is no longer found, so it is still read and its completion still
            // called.
            found->wanted = false;
        }
    }

    Status ReadAudio(std::vector<float>& samples) override
    {
        int32_t channels = 0;
        const Status status = mServer.ReadSound(kSoundBlock, samples, channels);
        // Samples whose channel count differs from the one in GetAudioInfo are not passed on. An
        // empty block is exempt, since it has no samples to misread.
        if (status == Status::Ok && !samples.empty() && channels != mAudio.channels) {
            samples.clear();
            return Status::BadRequest;
        }
        return status;
    }

    Status ResetAudio() override { return mServer.RewindSound(); }

    Status ReadFirstSample(std::vector<uint8_t>& sample) override
    {
        return mServer.ReadFirstSample(sample);
    }

    Status IsFirstPictureInterlaced(bool& interlaced, bool& topFieldFirst) override
    {
        // The facts from opening answer without a read; only when they leave the field order
        // unknown is the first picture read for its layout.
        if (mVideo.firstPictureFields != LobrinProtocol::FieldOrder::Unknown) {
            interlaced = mVideo.firstPictureFields != LobrinProtocol::FieldOrder::Progressive;
            topFieldFirst = mVideo.firstPictureFields == LobrinProtocol::FieldOrder::UpperFirst;
            return Status::Ok;
        }
        LobrinProtocol::PictureLayout layout;
        std::span<const uint8_t> pixels;
        const Status status = mServer.ReadFrame(0, layout, pixels);
        // When the read fails both answers are false, and a progressive picture likewise reports
        // no top field first.
        interlaced = status == Status::Ok && layout.interlaced != 0;
        topFieldFirst = interlaced && layout.topFieldFirst != 0;
        return status;
    }

private:
    struct Waiting
    {
        vodurav::utility::Guid id;
        int32_t position = 0;
        bool wanted = true;
    };

    // The caller must hold mRequestsLock, and go on holding it while it uses the iterator.
    std::list<Waiting>::iterator FindWaiting(const vodurav::utility::Guid& id)
    {
        return std::ranges::find(mWaiting, id, &Waiting::id);
    }

    /// Whether the request is still wanted; it is no longer waiting either way. The frames of
    /// the wanted requests after it are those that the server is asked for next.
    bool TakeRequest(const vodurav::utility::Guid& id, LobrinProtocol::UpcomingFrames& upcoming)
    {
        std::lock_guard lock(mRequestsLock);
        const auto found = FindWaiting(id);
        const bool wanted = found != mWaiting.end() && found->wanted;
        if (found != mWaiting.end()) {
            mWaiting.erase(found);
        }
        upcoming.count = 0;
        for (const Waiting& waiting : mWaiting) {
            // Oldest first, up to kMostUpcoming. With frames 10, 11 and 12 waiting and 11
            // cancelled, the list is 10, 12 if there is room for both.
            if (waiting.wanted && upcoming.count < LobrinProtocol::kMostUpcoming) {
                upcoming.frames[upcoming.count++] = waiting.position;
            }
        }
        return wanted;
    }

    ServerConnection mServer;
    VideoInfo mVideo;
    AudioInfo mAudio;
    TimeInfo mTime;
    // Guards mWaiting and the creation of mReads. It is not held during a read, so requesting and
    // cancelling need not wait for a picture.
    std::mutex mRequestsLock;
    /// Requests not yet read, in the order in which they were made.
    std::list<Waiting> mWaiting;
    // Set once and not replaced, which is why RequestFrame can post to it after releasing the
    // lock.
    std::shared_ptr<vodurav::threads::AsyncExecutor> mReads;
};

} // namespace

Status ImportFile(const std::u16string& path, bool legacyCodecsAndGamma, bool resolveDataReferences,
                  bool sourceGammaLevel, KVL::InterfaceRef<ILobrinImporter>& importer)
{
    // Cleared first, so every failure leaves the caller with a null importer.
    importer.Reset();
    const std::string name = vodurav::utility::UTF16to8(path);
    // The server is not even asked.
    if (!KVL::IsRegularFile(name.c_str())) {
        return Status::BadFile;
    }
    const LobrinProtocol::OpenOptions options{
        .resolveDataReferences = resolveDataReferences,
        .legacyCodecsAndGamma = legacyCodecsAndGamma,
        .sourceGammaLevel = sourceGammaLevel,
    };
    // The sound stream keeps the default of OpenOptions; another is picked later with
    // ChooseAudioStream.
    auto opened = std::make_shared<Importer>();
    const Status status = opened->Open(name, options);
    // On failure `opened` is the only owner, so the importer and its connection go when this
    // function returns.
    if (status == Status::Ok) {
        importer = opened;
    }
    return status;
}

} // namespace LobrinClient
