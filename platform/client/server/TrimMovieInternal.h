// What the trim's planning, its writing and its checks of what it wrote share: the plan of the
// copy, and how a packet is held and told apart.
#pragma once

#include "platform/client/server/TrimEdits.h"
#include "platform/client/server/TrimPlan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

/// Whether a key packet of H.264, its units prefixed by their lengths as a movie stores them,
/// holds pictures but no IDR picture, which alone makes the decoder forget the pictures before.
/// A stream stored otherwise counts as closed, as every other codec's key frames do.
bool IsOpenKey(const AVCodecParameters& codec, const AVPacket& packet);

/// What identifies a packet's bytes, to find it again in the copy.
uint64_t DigestOf(const AVPacket& packet);

/// A sample of the counting stream that a copy across the seams of its edits holds: where it
/// lies in the source, and its times in the copy, in the copy's time base.
struct SeamSample
{
    uint64_t offset = 0;
    uint32_t size = 0;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    bool isKey = false;
    bool isBrokenLink = false; ///< its clean random access picture is marked a broken link
};

/// Marks the clean random access picture of an HEVC sample, whose NAL units are prefixed by
/// their lengths as the stream's configuration says, a broken link access picture (with leading
/// pictures): a decoder then starts a sequence at it, as at the start of a stream, and drops the
/// leading pictures that refer to pictures before it, yet shows every picture decoded before it.
/// False where the sample's units run past it.
bool MarkBrokenLink(const AVCodecParameters& parameters, std::string& bytes);

/// What the trim copies of each input stream; an empty plan for one that it leaves out.
struct Trim
{
    int counting = -1;
    TimeSpan span;          ///< in the counting stream's time base
    int64_t firstShown = 0; ///< when the source's first frame begins, in the same
    std::vector<StreamPlan> plans;
    std::vector<int64_t> firstDts; ///< of each stream's first copied packet
    /// Of each stream: whether its packets are cut to the span, and the span in its time base.
    std::vector<bool> cutsPackets;
    std::vector<TimeSpan> spans;
    /// Of each stream: the times of its copied packets where they are not the source's (sound
    /// whose hidden packets close a gap, CloseHiddenGaps), else empty.
    std::vector<std::vector<int64_t>> soundTimes;
    /// Of each stream: the durations of its copied packets where the source's packets of sound
    /// state none (ALAC in fragments), as the planning took them, and of the counting stream's
    /// where its track's samples last otherwise than the demuxer says; else empty.
    std::vector<std::vector<int64_t>> soundDurations;
    /// Of each stream: the samples of sound that its track holds after the demuxer's last packet,
    /// which the copy reads from the source (AddSamplesPastTheEdit), in the stream's time base;
    /// they follow the demuxer's packets in decode order.
    std::vector<std::vector<SeamSample>> tailSamples;
    /// Whether the counting stream's first copied picture, shown from before the span, is moved
    /// to its start: readers that drop a picture begun before an edit then show it all the same.
    bool liftsFirst = false;
    /// The counting stream's packet, decoded out of order, whose picture is shown from before the
    /// span and is shown from its start instead, as liftsFirst does with its time of decoding
    /// left as it was; the packet count for none.
    size_t liftedShown = SIZE_MAX;
    /// The decode times of the counting stream's first copied pictures, hidden before the span,
    /// where they are moved on to last a frame at most (ShortenHiddenLeaders); else empty.
    std::vector<int64_t> leaderTimes;
    /// Where the counting stream's pictures stand alone, each frame of the span as its own copy
    /// of the picture shown then; else empty.
    FrameSamples frames;
    FrameRate rate; ///< the host's, when frames count at it; else zero
    /// Whether a sound track beside was refused for playing past its first edit that shows media,
    /// whose later edits the demuxer plays at other times than the movie.
    bool isSoundPastItsFirstEdit = false;
    /// Why the range is refused, in the host's words, where the plan tells more than its code.
    std::string refusal;
    /// Whether the counting stream's last picture is shown past the end of every packet: a
    /// packet's duration is that of its decoding, and a picture decoded out of order may be
    /// shown for longer, such as one held for several frames. Readers end an edit where the
    /// packets end, so the last packet in decode order, whose duration alone is written, then
    /// lasts to the span's end.
    bool isHeldPast = false;
    /// Where the counting stream's pictures do not sit on the frames of the host's rate (they
    /// jitter about them), the copy's pictures are written at those frames instead, in this time
    /// base, which states the rate exactly: a copy of a few pictures at their own times could not
    /// be told from a neighbouring rate. Zero where the pictures keep their times.
    AVRational retimedBase = {0, 1};
    int64_t retimedFrame = 0; ///< one frame, in retimedBase
    int64_t retimedEnd = 0;   ///< the range's end in the copy, in retimedBase; it begins at 0
    /// The counting stream's copied packets in the copy, by decode index from the plan's first;
    /// empty where each frame is its own sample (`frames`, whose starts are then the copy's).
    RetimedPackets retimed;
    /// The pictures of the counting stream that the new movie is to show, in display order: when,
    /// in its time base from the span's start (in retimedBase from the copy's, where re-timed),
    /// and the digest of the packet's bytes.
    std::vector<std::pair<int64_t, uint64_t>> shownPictures;

