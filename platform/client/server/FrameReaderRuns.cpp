// Decoding the pictures that the client asks for: runs of packets from a key frame, each on a
// decoder of its own, kept on where the next picture asked for lies ahead and started afresh
// where starting costs less.
#include "platform/client/server/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

/// The number of pictures that decoding on costs as much as starting a decoder afresh.
constexpr int32_t kStartCost = 8;
/// The most packets that a run gives past its end to bring out the pictures that the decoder
/// holds: more than any decoder's reordering and frame threads hold back, so that a decoder
/// that gives nothing does not read the rest of the stream.
constexpr int32_t kMostBroughtOut = 64;
/// HEVC pictures one or two coding tree blocks across, in several slices (as x265 writes them with
/// `slices`), come out of the decoder's frame threads with other pixels from one decoding to the
/// next. Two of the largest blocks, 64 pixels each, are as wide as such a picture may be; pictures
/// so narrow decode fast on one thread, whatever their slices.
constexpr int kWidestOnOneThreadHevc = 2 * 64;

/// Of such pictures the decoder also reads, even on one thread, samples of its reference pictures
/// that no picture wrote: whatever a reused buffer held last shows through, and the picture
/// differs with the order in which the frames are read. The buffers come cleared, so that every
/// read gives the same picture.
int GetClearedBuffer(AVCodecContext* decoder, AVFrame* picture, int flags)
{
    const int got = avcodec_default_get_buffer2(decoder, picture, flags);
    if (got >= 0) {
        for (AVBufferRef* buffer : picture->buf) {
            if (buffer) {
                std::memset(buffer->data, 0, buffer->size);
            }
        }
    }
    return got;
}

} // namespace

const AVFrame* FrameReader::DecodePlace(int32_t place, bool mayStart)
{
    mBackwards = mLastTarget >= 0 && place < mLastTarget;
    mLastTarget = place;
    mKept.SetBackwards(mBackwards);
    mKept.SetScattered(mScattered);
    mKept.NoteAsked(place);
    if (place == mPicturePlace && mPictureGood) {
        return mFrame;
    }
    if (const AVFrame* kept = mKept.Find(place)) {
        return kept;
    }
    int32_t start = ChooseStart(mOrder.FindStart(place));
    if (start < 0) {
        return nullptr;
    }
    // Decoding on is cheaper than a new run when the run has passed the start already, or
    // nearly reached it.
    const bool readsOn =
        !mRunEnded &&
        (mPicks ? IsPickAhead(place)
                : mNextPlace <= place &&
                      (start <= mLastRead || mOrder.GetPlace(start) <= mNextPlace + kStartCost));
    if (!readsOn && !mayStart) {
        return nullptr;
    }
    if (!readsOn) {
        HarvestWanted();
    }
    Outcome outcome = Outcome::Missing;
    bool damageSeen = false;
    if (readsOn) {
        outcome = DecodeUntil(place);
        if (outcome == Outcome::Delivered) {
            return mFrame;
        }
        damageSeen = outcome == Outcome::Damaged;
        EndRun();
    }
    // A further try starts at the start before: the picture may lean on pictures that its own
    // start leaves out, or the decoder may give nothing for it there. When the decoder's times
    // still contradict counting, the last try starts at the first packet; where they contradict
    // it even there, the picture is not given.
    for (int attempt = 0; start >= 0 && attempt < 3; ++attempt) {
        // Where each picture is a key frame of its own, the pictures that the client asks for
        // next are decoded beside this one, each on a thread of the decoder; not where the
        // decoder's own order decides, which only linear play from a known start shows.
        const bool picks =
            attempt == 0 && mOrder.IsAllStarts() && mWantedKnown && !InDecoderOrder();
        const std::optional<Outcome> tried = TryStart(start, place, damageSeen, picks);
        if (!tried) {
            return nullptr;
        }
        if (*tried == Outcome::Delivered) {
            return mFrame;
        }
        EndRun();
        if (attempt == 0) {
            // In the decoder's order the run may have come to know a later start.
            const int32_t known = ChooseStart(mOrder.FindStart(place));
            start = known > start ? known : ChooseStart(mOrder.FindEarlierStart(start));
        } else {
            start = *tried == Outcome::InDoubt && start > 0 ? 0 : -1;
        }
    }
    return nullptr;
}

