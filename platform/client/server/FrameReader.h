// Pictures of one movie, frame-exact: frame n is the picture that linear play shows at n frame
// durations of the movie's rate where CountsFramesAtRate, else the n-th picture,
// whatever the order in which they are asked for. The demuxer applies the movie's edits; which
// picture the decoder gives follows from counting them out of a fresh decoder from a known start,
// not from the decoder's timestamps, and a picture that cannot be placed or was damaged is not
// given.
#pragma once

#include "platform/client/Protocol.h"
#include "platform/client/server/DecoderTrouble.h"
#include "platform/client/server/DisplayOrder.h"
#include "platform/client/server/FrameClock.h"
#include "platform/client/server/KeptPictures.h"
#include "platform/client/server/LocalInput.h"
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/PictureTurn.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVCodec;
struct AVFormatContext;
struct AVRational;

namespace LobrinServer {

class FrameReader
{
public:
    /// Null unless the movie opens and has sound or a video stream. A video stream that does not
    /// decode is described by its size and codec, and marked as refused; it has no frames. Null
    /// too when the video's media lies in another file that is missing or not followed.
    static std::unique_ptr<FrameReader> Open(const std::string& path,
                                             const LobrinProtocol::OpenOptions& options,
                                             LobrinProtocol::MovieFacts& facts);
    ~FrameReader();

    /// The frame, decoded; null when it does not exist or does not decode. Valid until the next
    /// call. `upcoming`, where the client says, are the frames that it asks for next, in order.
    const AVFrame* Read(int32_t frame, const std::span<const int32_t>* upcoming = nullptr);
    /// The frames that the client asks for after the last one read, where it was read ahead.
    void ExpectUpcoming(std::span<const int32_t> upcoming);

    /// Goes on decoding the frames after the last one read, a few at most, on a thread of its
    /// own while the client has nothing to ask: linear play then finds them ready. Always false:
    /// there is nothing more for the caller to do.
    bool ReadAhead();

    /// Whether frame n shows the nth picture shown, for every frame: none held for several
    /// frames, none left out, as counts alike may hide (a hold and two pictures in one frame).
    bool ShowsAFrameForEachPicture() const;

    /// The first sample of the video, as it is stored; empty when there is none.
    std::vector<uint8_t> ReadFirstSample() const;

    /// How the track's matrix shows the pictures that Read gives as they are stored: the size
    /// told at opening is already that of the turned pictures.
    PictureTurn GetTurn() const { return mTurn; }

    /// The matrix of YUV pictures of which the decoder says `named` (an AVColorSpace): that where
    /// the stream says it, else the one that the 'colr' atom of the picture's sample description
    /// names, else unspecified.
    int32_t MatrixOf(int32_t named) const;

    /// Whether a picture that the decoder flags interlaced holds its two fields row by row in
    /// turn. HEVC coded in fields is decoded a field at a time, each a picture of its own that
    /// is flagged so: its rows are one field's.
    bool WeavesFlaggedFields() const;

    /// The first picture's fields where the stream's headers tell them (MovieFacts), of which
    /// `sample` is the first sample (ReadFirstSample).
    void DescribeFirstPictureFields(const AVStream& stream, std::span<const uint8_t> sample,
                                    LobrinProtocol::MovieFacts& facts) const;

private:
    /// Whether the decoder's `named` is the stream's own word for its matrix.
    bool IsStreamsWord(int32_t named) const;
    /// `named` where it is the stream's word, else `tagged` where that names a matrix.
    int32_t MatrixOfTag(int32_t named, int32_t tagged) const;
    /// Where the descriptions name different matrices, the decoded picture of the packet takes
    /// the one that MatrixOf gives it, by the packet's own description.
    void TakeOwnMatrix(AVFrame& picture, int32_t packet) const;

    /// How a try to decode a picture ended.
    enum class Outcome
    {
        Delivered,
        /// The decoder's time for a picture is not the one that counting gives it, or the first
        /// picture of the run is no key frame to the decoder: an earlier start decides; from the
        /// first packet on, the picture cannot be placed.
        InDoubt,
        /// Flagged by the decoder, or given after a packet that the decoder refused.
        Damaged,
        /// The run ended before the picture came.
        Missing,
    };