    /// Whether any of the counting stream's pictures carries alpha by its own header, as the
    /// source is described (PictureCarriesAlpha): its copy states so in its depth
    /// (StateAlphaDepth), whichever pictures it holds.
    bool picturesCarryAlpha = false;

    /// Whether frames count the counting stream's pictures one by one, as where they share their
    /// times, so that the range's first frame is the source's `startFrame` whatever its time.
    bool picturesCounted = false;

    /// Where the copy follows the counting stream's edits: the copy's edits of that stream in
    /// order, in `seamBase`, which is also the copy's movie time scale, and
    /// the samples that they show, in decode order, read from the source where they lie (the
    /// demuxer gives none of those that the edits skip). Empty where the range lies within one.
    std::vector<TrackEdit> seams;
    std::vector<SeamSample> seamSamples;
    AVRational seamBase = {0, 1}; ///< the copy's time base for them, which states the rate
    /// Whether those samples show the range's pictures in the order that the decoder gives them,
    /// which their times in the source do not follow (samples that last nothing among reordered
    /// pictures): the copy's times follow the decoder, as the host's frames of the source do.
    bool placesByDecoder = false;

    /// Whether the counting stream's pictures are to be re-timed onto the frames of the host's
    /// rate wherever frames count at it, though their own times would state a rate near it: a
    /// copy of a few frames of pictures that jitter by a unit can read at a neighbouring rate.
    bool retimesAlways = false;
    /// How many pictures after its range the counting stream's copy holds, where frames count
    /// at the host's rate, hidden by its edit: the durations of a copy whose pictures are held
    /// for several frames (after a slow start) state a lower rate, which those of later
    /// pictures, a frame each, correct.
    uint32_t laterPictures = 0;
    /// Those pictures are moved back by this much, in the counting stream's time base, so that
    /// the first begins where the range ends and the range's last picture ends there.
    int64_t laterShift = 0;

    /// How many packets after its range in decode order the counting stream's copy holds,
    /// hidden by its edit, where it keeps the source's times: a decoder that starts at an open
    /// GOP gives out the range's last pictures only once it has taken more.
    uint32_t drainPackets = 0;

    /// Whether every piece of a copy across seams lasts as long as its frames at the rate where
    /// the source shows it within half a frame of that, as the last does: a reader may count the
    /// frames of short pieces that keep the source's lengths otherwise than the source's.
    bool snapsEveryPiece = false;

    /// Whether the counting stream's copy is written without composition offsets, each packet
    /// decoded at the time that it is shown, where its copied pictures come in display order.
    /// The demuxer times a sample with an offset as one frame of the stream's rate, however long
    /// it lasts, so that a copy ending in a picture held for several frames would end early;
    /// without offsets each sample lasts as long as its table says. Encoders with B frames
    /// stamp such offsets on pictures that they never reorder, as in short slideshows.
    bool dropsOffsets = false;