bool FrameReader::KeepsPassed() const
{
    // Where the client announces its frames, only those are kept while play goes forwards: in
    // sorted play with gaps the others would fill the budget for nothing. Backwards, the next
    // picks lie among those passed, and the client announces few of them: the frames decoded
    // ahead reach past the last that it announced. Where it announces none, as one frame at a
    // time or for the request that goes out before the others wait behind it, the pictures
    // nearest to the one asked for are kept. Where the picks go back and forth, any picture passed
    // may be asked for later, and those passed are kept while the budget has room for them beside
    // the announced ones; where it has none, as for a shuffle of 1080p, the run passes over those
    // that it may (IsPassedOver), which decodes a long group in about half the time.
    if (!mWantedKnown || mWantedPlaces.empty()) {
        return true;
    }
    if (mScattered) {
        return mKept.HasRoomFor(2 * mWantedPlaces.size());
    }
    return mBackwards;
}

int32_t FrameReader::ChooseRunEnd(int32_t start, int32_t place) const
{
    // What a run gives the decoder past the last picture that it is to bring is decoded for
    // nothing: on frame threads as many packets as the decoder has threads, all decoded before
    // it is flushed. A run that the next pick leaves stops after the last announced frame that
    // it reaches; one that may read on to the next pick goes on, as does one that knows nothing
    // of the picks to come but that they lie ahead. In the decoder's own order only linear play
    // places the pictures, and the run goes on.
    if (InDecoderOrder()) {
        return -1;
    }
    const auto reaches = [&](int32_t wanted) {
        const int32_t from = ChooseStart(mOrder.FindStart(wanted));
        return wanted > place && from >= start &&
               (from == start || mOrder.GetPlace(from) <= place + kStartCost);
    };
    bool isLeft = mBackwards && !mWantedKnown;
    if (mWantedKnown) {
        // The picks before this one in the list were decoded ahead already; those kept take no
        // run.
        const auto own = std::ranges::find(mWantedPlaces, place);
        for (auto next = own == mWantedPlaces.end() ? mWantedPlaces.begin() : std::next(own);
             next != mWantedPlaces.end(); ++next) {
            if (*next != place && !mKept.Find(*next)) {
                isLeft = !reaches(*next);
                break;
            }
        }
    }
    if (!isLeft) {
        return -1;
    }
    int32_t furthest = place;
    for (const int32_t wanted : mWantedPlaces) {
        if (reaches(wanted)) {
            furthest = std::max(furthest, wanted);
        }
    }
    const int32_t last = LastPacketThrough(start, furthest);
    return last + 1 < int32_t(mPackets.size()) ? last + 1 : -1;
}

int32_t FrameReader::FirstPlaceOf(int32_t start) const
{
    int32_t first = mOrder.GetPlace(start);
    // Nothing is decoded before the first start: pictures shown just before it, within a tie of
    // its time, as a B frame whose samples before it last nothing lies a unit before the key
    // frame, are its run's, and the decoder's order places them (FollowDecoder).
    if (mTieUnits > 0 && !mTimesInDecodeOrder && !mTimesShared && start == mOrder.FindStart(0)) {
        const int64_t time = mPackets[size_t(start)].pts;
        while (first > 0 && mPackets[size_t(mOrder.GetPacket(first - 1))].pts >= time - mTieUnits) {
            --first;
        }
    }
    return first;
}