    struct StoredPacket
    {
        int64_t position = -1; ///< in the file, with the decode time the packet's identity
        int64_t dts = 0;
        int64_t pts = 0;
        int32_t description = 0; ///< into mDescriptions
        int32_t palette = -1;    ///< into mPalettes
        /// Whether the demuxer hides it: a sample that an empty edit lists, hidden, with the
        /// time and place of its copy that the next edit shows, is known from that by this.
        bool isDiscarded = false;
        /// An H.264 or HEVC IDR picture, as its first slice says: the decoder takes every picture
        /// from it on for whole, and gives them all out when the packets end.
        bool isRefresh = false;
        /// An MPEG-2 picture of a sequence whose chroma format is not that of the first sequence
        /// or of the last one to change the picture size. libavcodec's decoder keeps the layout
        /// that it began with and fills only part of such a picture's chroma, as ffmpeg plays
        /// the stream through; after a seek into them it takes their layout instead, and spoils
        /// the first's pictures after it. No decoder state gives them whole in both orders: their
        /// frames have no picture to give.
        bool isOfOtherChroma = false;
    };

    FrameReader() = default;
    /// Reads every packet of the video once: their times, key frames, and the sample
    /// description and palette that each one is decoded with.
    void ListPackets(ParsedHeaderOnce& header);
    /// Where the demuxer lost or mangled the track's composition offsets, gives the packets the
    /// times that the track states and hides those that its edit does; gives where the track's
    /// one edit begins and ends in the demuxer's times, nothing where it has none or the track's
    /// times cannot be matched to the packets.
    std::optional<std::pair<int64_t, int64_t>> TakeTrackTimes(std::vector<PacketFacts>& facts,
                                                              ParsedHeaderOnce& header);
    /// The packets' times are the track's own, not the demuxer's, and the decoder is given them.
    bool mTimesFromFile = false;
    /// The first packet is the track's first sample.
    bool mBeginsWithTheTrack = false;
    /// Each packet's duration as the track states it, where its times match the packets.
    std::vector<int64_t> mOwnDurations;
    /// Counts the frames at the rate where CountsFramesAtRate, else one for each picture.
    /// The track's rate, from its decode durations or, where those fit no recorded rate, its
    /// pictures' shown times (ChooseFrameRate).
    AVRational ChooseRate(const AVFormatContext& input, ParsedHeaderOnce& header) const;
    /// The shown pictures' times in shown order, and where the last one ends: where its packet
    /// gives no duration (a fragment's last sample), it lasts `frame` units, a frame of the rate,
    /// or for 0 as long as the one before it.
    std::pair<std::vector<int64_t>, int64_t> ShownTimes(int64_t frame = 0) const;
    void CountFrames(const AVFormatContext& input, AVRational rate);
    /// The picture at the place: kept, from a run that is going on or, when it may start one,
    /// from a new run.
    const AVFrame* DecodePlace(int32_t place, bool mayStart = true);
    struct RunKind
    {
        bool oneThread = false;  ///< else on frame threads
        int32_t stopBefore = -1; ///< the packet at which the run ends, or -1 for the stream's end
        /// In a stream of key frames only: the run gives the start, then the packets of the
        /// frames that the client announced, in their order, rather than the packets that follow.
        bool picks = false;
    };
    /// The packet before which a run from the start to the place stops, or -1 where it reads on.
    int32_t ChooseRunEnd(int32_t start, int32_t place) const;
    /// The last packet that a run from `start` gives to bring out the picture at `place`.
    int32_t LastPacketThrough(int32_t start, int32_t place) const;
    /// The demuxer at or before the start, and a decoder flushed or made for it.
    bool StartRun(int32_t start, RunKind kind);
    /// A new decoder for a run that begins with the packet.
    bool OpenRunDecoder(const StoredPacket& first, RunKind kind);
    /// The picture at the place, from a new run at the start, nullopt when none starts. Where the
    /// decoder tells of damage, runs on one thread decide which pictures lean on it;
    /// `damageSeen` then says so for the next start tried.
    std::optional<Outcome> TryStart(int32_t start, int32_t place, bool& damageSeen, bool picks);
    /// The packets from the demuxer's place on that were read during ListPackets; false at the
    /// end or when the demuxer gives a packet that the list does not know.
    bool ReadPacket(AVPacket& packet, int32_t& index);
    /// The place of the picture just received, counted on from the last.
    int32_t CountPicture();
    int32_t CountPictureByPacket();
    /// Gives the decoder the next packet of the run, or the end.
    bool SendNext();
    /// Whether the run leaves the packet out: a picture that no other is decoded from, shown
    /// before the one that the run heads for, that nobody announced and that would not be kept.
    /// Its place is then passed over as counting reaches it (CountPicture).
    bool IsPassedOver(int32_t packet) const;
    /// The index of the run's next packet, read into mPacket; -1 at the end.
    int32_t ReadRunPacket();
    int32_t ReadPickPacket();
    /// Keeps the announced frames that the run reaches by reading on.
    void HarvestWanted();
    /// The announced frames that are neither kept nor given yet join the packets to give.
    void ExtendFeed();
    /// Whether a run of picks gives the picture at the place later.
    bool IsPickAhead(int32_t place) const;
    enum class Step
    {
        Picture,
        InDoubt,
        End,
    };
    /// The run's next picture in mFrame, its place counted and checked against its time.
    Step NextPicture(int32_t& at);
    Outcome DecodeUntil(int32_t place);
    /// Whether the picture just decoded at the place, and not marked, may be delivered.
    Outcome JudgeOnFrameThreads(int32_t place);
    bool IsClearOnFrameThreads(int32_t place) const;
    /// Whether a run keeps every picture that it passes, not only those of announced frames.
    bool KeepsPassed() const;
    /// Keeps the picture just decoded at the place, on the way to the target, for a later pick.
    void KeepOnTheWay(int32_t place, int32_t target);
    Outcome JudgeOnOneThread(int32_t place);
    /// The decoder refused a packet, the one given or, as far as the run knows, one before it.
    void Refuse(int32_t packet);
    void EndRun();