    /// Of each stream, where its copy begins at the host's time of the range's first frame, not
    /// at the span's start (sound beside pictures whose times round off or jitter about the
    /// frames): that time, in its own time base; nothing where it begins with the span.
    std::vector<std::optional<int64_t>> frameStarts;
    /// Of each stream, whether its copy ends where the host's sound of the source does, short of
    /// the range's frames at the rate (the host cuts sound where the pictures end by their
    /// times): its edit then states its length to the sample.
    std::vector<bool> endsWithTheHostsSound;

    bool IsRetimed() const { return retimedBase.num > 0; }
    bool HasSeams() const { return !seams.empty(); }
    /// The time that stream `at`'s copy begins at, in `base`, the stream's own time base.
    int64_t StartOf(unsigned at, AVRational countingBase, AVRational base) const
    {
        return at < frameStarts.size() && frameStarts[at]
                   ? *frameStarts[at]
                   : av_rescale_q(span.start, countingBase, base);
    }
};

/// Where the counting stream's track has several edits: when they show the picture that the
/// demuxer gives at `time`, in the demuxer's times of the track's first picture on, which the
/// other streams keep. The demuxer may give a later edit's pictures later, by the pictures that
/// lead to its first. Nothing where the edits cannot be followed, or show no such picture.
std::optional<int64_t> FindShownTime(const std::string& source, const AVStream& stream,
                                     const std::vector<PacketTimes>& counted,
                                     const std::vector<int64_t>& positions, int64_t time);

/// Where frames count the pictures that several edits show one by one and the range's come from
/// more than one: plans the copy of the counting stream as the source's own media under as many
/// edits as the range needs (the
/// source's, cut to the range, with the empty edits between), so that each frame shows the
/// picture that it shows in the source, each piece's pictures re-timed onto the frames of
/// `rate`, and gives `trim.span` the time that the range lasts in
/// the demuxer's times, which the other streams keep. Where the decoder gives the pictures
/// otherwise than their times order them, each piece's are placed in the decoder's order, as the
/// host counts them (Trim::placesByDecoder), in a track of one edit or none too. Nothing where the
/// edits cannot be followed so (one edit or none whose pictures the times order as the decoder
/// does, pictures that share their times, an edit at another speed, media in another file); else
/// a TrimExit.
std::optional<int> PlanAcrossSeams(const std::string& source, const AVStream& stream,
                                   const std::vector<PacketTimes>& counted,
                                   const std::vector<int64_t>& positions,
                                   const std::vector<uint64_t>& digests, uint32_t start,
                                   uint32_t count, FrameRate rate, Trim& trim);

/// A packet of uncompressed sound holds as many QuickTime samples as it has sample frames, so
/// cutting it at a frame copies whole samples still, and the new movie holds the span exactly.
bool IsCutToSamples(const AVStream& stream);

/// The bytes of one sample frame of uncompressed sound of `codec`.
int64_t SampleFrameBytes(const AVCodecParameters& codec);

/// Leaves of each packet of uncompressed sound only the sample frames that the source's edit
/// shows: the demuxer hands out the whole chunk that an edit begins inside, and those before it,
/// with the frames up to the edit to be skipped, which may reach into the next packets. A copy that
/// took them would play them where the edit shows silence or later frames. A packet that shows
/// none of its frames is marked as discarded.
class SkippedSamples
{
public:
    explicit SkippedSamples(const AVFormatContext& input) : mInput(input), mLeft(input.nb_streams)
    {}

    /// `packet` is the next of its stream in the demuxer's order.
    void Drop(AVPacket& packet);

private:
    const AVFormatContext& mInput;
    std::vector<int64_t> mLeft; ///< frames still to be skipped, stream by stream
};

/// How far before a span compressed sound keeps its packets, in the stream's time base: a
/// decoder gives a packet's samples as it does in the whole stream only once it has decoded those
/// before (AAC and AC-3 overlap with one packet, MP3 reaches back into a reservoir of several,
/// Opus asks for 80 ms, and the encoder's priming comes first). A second covers every decoder
/// that libavcodec has, as ffmpeg's own reader decodes that much before an edit.
int64_t SoundPreroll(const AVStream& stream);

/// How long each packet of compressed sound is as decoded, in the stream's time base: as the
/// codec fixes it, or else, for `timed` packets whose durations the track's times gave them
/// (ALAC states its frames' length only in its own configuration), as most of them last; 0 where
/// neither tells.
int64_t PacketLength(const AVStream& stream, const std::vector<PacketTimes>* timed = nullptr);

