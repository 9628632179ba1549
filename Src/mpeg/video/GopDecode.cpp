// The computing step of a long-GOP request.
#include "Src/mpeg/video/MPEGDecodeRequest.h"

#include "Src/frontend/HostSuites.h"
#include "platform/container/tracks/MpegHeaders.h"
#include "platform/core/CodeProfiler.h"
#include "platform/foundation/Timecode.h"
#include "platform/frames/OwnedSvPix.h"
#include "platform/framework/PixelFormats.h"
#include "platform/pixels/FrameFormats.h"

using vodurav::debug::TraceSite;

namespace {

constexpr size_t kBytesSearchedForGopHeader = 4096;

TraceSite gRequestTrace(MPEGDecodeRequest::kTraceChannel, 7);
TraceSite gGopTrace(MPEGDecodeRequest::kTraceChannel, 8);

/// The four bytes that follow the start code of the frame's GOP header, or none.
std::span<uint8_t> FindGopFields(std::span<uint8_t> frame)
{
    for (QT::Bytes rest = QT::FindStartCode(frame);
         rest.size() >= QT::kStartCodeSize + sizeof(uint32_t) &&
         frame.size() - rest.size() < kBytesSearchedForGopHeader &&
         QT::StartCodeAt(rest) != QT::StartCode::Picture;
         rest = QT::FindStartCode(rest.subspan(QT::kStartCodeSize))) {
        if (QT::StartCodeAt(rest) == QT::StartCode::Gop) {
            return frame.last(rest.size()).subspan(QT::kStartCodeSize, sizeof(uint32_t));
        }
    }
    return {};
}

/// Never as drop frame. The flags that follow the timecode stay.
void RewriteGopTimecode(std::span<uint8_t> frame, int64_t frameNumber, SvTime frameDuration)
{
    constexpr uint32_t kMarkerBit = 1 << 19;
    constexpr uint32_t kFlagBits = 0x7F;
    const std::span<uint8_t> fields = FindGopFields(frame);
    SvTime time = 0;
    if (fields.empty() || __builtin_mul_overflow(frameNumber, frameDuration, &time)) {
        return;
    }
    const auto display = zelmediatypes::GetTimeDisplayForFrameRate(frameDuration, false, true);
    const auto [hours, minutes, seconds, frames] =
        KVL::Timecode(time, frameDuration, display).GetHMSF();
    const uint32_t value = __builtin_bswap32(
        uint32_t(hours << 26 | minutes << 20 | seconds << 13 | (frames & 0x3F) << 7) | kMarkerBit |
        (fields.back() & kFlagBits));
    std::memcpy(fields.data(), &value, sizeof value);
}

/// Counts a GOP's frames among those that a decode with a decoder has, while it lives.
class DecodingFrames
{
public:
    DecodingFrames(DecoderState& state, const std::vector<int64_t>& frames) : mState(state)
    {
        const std::lock_guard lock(mState.inFlightLock);
        mMarks.reserve(frames.size());
        for (const int64_t storageIndex : frames) {
            mMarks.push_back(mState.decodingFrames.insert(storageIndex));
        }
    }
    DecodingFrames(const DecodingFrames&) = delete;
    DecodingFrames& operator=(const DecodingFrames&) = delete;
    ~DecodingFrames()
    {
        const std::lock_guard lock(mState.inFlightLock);
        for (const auto mark : mMarks) {
            mState.decodingFrames.erase(mark);
        }
    }

private:
    DecoderState& mState;
    std::vector<std::multiset<int64_t>::iterator> mMarks;
};

/// Not the picture's pixel aspect, but hosts have always been given this, and go by get-info.
zelmediatypes::PixelAspectRatio HandedAspect(const FrameFormat& format)
{
    return {uint32_t(format.height), uint32_t(format.width)};
}

} // namespace

int MPEGDecodeRequest::DoCPUProcessing()
{
    static auto log = vodurav::debug::CodeProfilerManager::CreateNewProfileDataLog(
        "MPEGDecodeRequest::DecodeGOP", kProfileVolume);
    const vodurav::debug::ProfileSection section(log);

    if (!mGopBuffer) {
        return KVL::kFailure;
    }
    const int result = WantsCompressedFrame() ? CacheCompressedFrame() : DecodeGOP();
    RemoveInFlightFrames();
    return result;
}