    std::string mPath;
    bool mFollowReferences = true;
    InputPtr mInput;
    const AVCodec* mCodec = nullptr;
    AVCodecContext* mDecoder = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    int mStream = -1;
    PictureTurn mTurn;
    /// The matrix that the 'colr' atom of the track's first description names; 2, unspecified,
    /// for none.
    int32_t mTaggedMatrix = 2;
    /// Each sample's, by its place in the file, where the descriptions name different ones.
    std::map<uint64_t, int32_t> mSampleMatrices;

    /// In decode order.
    std::vector<StoredPacket> mPackets;
    /// The hidden copies of an empty edit's samples that the list leaves out, as place and
    /// decode time: the demuxer gives them before the copies that the next edit shows.
    std::vector<std::pair<int64_t, int64_t>> mLeftOut;
    DisplayOrder mOrder;
    /// When the last shown picture ends, as its packet says; its start where it does not say.
    int64_t mShownEnd = 0;
    /// Where the edit begins inside the track's first picture and that stays hidden: for how
    /// long the edit shows it, and the end of the edit's length counted from the next picture,
    /// never later than the packets (0 and 0 where it does not).
    int64_t mHiddenFirstShown = 0;
    int64_t mLengthFromFirstShown = 0;
    /// Whether the edit ends before the last shown picture's packet does (FrameClock::isEndCut).
    bool mIsEndCutByEdit = false;
    /// The shown picture that each of the host's frames is.
    ShownFrames mFrames;
    /// The times of the samples that the demuxer leaves out (OwnTimes::undelivered), and where
    /// there are any, the frames counted as if it gave them: which of their pictures are those
    /// samples'. A frame that shows one has no picture to give; the one before it is another.
    std::vector<int64_t> mUndelivered;
    ShownFrames mWithUndelivered;
    std::vector<uint8_t> mIsUndelivered;
    bool ShowsUndelivered(int32_t frame) const;
    bool ShowsOtherChroma(int32_t frame) const;
    /// The sample descriptions' extradata and the palettes that the packets are decoded with.
    std::vector<std::vector<uint8_t>> mDescriptions;
    std::vector<std::vector<uint8_t>> mPalettes;
    /// The reordering that a decoder has learnt, which the next one starts with.
    int mReorderDepth = 0;
    /// Whether any packet is a picture that carries alpha by its own header (PictureCarriesAlpha),
    /// as ListPackets finds.
    bool mPicturesCarryAlpha = false;
    /// The decoder outlives its runs: its kind, and whether it is to be made afresh for the next
    /// run.
    bool mDecoderOneThread = false;
    bool mDecoderSpoilt = false;
    /// Whether MPEG-4 video may be decoded on frame threads: each video object layer header of
    /// every sample description and every sample is read and progressive, and every description
    /// has one or its samples carry one (ListPackets).
    bool mMpeg4Progressive = false;
    /// Pictures decoded on the way to others, and the places of the frames that the client
    /// announced (whether it did); the decoder's lock guards them.
    KeptPictures mKept;
    std::vector<int32_t> mWantedPlaces;
    bool mWantedKnown = false;
    /// Some HEVC packet holds a picture in several slices: the pictures' sums are not checked.
    bool mPicturesInSlices = false;
    /// The announced picks go back and forth, as in a shuffle, rather than one way.
    bool mScattered = false;
    /// The place of the last picture decoded or looked for, and whether the one before it lay
    /// after it: the picks go backwards, and the pictures that a run passes are kept for the
    /// picks that follow, announced or not.
    int32_t mLastTarget = -1;
    bool mBackwards = false;
    void SetWanted(const std::vector<int32_t>& frames, bool known);
    int32_t PlaceOf(int32_t frame) const;
    /// A run of picks: the packets given and to give, how many were given, and how many of their
    /// pictures came out.
    bool mPicks = false;
    std::vector<int32_t> mFeed;
    size_t mFed = 0;
    size_t mOut = 0;
    /// No packet is shown at another time than it is decoded, as in movies whose B frames have
    /// no composition offsets. A decoder that reorders (one that holds pictures back, as its
    /// headers say or a run shows) then shows them in its own order, one for each packet, as
    /// ffmpeg plays them: linear play from the first packet decides that order, and a start is
    /// used only once linear play from a start so known has shown its picture at its place,
    /// after every picture decoded before it.
    bool mTimesInDecodeOrder = false;
    /// Pictures share their times of display, as a time scale coarser than the rate makes them,
    /// and the times then order nothing: the packets are taken as timed when they are decoded,
    /// and given to the decoder so, which then shows them in its own order.
    bool mTimesShared = false;
    std::set<int32_t> mKnownStarts{0};
    /// Where the times order nothing and the edit hides some packets: the decoder gives their
    /// pictures in its own order, each known by its packet's time, and the next place for a
    /// hidden one (CountPicture).
    bool mHidesByPacket = false;
    int32_t mNextHiddenPlace = 0;
    bool InDecoderOrder() const { return mTimesInDecodeOrder && mReorderDepth > 0; }
    /// The start, or the latest before it that is known, where the decoder's order decides.
    int32_t ChooseStart(int32_t start) const;
    /// Whether the picture that the decoder gave stands at the place of the packet: by its time,
    /// or in the decoder's order.
    bool IsInPlace(int32_t packet);
    /// Units within which the times of two pictures say nothing of their order: a quarter of a
    /// frame at the movie's rate; 0 without a rate.
    int64_t mTieUnits = 0;
    /// Whether the picture just decoded, out of place, is that of a packet given in the run whose
    /// time lies within mTieUnits of the place's, which the decoder shows first: it then takes the
    /// place, and the pictures between move one on.
    bool FollowDecoder(int32_t place);
    /// Whether the run gives the packet to the decoder: one from its start on, shown from the
    /// start's place or the run's first place on.
    /// The place of the first picture that a run from `start` gives.
    int32_t FirstPlaceOf(int32_t start) const;
    bool IsGivenInRun(int32_t packet) const
    {
        return mOrder.IsGiven(mRunStart, packet) ||
               (packet >= mRunStart && mOrder.GetPlace(packet) >= mRunFirstPlace);
    }