/// Gives the packets of sound whose demuxer states no duration the durations of their samples,
/// as the track's times state them: libavformat sizes a packet from its codec's parameters alone,
/// which tell nothing of ALAC's frames, and a fragment's samples come without durations. Each
/// lasts until the next begins, but no longer than most packets do, for a gap may follow (ffmpeg's
/// fragments let the first packet last until the pictures begin), and the last until its decoded
/// samples end, as the movie's description counts them; a copy then keeps all the sound of its
/// range, and its muxer writes the last packet's duration. The last packet of compressed sound
/// ends where the track's own last sample ends, as the host reads it, where the demuxer ended it
/// at the track's edit, which the movie's units round. True where some packet's duration changed.
bool StateSoundDurations(const AVStream& stream, const std::string& source,
                         std::vector<PacketTimes>& packets);

/// Reads a stored sample from the source open at `descriptor` into `packet`, with its times and
/// whether it is a key frame as `sample` states them. False where it cannot be read whole.
bool ReadStoredSample(int descriptor, const SeamSample& sample, AVPacket& packet);

/// Adds to the demuxer's packets of compressed sound the track's last samples that it never hands
/// out: those that lie wholly past the track's edit, which the movie's units round, where the edit
/// falls short of the media's end by less than that rounding, so that the host reads the sound to
/// its end (AAC of 2,391 ms at 44.1 kHz beside 1/1000, whose last sample of 2 sample frames begins
/// after the edit). The demuxer's last packet, which it cut at the edit, keeps its own length.
/// Returns the added samples, where they lie in the file and their times in the stream's base.
std::vector<SeamSample> AddSamplesPastTheEdit(const AVStream& stream, const std::string& source,
                                              std::vector<PacketTimes>& packets);

/// The plan of a stream's packets that the span needs, where the copy holds the stream.
StreamPlan PlanCopied(const AVStream& stream, const std::vector<PacketTimes>& packets,
                      TimeSpan own);

/// The durations that the source's packets of the plan state, where they are the ones that
/// StateSoundDurations gave them (`hasStated`); else empty.
std::vector<int64_t> StatedDurations(const std::vector<PacketTimes>& packets,
                                     const StreamPlan& plan, bool hasStated);

void AddPlan(const StreamPlan& plan, int64_t firstDts, std::vector<int64_t> soundTimes, bool cuts,
             TimeSpan own, Trim& trim, std::vector<int64_t> durations = {});

/// Plans a stream other than the counting one over the span, `own` in its time base. False, and
/// `trim.isSoundPastItsFirstEdit` set, where the demuxer's times of its sound there are not the
/// movie's: past the first of several edits that show its media, each later one's samples are
/// shifted by what the demuxer drops of the packet that its start falls in.
bool PlanAlongside(const std::string& source, const AVStream& stream,
                   const std::vector<PacketTimes>& packets, TimeSpan own, bool hasStatedDurations,
                   Trim& trim);

/// The plan where the copy shows its range by one edit, from the source's packets as read.
int PlanWithinOneEdit(AVFormatContext& input, const std::string& source, uint32_t startFrame,
                      uint32_t frameCount, FrameRate rate,
                      std::vector<std::vector<PacketTimes>>& packets,
                      const std::vector<uint64_t>& digests, const std::vector<int64_t>& positions,
                      const std::vector<bool>& hasStatedDurations, Trim& trim);

/// Reads the source's packets and plans what the trim copies of each stream; a TrimExit. With
/// `acrossSeams`, the copy of the counting stream follows the source's edits (PlanAcrossSeams);
/// else it shows the range by one edit.
int PlanTrim(AVFormatContext& input, const std::string& source, uint32_t startFrame,
             uint32_t frameCount, FrameRate rate, bool acrossSeams, Trim& trim);

/// The first of `output`'s streams whose codec its muxer does not take as it is, or nothing where
/// it takes each: it takes some only into an MP4 file (Opus, FLAC), and says so only once the copy
/// is being written. Each stream is tried on its own, into memory.
std::optional<unsigned> FindRefusedCodec(const AVFormatContext& output);