int MPEGDecodeRequest::DecodeGOP()
{
    const auto chromaFormat = GetChromaFormat(mFormat.pixelFormat);
    if (!chromaFormat) {
        FailFramesInFlight();
        return KVL::kFailure;
    }
    const DecoderPool::Lease slot =
        mState->decoders.Take(mGopFrames, *chromaFormat, mIsSynchronous);
    const int64_t gopStart = mGopFrames.front();
    gRequestTrace.Write(" Starting decode loop for frame {}, starting GOP frame: {}", mFrame,
                        gopStart);
    // A decoder that cannot be made has found no memory for its pictures.
    if (!slot) {
        mWasShortOfMemory = true;
    }
    if (!slot || !PrepareDecoder(*slot->decoder)) {
        FailFramesInFlight();
        return mWasShortOfMemory ? KVL::kOutOfMemory : KVL::kFailure;
    }

    const DecodingFrames decoding(*mState, mGopFrames);
    for (size_t longest = mState->longestChain;
         longest < mGopFrames.size() &&
         !mState->longestChain.compare_exchange_weak(longest, mGopFrames.size());) {}
    const vodurav::utility::CountingFor counting(mState->memory);
    int result = KVL::kFailure;
    int64_t frameDelta = 0;
    std::set<int64_t> brought;
    std::vector<HeldPicture> asked;
    auto known = std::exchange(slot->lastPictures, {});
    slot->anchors = 0;
    // The anchors of another chain serve this one nothing, and would stay until it ends: with a
    // few GOPs in flight, mostly a whole GOP's anchors more.
    std::erase_if(known, [&](const auto& each) {
        return !std::ranges::binary_search(mGopFrames, each.first);
    });
    std::chrono::steady_clock::duration waited{};
    for (size_t position = 0; position < mGopFrames.size(); ++position) {
        const int64_t storageIndex = mGopFrames[position];
        WaitForRoom(storageIndex, asked, waited);
        int temporalPosition = 0;
        int pictureType = 0;
        const TV::VideoFrameRef picture =
            DecodeNextPicture(*slot->decoder, known[storageIndex], temporalPosition, pictureType);
        if (!picture) {
            continue;
        }
        if (storageIndex > gopStart && QT::PictureType{pictureType} == QT::PictureType::I) {
            // The length of the GOP before. Its last picture would tell too, but may be damaged.
            frameDelta = storageIndex - gopStart;
            gGopTrace.Write("I frame encountered at storage frame {}, maxTemporalPosition is {}, "
                            "adjusting frameDelta to {}",
                            storageIndex, frameDelta - 1, frameDelta);
        }
        // A damaged header must not file its picture under another frame's number.
        const int64_t index = gopStart + frameDelta + temporalPosition;
        if (mState->GetStorageIndex(index) != storageIndex) {
            continue;
        }
        // No picture refers to a B frame, and a chain holds one only when it is asked for.
        if (QT::PictureType{pictureType} != QT::PictureType::B) {
            slot->lastPictures[storageIndex] = picture;
            slot->anchors = slot->lastPictures.size();
        }
        const int64_t frame = index - mState->origin;
        if (mIsSynchronous && frame == mFrame) {
            mOwnPicture = picture;
        }
        brought.insert(storageIndex);
        result = KVL::kOk;
        // A picture that comes again has mostly been delivered since, by this decoder or another:
        // cached unasked, it would stay until the cache is full. Who asks for it later finds the
        // anchors in the decoder that has them.
        Caching caching;
        bool bringsUnasked = true;
        std::vector<TV::VideoFrameRef> released;
        {
            const std::lock_guard lock(mState->inFlightLock);
            LetGoOfSettled(released);
            caching = ChooseCaching(storageIndex, index);
            if (caching == Caching::Unasked) {
                mState->unaskedFrames.Add(index, mState->asks);
            }
            // Also those that it caches: a small cache may let go of one before a request that
            // comes to wait for it has seen it there.
            mHeldPictures.insert_or_assign(storageIndex, HeldPicture{frame, picture});
            bringsUnasked = BringsUnaskedAfter(position);
        }
        // Those that are asked for go in last, so that the pictures that the GOP brings along
        // unasked don't push them out of a small cache before the host collects them.
        if (caching == Caching::Asked) {
            asked.push_back({frame, picture});
        } else if (caching == Caching::Unasked) {
            CachePicture(frame, picture);
        }
        // Held back to the end of the GOP, they would keep the host waiting while every GOP in
        // flight holds all of its pictures at once.
        if (!bringsUnasked) {
            CacheAsked(std::exchange(asked, {}));
        }
        if (caching != Caching::Held) {
            gRequestTrace.Write(
                "Adding frame {} to cache.  Temporal position: {}, picture type: {}", frame,
                temporalPosition, pictureType);
        }
    }
    CacheAsked(asked);
    FailFramesInFlight(brought);
    const std::lock_guard lock(mState->inFlightLock);
    mHasDecoded = true;
    return result;
}