    /// The run of pictures: the packet it began with, the next packet that the demuxer gives
    /// (-1 when unknown), the last packet read, the place of the next picture out.
    int32_t mRunStart = -1;
    int32_t mNextRead = -1;
    int32_t mLastRead = -1;
    int32_t mNextPlace = 0;
    /// The place of the first picture that the run gives: its start's, or before it where
    /// pictures shown just before the first start are the run's.
    int32_t mRunFirstPlace = 0;
    bool mDraining = false;
    bool mRunEnded = true;
    bool mRefused = false;
    /// On one thread a refusal is told with its packet, and marks come with each picture: the
    /// first refused packet of the run, the first whose picture was marked damaged, and the last
    /// packet given. A picture whose own packet or an earlier one is either may lean on damage.
    /// A disposable packet that was refused or marked is kept apart: it spoils its own picture
    /// alone.
    bool mOneThread = false;
    int32_t mStopBefore = -1;
    /// The last packet given when the run's first picture came out, -1 before. H.264's decoder,
    /// started at a recovery point such as an open GOP's key frame, takes the pictures decoded
    /// before that for unrecovered: once the packets end, it drops them without a word, and every
    /// picture held after the first of them, unless more packets bring them out first.
    int32_t mGivenAtFirstOut = -1;
    /// The packets given whose pictures have not come out, by the time that the decoder was
    /// given with each, which its picture carries.
    std::multimap<int64_t, int32_t> mNotOut;
    /// The packet of the last picture out, as its time names it among mNotOut; -1 where none does.
    int32_t mTakenOut = -1;
    /// The packet of the picture just received, known by its time. A picture whose time no
    /// packet waits for takes the first packet given of those not out, and gives -1: it is not
    /// known.
    int32_t TakeOut();
    /// Whether the run gives packets past its end, as the decoder still holds pictures decoded
    /// before the first came out, which it would drop there.
    bool MustGiveMore() const;
    /// Whether the picture of every packet that the run gave, but those that the decoder
    /// refused, has come out.
    bool HasGivenAllOut() const;
    int32_t mFirstRefused = -1;
    int32_t mFirstFlagged = -1;
    int32_t mLastGiven = -1;
    std::vector<int32_t> mMarkedDisposable;
    /// The place that the run heads for, and the packets that it left out (IsPassedOver). Once a
    /// picture comes without a time, none is left out again: its time is what shows its place.
    int32_t mRunTarget = -1;
    std::vector<int32_t> mPassedOver;
    bool mMayPassOver = true;
    /// Packets whose header says that no picture is decoded from theirs, where the frame numbers
    /// after them say otherwise: the pictures decoded after them up to the next start fail.
    std::vector<int32_t> mBelied;
    /// For each packet, in decode order: whether no other picture is decoded from its own.
    std::vector<uint8_t> mDisposable;
    /// Where the decoder shows each packet's picture, by the stream's order counts, where they
    /// are known (DecoderOrders); else empty.
    std::vector<std::pair<int64_t, int64_t>> mDecoderOrders;
    bool IsDisposable(int32_t packet) const
    {
        return packet >= 0 && size_t(packet) < mDisposable.size() && mDisposable[size_t(packet)];
    }
    /// Whether the run's refusals and marks so far reach the picture of the packet.
    bool LeansOnMarks(int32_t packet) const;
    /// The mark on the picture of the packet, told as it comes out.
    void NoteMark(int32_t packet);
    /// On one thread, the packets of the run that the decoder refused.
    std::vector<int32_t> mRefusedPackets;
    /// In the decoder's order, the packets given whose pictures have not come, by their times.
    std::map<int64_t, int32_t> mAwaited;
    DecoderTrouble mTrouble;
    /// The start from which one thread found the packets up to mCleanThrough undamaged, so that
    /// what the decoder tells of them, such as of references to the pictures that a run leaves
    /// out, is no reason to doubt them again.
    int32_t mCleanStart = -1;
    int32_t mCleanThrough = -1;
    /// For a start, the first packet that one thread found damaged after it, or a picture that
    /// may lean on it: the pictures of that packet and of those after it are not decoded again.
    std::map<int32_t, int32_t> mDamagedFrom;
    /// The picture judged while the rest of a run on one thread comes out.
    AVFrame* mHeld = nullptr;
    int32_t mGivenDescription = -1;
    int32_t mGivenPalette = -1;
    /// A packet that was read to find the demuxer's place and is still to be given.
    bool mHasPeeked = false;
    int32_t mPeekedIndex = -1;