/// The place in the decoder's order of each picture of stream `index` of `file`, among its
/// packets from `first` to `end` in decode order, decoded from `first` on, by decode index from
/// `first`: where pictures share their times, as ffmpeg's muxer leaves H.264 at a time scale
/// coarser than the rate, nothing else orders them, and frame n is the decoder's picture n. Empty
/// where a packet gives no picture of its own.
std::vector<int64_t> PlacesInDecoderOrder(const std::string& file, int index, size_t first = 0,
                                          size_t end = SIZE_MAX);

/// The places of PlacesInDecoderOrder where only those of the packets from `first` to `end` are
/// the decoder's: those of the others are their decode indices, before and after the window's.
struct PlacesNearARange
{
    std::vector<int64_t> places;
    size_t first = 0;
    size_t end = 0;
};

/// The places in the decoder's order of the pictures around frames `start` to `start + count` of
/// stream `index` of `file`, whose packets in decode order are `packets`: those decoded from the
/// key frame before them to a few packets past the last, every one that the decoder gives out
/// among them. The packets up to `end` are decoded where the window's pictures cannot be told
/// from those around it; no places where the decoder does not place each.
PlacesNearARange PlacesAroundFrames(const std::string& file, int index,
                                    const std::vector<PacketTimes>& packets, uint32_t start,
                                    uint32_t count, size_t end = SIZE_MAX);

/// How many pictures a decoder holds back at most, and so how far from where their times put
/// them the pictures whose order is in doubt may be given out.
inline constexpr size_t kDecoderReach = 16;

/// The places of PlacesAroundFrames around packets `first` to `last` (in decode order) of stream
/// `index` of `file`: decoded from the key frame before them, the window reaching as far past
/// `last` as the decoder gives out every picture of it after each decoded before it and before
/// each decoded after it. Nothing where no such window is found a few groups back.
std::optional<PlacesNearARange> PlacesAroundPackets(const std::string& file, int index,
                                                    const std::vector<PacketTimes>& packets,
                                                    size_t first, size_t last);

enum class DecodedOrder
{
    NotInDoubt,        ///< no two pictures lie near enough for their order to be in doubt
    AsTimed,           ///< the decoder gives them in the order of their times
    OtherwiseThanTimed ///< or not, or it could not be told
};

/// How a decoder orders the pictures of stream `index` of `file` against their times: those of
/// its packets from `first` to `end` in decode order, and those from the key frame before
/// `first`, which may be shown among them. Readers take pictures whose times lie within a quarter
/// of a frame in the order that the decoder gives them, which a remux that moves the later packets
/// on (in decode order) may set against their times, and the trim plans each frame's picture by
/// the times: a picture given before one of an earlier time, less than `apart` units before it,
/// one of the two among `shown` (the digests of the packets that the copy shows; any where null),
/// is out of the planned order. Each edit counts on its own. Nothing is decoded where no two
/// pictures lie within `near` units of each other.
DecodedOrder JudgeDecodedOrder(const std::string& file, int index, size_t first, size_t end,
                               int64_t near, int64_t apart, const std::set<uint64_t>* shown);

/// The digests of the counting stream's packets that the copy shows.
std::set<uint64_t> ShownDigests(const Trim& trim);

/// Whether the pictures that the decoder gives out, from the first packet of stream `index` of
/// `file` on, as frames `start` to `start + count` are among `shown` (the digests of the packets
/// that the copy shows), all of them among the packets before `end`. Shown samples that last
/// nothing among reordered pictures move those after them off the times that the plan counts frames
/// by, so that the plan may hold a picture a frame off however far from them: there frame n is the
/// decoder's picture n. True without decoding anything where no such sample lies before `end`;
/// false where pictures hidden by the edit leave the count of frames in doubt.
bool AreShownAtTheirFrames(const std::string& file, int index, uint32_t start, uint32_t count,
                           size_t end, const std::set<uint64_t>& shown);

/// Whether the decoder gives out each picture of stream `to` of `written` that its edit shows,
/// where the stream begins at an open GOP's key frame (H.264 without an IDR picture, HEVC at a
/// CRA or BLA one): a decoder that starts there holds the pictures after it until it takes the
/// key frame for the point it recovers from, and may drop those that it holds at the end, so
/// that a short copy loses its last pictures. True for a stream that begins otherwise.
bool DecodesEveryShownPicture(const std::string& written, int to);