bool MPEGDecodeRequest::IsSettled(int64_t storageIndex) const
{
    // Its own frame, asked for again, is no new request: the queue hands the ask to this one, which
    // then has to cache it again.
    return storageIndex != mState->GetStorageIndex(mFrame + mState->origin) &&
           mState->settledFrames.contains(storageIndex) &&
           !mState->awaitedFrames.contains(storageIndex);
}

void MPEGDecodeRequest::LetGoOfSettled(std::vector<TV::VideoFrameRef>& released)
{
    for (auto held = mHeldPictures.begin(); held != mHeldPictures.end();) {
        if (IsSettled(held->first)) {
            released.push_back(std::move(held->second.picture));
            held = mHeldPictures.erase(held);
        } else {
            ++held;
        }
    }
}

bool MPEGDecodeRequest::BringsUnaskedAfter(size_t position) const
{
    const int64_t own = mFrame + mState->origin;
    return std::any_of(
        mGopFrames.begin() + ptrdiff_t(position) + 1, mGopFrames.end(), [&](int64_t storageIndex) {
            const int64_t index = mStorageFrames.at(storageIndex).index;
            return !(mIsSynchronous && index == own) && !mState->wantedFrames.contains(index) &&
                   !mState->awaitedFrames.contains(storageIndex);
        });
}

void MPEGDecodeRequest::CacheAsked(const std::vector<HeldPicture>& asked) const
{
    // While this one held them back, another decode that had them too may have ended and cached
    // them for a host that looked for them, and the host collected them: cached again, they would
    // stay until the cache is full. One that is asked for again is awaited, or decoded anew.
    std::vector<const HeldPicture*> cached;
    {
        const std::lock_guard lock(mState->inFlightLock);
        for (const HeldPicture& each : asked) {
            if (!IsSettled(mState->GetStorageIndex(each.frame + mState->origin))) {
                cached.push_back(&each);
            }
        }
    }
    for (const HeldPicture* each : cached) {
        CachePicture(each->frame, each->picture);
    }
}

SvPix MPEGDecodeRequest::TakeOwnPicture()
{
    return mOwnPicture ? QB::NewSvPixFromVideoFrame(std::exchange(mOwnPicture, {})) : nullptr;
}

void MPEGDecodeRequest::CachePicture(int64_t frame, const TV::VideoFrameRef& picture) const
{
    const QB::OwnedSvPix pix(QB::NewSvPixFromVideoFrame(picture));
    if (!pix.Get() || GetHostSuite<SvPixCacheSuite>()->AddFrame(mState->decoderPoolId, 0, pix.Get(),
                                                                int32_t(frame), nullptr,
                                                                0) == kSuiteOutOfMemory) {
        mWasShortOfMemory = true;
    }
}

void MPEGDecodeRequest::FailFramesInFlight(const std::set<int64_t>& brought) const
{
    // A synchronous caller learns of the failure from its answer.
    if (mIsSynchronous) {
        return;
    }
    // The frame asked for, also when it lies beyond the table.
    std::set<int64_t> failed;
    if (!brought.contains(mState->GetStorageIndex(mFrame + mState->origin))) {
        failed.insert(mFrame);
    }
    {
        // A cancel on another thread may empty the list meanwhile.
        const std::lock_guard lock(mState->inFlightLock);
        for (const int64_t storageIndex : mInFlightFrames) {
            if (!brought.contains(storageIndex)) {
                const int64_t index = mStorageFrames.at(storageIndex).index;
                // Its own request, when it comes, tries again.
                mState->adoptedFrames.erase(index);
                failed.insert(index - mState->origin);
            }
        }
    }
    MarkFailed(failed);
}