int32_t FrameReader::LastPacketThrough(int32_t start, int32_t place) const
{
    // Pictures that share a shown time, or nearly (mTieUnits), come out in the decoder's order,
    // which may put one packet's picture at another's place: a run that gave some of them and
    // ended would bring out those that the decoder holds in the places of those not given. The
    // run gives each such group whole where it gives any of it, until no group is left cut.
    const auto count = int32_t(mPackets.size());
    const auto timeAt = [&](int32_t at) { return mPackets[size_t(mOrder.GetPacket(at))].pts; };
    const int64_t tie = std::max<int64_t>(mTieUnits, 0);
    const auto isTied = [&](int32_t at) {
        const int64_t before = timeAt(at - 1);
        const int64_t time = timeAt(at);
        return before != AV_NOPTS_VALUE && time != AV_NOPTS_VALUE && time >= before &&
               time - before <= tie;
    };
    const int32_t first = FirstPlaceOf(start);
    int32_t last = start;
    for (int32_t at = first; at <= place; ++at) {
        last = std::max(last, mOrder.GetPacket(at));
    }
    for (bool grew = true; grew;) {
        grew = false;
        int32_t untouched = 0;
        for (int32_t from = first; from < count && untouched <= kMostBroughtOut;) {
            int32_t end = from + 1;
            while (end < count && isTied(end)) {
                ++end;
            }
            const auto isGiven = [&](int32_t at) { return mOrder.GetPacket(at) <= last; };
            int32_t given = 0;
            for (int32_t at = from; at < end; ++at) {
                given += isGiven(at) ? 1 : 0;
            }
            untouched = given == 0 ? untouched + (end - from) : 0;
            if (given > 0 && given < end - from) {
                for (int32_t at = from; at < end; ++at) {
                    last = std::max(last, mOrder.GetPacket(at));
                }
                grew = true;
            }
            from = end;
        }
    }
    return last;
}

void FrameReader::HarvestWanted()
{
    // Before the run is left for another: the announced frames that it reaches by reading on
    // would cost a run of their own later, from their start.
    if (mRunEnded || mPicks || !mWantedKnown) {
        return;
    }
    int32_t furthest = -1;
    for (const int32_t place : mWantedPlaces) {
        const int32_t start = mOrder.FindStart(place);
        if (place >= mNextPlace && place > furthest && start >= 0 && !mKept.Find(place) &&
            (start <= mLastRead || mOrder.GetPlace(start) <= mNextPlace + kStartCost)) {
            furthest = place;
        }
    }
    if (furthest >= 0 && DecodeUntil(furthest) == Outcome::Delivered) {
        mKept.Keep(furthest, *mFrame, furthest);
    }
}