/// Whether a reader of the written movie's edits shows the pictures of the counting stream, `to`
/// in the new movie, that the plan asks for: as many, as far apart, each with its bytes, and,
/// where the source's pictures lie so near that readers take them in the decoder's order
/// (`isOrderInDoubt`), every picture, hidden or shown, given by the decoder in the order of its
/// time: a reader finds a copy's pictures by their times, and may take one out of that order for
/// damage. Readers keep their own ways with edits
/// that begin after a key frame (a demuxer that parses MPEG video shows the hidden key frame all
/// the same) and with samples whose bytes are not one picture (it cuts them into pictures): a
/// copy that one of them shows otherwise is no trim of the range.
bool ShowsThePlannedPictures(const std::string& written, int to, AVRational base, const Trim& trim,
                             bool isOrderInDoubt);

/// Copies the planned packets of `input` (read from `source`) into `output`, whose streams `map`
/// gives for each input stream (-1 for one left out), each moved so that the span begins at 0.
bool CopyPackets(AVFormatContext& input, const std::string& source, AVFormatContext& output,
                 const std::vector<int>& map, const Trim& trim);

/// How many of the `count` frames at `rate` from `start` of stream `sourceIndex` of `source` a
/// player would not show of stream `writtenIndex` of `written`, their copy. It ends a movie at
/// the end of its last picture as the demuxer times its packet, which for a sample with a
/// composition offset lasts a frame of the stream's rate, whatever the sample's own duration:
/// a copy that ends inside a picture held for several frames loses the rest. 0 where the player
/// ends the copy less than a frame before its edits do, or shows as much of the source there.
int64_t FramesCutFromTheEnd(const std::string& source, int sourceIndex, const std::string& written,
                            int writtenIndex, AVRational rate, uint32_t start, uint32_t count);

/// How many whole frames at `rate` a player shows stream `writtenIndex` of `written` past the end
/// of its edits: a sample with a composition offset lasts a frame of the rate that the demuxer
/// guesses from the copy's few samples (a third of the source's, for a copy of a still and the
/// one before), however short the edit that shows it. With `countsPartFrames`, also the frame
/// that players which show any part of a frame add where the last picture ends a unit or more
/// past the frame that the edit ends nearest (21 units of 1/600 for a frame of 29.97).
int64_t FramesShownPastTheEnd(const std::string& written, int writtenIndex, AVRational rate,
                              bool countsPartFrames);

/// How the movie server describes the written movie against the `count` frames at `rate` that
/// the trim asks for.
enum class RangeDescription
{
    Other,       ///< another count, or a rate whose frames drift from `rate`'s
    NearTheRate, ///< the count, at a neighbouring rate that puts its frames within a unit or two
    AtTheRate    ///< the count at `rate` itself; also a copy that the server does not judge
};

/// How the movie server describes the written movie: the copy's own times (its first decode
/// step, its last picture's end) choose the rate that readers count in, and a source of odd times
/// may leave a copy that they count otherwise. A copy of a few frames may be too short to show how
/// its time scale, of `timeScale` units a second, rounds the rate: another rate that puts its
/// frames within a unit of `rate`'s, and so of its pictures, describes it nearly. A copy whose
/// video the server does not read is not judged here.
RangeDescription DescribeTheRange(const std::string& written, AVRational rate, uint32_t count,
                                  int timeScale);

/// The digests of the pictures that the movie server's reader shows at frames `first` ..
/// `first` + `count` - 1 of `file`, decoded, where it counts them at `rate` (at any where it is
/// 0/0): the copy of a range shows the source's, frame by frame. Empty where the reader reads no
/// such frames, or counts at another rate; also where `pictures` is more than 0 and the reader
/// counts exactly that many frames, frame n showing picture n throughout, as the trim's plan
/// counts them too.
std::vector<uint64_t> ShownPictureDigests(const std::string& file, AVRational rate, uint32_t first,
                                          uint32_t count, int64_t pictures = 0);

} // namespace LobrinServer