    /// The place of the picture in mFrame and whether it may be delivered; -1 for none.
    int32_t mPicturePlace = -1;
    bool mPictureGood = false;
    void ForgetReady();
    /// The thread that decodes ahead.
    void DecodeAhead();

    /// The last frame read (-1 for none), the picture given for it when it was decoded ahead, and
    /// the frames that are decoded and wait to be asked for, in order.
    int32_t mLastFrame = -1;
    AVFrame* mDelivered = nullptr;
    std::deque<std::pair<int32_t, AVFrame*>> mReady;
    /// The frames that the client said it asks for next, when it said so.
    bool mUpcomingKnown = false;
    std::vector<int32_t> mUpcoming;
    void SetUpcoming(const std::span<const int32_t>* upcoming);
    /// Forgets the pictures decoded ahead from the first that the client no longer asks for in
    /// that turn.
    void KeepReadyOnCourse();

    /// The thread that decodes ahead runs while it is wanted, until a read asks for another frame
    /// than the next. The decoder's lock guards the run and the decoder; the queue's lock the
    /// frames above, the wish and the count of forgettings, by which a picture that was decoded
    /// for a queue forgotten meanwhile is dropped.
    std::mutex mDecoderLock;
    std::mutex mQueueLock;
    std::condition_variable mAheadWake;
    bool mAheadWanted = false;
    bool mStopping = false;
    uint64_t mGeneration = 0;
    std::thread mAhead;
};

} // namespace LobrinServer