void MPEGDecodeRequest::MarkFailed(const std::set<int64_t>& frames) const
{
    for (const int64_t frame : frames) {
        // Another request may have brought it, and a picture must not give way to a failure.
        if (IsCached(frame)) {
            continue;
        }
        const HostFrame picture = HostFrame::CreateFailed(mFormat, HandedAspect(mFormat));
        if (picture && frame >= 0 && frame <= INT32_MAX) {
            GetHostSuite<SvPixCacheSuite>()->AddFrame(mState->decoderPoolId, 0, picture.Get(),
                                                      int32_t(frame), nullptr, 0);
        }
    }
}

/// False too when the stream's pictures would not exactly fill the rows that are asked for.
bool MPEGDecodeRequest::PrepareDecoder(MPEG2Decoder& decoder) const
{
    const auto chromaFormat = GetChromaFormat(mFormat.pixelFormat);
    if (!chromaFormat) {
        return false;
    }
    decoder.SetChromaFormat(*chromaFormat);
    decoder.FlushCache();
    decoder.SetCompressedBuffer(mGopBuffer.GetBytes().data());
    decoder.SetInfo(mGopSize);
    return decoder.FindSequenceHeader() && decoder.ProcessSequenceHeader() &&
           mFormat.width == decoder.GetWidth() && mFormat.height > 0 &&
           mFormat.height <= decoder.GetDisplayHeight();
}

TV::VideoFrameRef MPEGDecodeRequest::DecodeNextPicture(MPEG2Decoder& decoder,
                                                       const TV::VideoFrameRef& known,
                                                       int& temporalPosition,
                                                       int& pictureType) const
{
    const auto [width, height, hostFormat] = mFormat;
    const zelmediatypes::PixelFormat format = TV::SDKToBEPixelFormat(hostFormat);
    if (known && known->GetPixelFormat() == format && known->GetBounds().Height() == height) {
        decoder.ClearDestinationBuffer();
        if (!decoder.GetNextPicture(temporalPosition, pictureType)) {
            if (decoder.WasShortOfMemory()) {
                mWasShortOfMemory = true;
            }
            return nullptr;
        }
        return known;
    }

    TV::VideoFrameRef whole;
    if (const KVL::Status made =
            QB::CreateVideoFrame(format, width, decoder.GetHeight(), HandedAspect(mFormat), whole);
        KVL::Failed(made)) {
        if (made == KVL::kOutOfMemory) {
            mWasShortOfMemory = true;
        }
        return {};
    }

    // The planes lie where the cropped frame will look for them.
    uint8_t* planes[3] = {QB::GetFrameBytes(whole).data()};
    ptrdiff_t strides[3] = {whole.Query<TV::IPixelLayout>()->GetLineStride()};
    if (GetChromaFormat(hostFormat) == ChromaFormat::Planar420) {
        PW_GetPlanarBuffers(planes[0], QB::BEPixelFormatToPWPixelFormat(format), width, height,
                            planes, strides);
    }
    decoder.SetDestinationBuffer(planes, strides);

    TV::VideoFrameRef cropped;
    if (!decoder.GetNextPicture(temporalPosition, pictureType)) {
        if (decoder.WasShortOfMemory()) {
            mWasShortOfMemory = true;
        }
        return {};
    }
    if (const KVL::Status made = QB::CreateVideoSubFrame(whole, {0, 0, width, height}, cropped);
        KVL::Failed(made)) {
        if (made == KVL::kOutOfMemory) {
            mWasShortOfMemory = true;
        }
        return {};
    }
    return cropped;
}

int MPEGDecodeRequest::CacheCompressedFrame()
{
    const HostFrame frame = HostFrame::CreatePassThrough({1, 1, mFormat.pixelFormat}, {}, {},
                                                         mGopBuffer.GetBytes().first(mGopSize));
    if (!frame) {
        return KVL::kOutOfMemory;
    }
    RewriteGopTimecode(frame.GetBytes(), mFrame, mFrameDuration);
    // A synchronous caller looks for decoded frames in the cache, never for this.
    if (mIsSynchronous) {
        mOwnPicture = QB::GetVideoFrameFromSvPix(frame.Get());
    }
    const std::string key = mIdentifier.AsUTF8String();
    if (GetHostSuite<SvPixCacheSuite>()->AddNamedFrame(key.c_str(), frame.Get()) < 0) {
        return KVL::kFailure;
    }
    gRequestTrace.Write("CacheCompressedFrame() called for frame {}, identifier: {}", mFrame, key);
    return KVL::kOk;
}