bool FrameReader::OpenRunDecoder(const StoredPacket& first, RunKind kind)
{
    avcodec_free_context(&mDecoder);
    mDecoderSpoilt = false;
    const AVCodecParameters& parameters = *mInput->streams[mStream]->codecpar;
    mDecoder = avcodec_alloc_context3(mCodec);
    if (!mDecoder || avcodec_parameters_to_context(mDecoder, &parameters) < 0) {
        avcodec_free_context(&mDecoder);
        return false;
    }
    // The description of the packets that the run begins with, whatever the stream's first.
    const std::vector<uint8_t>& extradata = mDescriptions[size_t(first.description)];
    av_freep(&mDecoder->extradata);
    mDecoder->extradata_size = 0;
    if (!extradata.empty()) {
        mDecoder->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!mDecoder->extradata) {
            avcodec_free_context(&mDecoder);
            return false;
        }
        std::ranges::copy(extradata, mDecoder->extradata);
        mDecoder->extradata_size = int(extradata.size());
    }
    mDecoder->has_b_frames = mReorderDepth;
    if (!mSampleMatrices.empty()) {
        // The pictures then name a matrix only where their stream does, not where the demuxer
        // read one 'colr' atom of several.
        mDecoder->colorspace = AVCOL_SPC_UNSPECIFIED;
    }
    // As many threads as there are processors: the server decodes one picture at a time.
    const bool mayThread = !(mCodec->id == AV_CODEC_ID_HEVC && parameters.width > 0 &&
                             parameters.width <= kWidestOnOneThreadHevc);
    // MPEG-4 video whose B pictures lean on pictures of field motion comes out of the frame
    // threads with other blocks in those B pictures for each count of threads, none of them the
    // stream decoded in order. Field motion lies only in interlaced layers: a stream takes frame
    // threads only where each layer it can meet is known progressive, else one.
    const bool inOrderOnly = mCodec->id == AV_CODEC_ID_MPEG4 && !mMpeg4Progressive;
    mDecoder->thread_count = kind.oneThread || !mayThread || inOrderOnly ? 1 : 0;
    if (!mayThread) {
        mDecoder->get_buffer2 = GetClearedBuffer;
    }
    // An HEVC stream may carry each picture's MD5: a picture that differs from its own, as a
    // damaged slice that reads as valid leaves it, is then told of as an error (DecoderTrouble).
    // Without sums nothing is checked, and nothing costs more. Not for pictures in several slices:
    // the decoder makes undamaged ones unlike their sums, on one thread too, where they are as
    // narrow as those above or in blocks of 16 (x265 `ctu=16:slices=4`), and they would fail.
    if (mCodec->id == AV_CODEC_ID_HEVC && mayThread && !mPicturesInSlices) {
        mDecoder->err_recognition |= AV_EF_CRCCHECK;
    }
    mDecoder->opaque = &mTrouble;
    mDecoderOneThread = kind.oneThread;
    mGivenDescription = first.description;
    if (avcodec_open2(mDecoder, mCodec, nullptr) < 0) {
        avcodec_free_context(&mDecoder);
        return false;
    }
    return true;
}

bool FrameReader::StartRun(int32_t start, RunKind kind)
{
    EndRun();
    const StoredPacket& first = mPackets[size_t(start)];
    // The decoder is flushed and goes on, wherever the start lies: a new one started its threads
    // and pools again, a shuffle through one GOP made hundreds of threads, and the pictures kept
    // from the last one held its pools' memory beside the new one's. One that was told of damage,
    // or that decodes another sample description than the start's, is made afresh: not every
    // decoder takes a new description with a packet.
    const bool reuses = mDecoder && !mDecoderSpoilt && mDecoderOneThread == kind.oneThread &&
                        mGivenDescription == first.description;
    if (reuses) {
        avcodec_flush_buffers(mDecoder);
    } else if (!OpenRunDecoder(first, kind)) {
        return false;
    }
    // Before the decoder's threads read it.
    mTrouble.Begin(mCleanStart == start ? mCleanThrough : -1, &mDisposable);
    mDecoder->reordered_opaque = -1;
    mRunStart = start;
    mPicks = kind.picks;
    mFeed.assign(1, start);
    mFed = 0;
    mOut = 0;
    mOneThread = kind.oneThread;
    mStopBefore = kind.stopBefore;
    mGivenAtFirstOut = -1;
    mNotOut.clear();
    mFirstRefused = -1;
    mFirstFlagged = -1;
    mMarkedDisposable.clear();
    mPassedOver.clear();
    mRunTarget = -1;
    mNextPlace = FirstPlaceOf(start);
    mRunFirstPlace = mNextPlace;
    mNextHiddenPlace = mNextPlace;
    mGivenPalette = -1;
    mRunEnded = false;

    // The demuxer is put at the start or before it; where it cannot say where it is, it reads
    // again from the beginning.
    for (const bool seeks : {true, false}) {
        if (seeks) {
            mNextRead = -1;
            if (av_seek_frame(mInput.get(), mStream, first.dts,
                              AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
                continue;
            }
        } else {
            mInput = OpenLocalInput(mPath, mFollowReferences);
            if (!mInput) {
                return false;
            }
            mNextRead = 0;
        }
        int32_t index = -1;
        if (ReadPacket(*mPacket, index) && index <= start) {
            mHasPeeked = true;
            mPeekedIndex = index;
            return true;
        }
        av_packet_unref(mPacket);
    }
    EndRun();
    return false;
}

void FrameReader::EndRun()
{
    // The decoder stays for the next run; one that refused a packet, marked a picture or told of
    // trouble does not.
    mDecoderSpoilt = mDecoderSpoilt || mRefused || mFirstFlagged >= 0 ||
                     !mMarkedDisposable.empty() || mTrouble.HasAny();
    if (mPacket) {
        av_packet_unref(mPacket);
    }
    mHasPeeked = false;
    mRunEnded = true;
    mPicks = false;
    mFeed.clear();
    mFed = 0;
    mOut = 0;
    mDraining = false;
    mRefused = false;
    mFirstRefused = -1;
    mMarkedDisposable.clear();
    mRefusedPackets.clear();
    mAwaited.clear();
    mNotOut.clear();
    mLastGiven = -1;
    mRunStart = -1;
    mLastRead = -1;
    mPicturePlace = -1;
    mPictureGood = false;
}

bool FrameReader::ReadPacket(AVPacket& packet, int32_t& index)
{
    int read = 0;
    const auto isLeftOut = [&] {
        return (packet.flags & AV_PKT_FLAG_DISCARD) != 0 &&
               std::ranges::count(mLeftOut, std::pair{packet.pos, packet.dts}) > 0;
    };
    while ((read = av_read_frame(mInput.get(), &packet)) >= 0 &&
           (packet.stream_index != mStream || isLeftOut())) {
        av_packet_unref(&packet);
    }
    if (read < 0) {
        return false;
    }
    // Packets are known by their place in the file, their decode time and whether the demuxer
    // hides them: the next in the list, or, after a seek, any of them.
    const bool isDiscarded = (packet.flags & AV_PKT_FLAG_DISCARD) != 0;
    const auto isPacket = [&](const StoredPacket& stored) {
        return stored.position == packet.pos && stored.dts == packet.dts &&
               stored.isDiscarded == isDiscarded;
    };
    const auto isListed = [&](int32_t at) {
        return at >= 0 && size_t(at) < mPackets.size() && isPacket(mPackets[size_t(at)]);
    };
    index = mNextRead;
    if (!isListed(index)) {
        const auto found = std::ranges::find_if(mPackets, isPacket);
        index = found == mPackets.end() ? -1 : int32_t(found - mPackets.begin());
    }
    if (index < 0) {
        av_packet_unref(&packet);
        return false;
    }
    mNextRead = index + 1;
    mLastRead = index;
    return true;
}

int32_t FrameReader::ReadRunPacket()
{
    int32_t index = -1;
    if (mHasPeeked) {
        mHasPeeked = false;
        return mPeekedIndex;
    }
    return ReadPacket(*mPacket, index) ? index : -1;
}

bool FrameReader::SendNext()
{
    for (;;) {
        int32_t index = mPicks ? ReadPickPacket() : ReadRunPacket();
        if (index < 0 || (mStopBefore >= 0 && index >= mStopBefore && !MustGiveMore())) {
            // The end of the stream, a packet that the list does not know, or where the run is to
            // stop: the decoder gives what it holds, and the run ends.
            av_packet_unref(mPacket);
            mDraining = true;
            return avcodec_send_packet(mDecoder, nullptr) >= 0;
        }
        if (!mPicks && !IsGivenInRun(index)) {
            av_packet_unref(mPacket);
            continue;
        }
        if (IsPassedOver(index)) {
            mPassedOver.push_back(index);
            av_packet_unref(mPacket);
            continue;
        }
        // The run decides which picture is hidden, and what the decoder learns with the packet.
        mPacket->flags &= ~AV_PKT_FLAG_DISCARD;
        av_packet_free_side_data(mPacket);
        const StoredPacket& stored = mPackets[size_t(index)];
        if (stored.description != mGivenDescription) {
            const std::vector<uint8_t>& extradata = mDescriptions[size_t(stored.description)];
            if (uint8_t* data =
                    av_packet_new_side_data(mPacket, AV_PKT_DATA_NEW_EXTRADATA, extradata.size())) {
                std::ranges::copy(extradata, data);
            }
            mGivenDescription = stored.description;
        }
        if (stored.palette >= 0 && stored.palette != mGivenPalette) {
            const std::vector<uint8_t>& palette = mPalettes[size_t(stored.palette)];
            if (uint8_t* data =
                    av_packet_new_side_data(mPacket, AV_PKT_DATA_PALETTE, palette.size())) {
                std::ranges::copy(palette, data);
            }
            mGivenPalette = stored.palette;
        }
        mLastGiven = index;
        if (mTimesShared) {
            // A unit on for each sample before it that shares its decode time.
            mPacket->pts = mPacket->dts != AV_NOPTS_VALUE && stored.dts != AV_NOPTS_VALUE
                               ? mPacket->dts + (stored.pts - stored.dts)
                               : mPacket->dts;
        } else if (mTimesFromFile) {
            mPacket->pts = stored.pts;
        }
        if (mTimesInDecodeOrder) {
            mAwaited.emplace(stored.pts, index);
        }
        mNotOut.emplace(mPacket->pts, index);
        // Whatever the decoder tells while it decodes the packet, on any of its threads, names it.
        mDecoder->reordered_opaque = index;
        const int sent = avcodec_send_packet(mDecoder, mPacket);
        av_packet_unref(mPacket);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            Refuse(index);
        }
        return true;
    }
}

bool FrameReader::IsPassedOver(int32_t packet) const
{
    // Only where each picture is known by its own time, and the pictures passed are not kept:
    // the next picture out then tells that the place before it was left out. On one thread every
    // picture is judged, and a run of picks gives only what it is to bring.
    if (!mMayPassOver || mPicks || mOneThread || mTimesShared || mHidesByPacket ||
        InDecoderOrder() || KeepsPassed() || !IsDisposable(packet)) {
        return false;
    }
    const int32_t place = mOrder.GetPlace(packet);
    if (place <= 0 || place >= mRunTarget || mKept.IsWanted(place)) {
        return false;
    }
    // Apart from its neighbours by more than a tie, so that no picture shown in its stead, in
    // the decoder's own order, takes its place.
    const int64_t time = mPackets[size_t(packet)].pts;
    const auto isApart = [&](int32_t neighbour) {
        const int64_t other = mPackets[size_t(mOrder.GetPacket(neighbour))].pts;
        return other != AV_NOPTS_VALUE && (other > time + mTieUnits || other < time - mTieUnits);
    };
    return time != AV_NOPTS_VALUE && isApart(place - 1) && isApart(place + 1);
}

bool FrameReader::MustGiveMore() const
{
    const auto isHeld = [&](const std::pair<const int64_t, int32_t>& notOut) {
        return notOut.second <= mGivenAtFirstOut &&
               std::ranges::count(mRefusedPackets, notOut.second) == 0;
    };
    // From an IDR picture the decoder holds none back for unrecovered: ending the packets brings
    // them all out, and on frame threads, where the first picture comes out only once each thread
    // has a packet, giving more cost a short run twice its length and more.
    if (mRunStart >= 0 && mPackets[size_t(mRunStart)].isRefresh) {
        return false;
    }
    return !mPicks && mLastGiven >= 0 && mLastGiven < mStopBefore + kMostBroughtOut &&
           (mGivenAtFirstOut < 0 || std::ranges::any_of(mNotOut, isHeld));
}

bool FrameReader::HasGivenAllOut() const
{
    return std::ranges::all_of(mNotOut, [&](const std::pair<const int64_t, int32_t>& notOut) {
        return std::ranges::count(mRefusedPackets, notOut.second) > 0;
    });
}

int32_t FrameReader::ChooseStart(int32_t start) const
{
    while (InDecoderOrder() && start > 0 && !mKnownStarts.contains(start)) {
        start = mOrder.FindEarlierStart(start);
    }
    return start;
}

} // namespace LobrinServer
