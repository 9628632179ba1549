// Which packets a trim copies and what its edits show: the packets that the frames of the range
// need, found from their times alone, so that no stream is ever decoded.
#pragma once

#include "platform/client/server/FrameClock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace LobrinServer {

/// A packet as it lies in decode order, in its stream's time base.
struct PacketTimes
{
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    bool isKey = false;
    /// A key frame that leaves the decoder its earlier pictures, as H.264's other than IDR do:
    /// a picture after it may still refer to one before it.
    bool isOpenKey = false;
    /// False for a packet that the source's own edits hide.
    bool isShown = true;
    /// A packet without bytes, which no muxer writes.
    bool isEmpty = false;
};

/// The span of time that a trim keeps, in one stream's time base: [start, end).
struct TimeSpan
{
    int64_t start = 0;
    int64_t end = 0;
};

/// Whether no two shown packets share a time; else frames cannot be told apart by their times.
bool HasDistinctTimes(const std::vector<PacketTimes>& packets);
/// Whether the shown pictures of each edit have distinct times, the edits told apart as the
/// importer tells them (each decoded after the last, its decode times falling back): the
/// demuxer may give a later edit's pictures the times of an earlier one's last, which the
/// importer shows after them all the same.
bool HasDistinctTimesInEachEdit(const std::vector<PacketTimes>& packets);

/// The frames start .. start + count - 1 in display order of the shown packets. Nothing when the
/// range is empty or not wholly in the stream.
std::optional<TimeSpan> FindFrameSpan(const std::vector<PacketTimes>& packets, uint32_t start,
                                      uint32_t count);

/// When the packet stops being shown; it lasts at least one unit, and never wraps around.
inline int64_t EndOf(const PacketTimes& packet)
{
    const int64_t duration = std::max<int64_t>(packet.duration, 1);
    return packet.pts > std::numeric_limits<int64_t>::max() - duration
               ? std::numeric_limits<int64_t>::max()
               : packet.pts + duration;
}

/// When the last shown packet stops being shown, no earlier than `from`.
inline int64_t ShownEnd(const std::vector<PacketTimes>& packets, int64_t from)
{
    for (const PacketTimes& packet : packets) {
        if (packet.isShown) {
            from = std::max(from, EndOf(packet));
        }
    }
    return from;
}

/// The packets of one stream that go into the copy, by decode index, and what the new movie shows
/// of them, in the stream's time base.
struct StreamPlan
{
    size_t firstPacket = 0;
    size_t endPacket = 0; ///< one past the last; equal to firstPacket when nothing is copied
    int64_t shownStart = 0;
    int64_t shownEnd = 0;
    /// The last packet is written once more after itself, hidden by the edit, where a packet after
    /// it is needed and the source holds none (see PlanSamples).
    bool repeatsLast = false;

    bool IsEmpty() const { return endPacket <= firstPacket; }
};

/// Where frames count a sound's sample frames (a movie of sound alone), those from start to
/// start + count - 1, counted from the movie's start as the importer counts them (a sound that an
/// empty edit delays begins after that much silence; the priming that an edit hides is not
/// counted), in the stream's time base of `base`, whose sample rate is `sampleRate`. Nothing when
/// the range is empty or not wholly in the stream.
std::optional<TimeSpan> FindSampleSpan(const std::vector<PacketTimes>& packets, TimeBase base,
                                       int sampleRate, uint32_t start, uint32_t count);

/// The frames start .. start + count - 1 at the host's rate, from the first shown picture on: the
/// time that they span, cut at the end of the last picture, or at `heldUntil` where the track
/// holds its last picture until later. A frame whose picture begins within its reach, after its
/// time, begins with that picture. The stream holds as many frames as the host counts: the shown
/// time in frames, rounded to the nearest, and at least every frame that a picture begins in;
/// where a coarse time scale rounded the pictures' times (AreRoundedTogether), its pictures;
/// where `isEndCutByEdit`, the edit ending the packets cut the last picture's sample short, as
/// the host counts it (FrameClock::isEndCut). Nothing when the range is empty or not wholly in
/// the stream.
std::optional<TimeSpan> FindTimedSpan(const std::vector<PacketTimes>& packets, TimeBase base,
                                      FrameRate rate, uint32_t start, uint32_t count,
                                      int64_t heldUntil = INT64_MIN, bool isEndCutByEdit = false);

/// Where pictures crowd into one frame before empty ones (ShownFrames::IsCrowded), each shown in
/// a frame of its own after its time: the span that holds every picture that the frames start ..
/// start + count - 1 show, from the first one's time, which lies before the frames' own span;
/// `span` itself elsewhere. The shown pictures end at `end`.
TimeSpan CrowdedPictureSpan(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                            uint32_t start, uint32_t count, int64_t end, TimeSpan span);

/// Where frames count the pictures: whether a reader that counts the span's frames at `rate`, as
/// both roads read a movie of one edit, counts `count` of them, frame n showing the span's picture
/// n. Only then does the copy hold the range's frames at that rate; a picture held for several
/// frames, or a gap, would be counted as more.
bool ShowsOnePictureAFrame(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                           TimeSpan span, uint32_t count);

/// Each frame of a span at the host's rate as a sample of its own: the packet of the picture shown
/// at its time, by decode index, and when the frame begins; the last ends at the span's end.
struct FrameSamples
{
    std::vector<size_t> packets;
    std::vector<int64_t> starts;
    /// The frame of each sample, counted from the span's first.
    std::vector<uint64_t> frames;
};

/// Where every picture stands alone (a key frame, decoded when it is shown), the frames of
/// FindTimedSpan's span, each its own copy of the picture shown then: the new movie's pictures are
/// then evenly spaced at the host's rate, and every reader counts its frames as the host does.
/// Where that would copy pictures for more than a few frames each, whose bytes each copy holds
/// again, a picture held for several frames is copied twice: for one frame and for the rest, the
/// second sample lasting one frame, as the rule that finds the rate asks. Empty where a picture
/// relies on others, or where the span is not FindTimedSpan's.
/// Where a coarse time scale rounded the pictures' times (AreRoundedTogether), one sample to each
/// picture of the range, at its frame's time.
FrameSamples SpreadOverFrames(const std::vector<PacketTimes>& packets, TimeBase base,
                              FrameRate rate, uint32_t start, uint32_t count, TimeSpan span);

/// Where pictures share their times, as a time scale coarser than the rate rounds them together,
/// frames count the pictures in decode order. Where every picture stands alone, the frames start
/// .. start + count - 1 as samples of their own, and the time that the source shows them over,
/// which the copy's other tracks keep; their pictures are to be re-timed onto the frames of the
/// host's rate. Nothing where a picture relies on others or the range is not wholly in the stream.
struct SharedTimesRange
{
    FrameSamples samples;
    TimeSpan span;
};
std::optional<SharedTimesRange> SpreadSharedTimes(const std::vector<PacketTimes>& packets,
                                                  uint32_t start, uint32_t count);

/// Whether some shown picture begins further from its frame's time at the host's rate than a
/// time scale's rounding puts it, as pictures that jitter about the frames do: a copy that kept
/// their times could not be told from a neighbouring rate.
bool IsOffTheFrames(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate);

/// Whether the host's frame `frame` shows the picture that the frame before shows, as a picture
/// held for several frames does, the shown pictures ending at `end`.
bool IsHeldInto(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                uint32_t frame, int64_t end);

/// Whether a copy of the frames from `start` on at their pictures' own times could not state the
/// host's rate, so that its pictures are to be re-timed onto the rate's frames: where some jitter
/// about the frames (IsOffTheFrames); where a frame lasts no whole number of the time base's units
/// (a few frames of 29.97 at 600 last 20 units each, and read as 30 a second); or where the range
/// begins with a first picture that the writer lengthened, whose duration would be read as the
/// rate (1641 units at 29.97 at 30000 read as 30000/1641); or where pictures crowd into one frame
/// before an empty one (ShownFrames::IsCrowded), which a copy at their times would show together.
bool CannotStateTheRate(const std::vector<PacketTimes>& packets, TimeBase base, FrameRate rate,
                        uint32_t start);

/// A stream's copied packets with new times, in the copy's time base.
struct RetimedPackets
{
    std::vector<int64_t> pts;
    std::vector<int64_t> dts;
    std::vector<int64_t> durations;
};

/// The plan's packets, by decode index from its first, re-timed onto the frames of the host's
/// rate, frame `start` at 0 and each frame `frameUnits` long: each picture begins at the first
/// frame that shows it (ShownFrames over the pictures that end at `end`), the one shown at frame
/// `start` there though it began before, and one that the source's edits hide at its nearest
/// frame, and one that no frame shows (the next replaces it within its frame) a unit before the
/// next one. Decode times keep their order and come no later than each picture is shown, and each
/// packet lasts until the next is decoded, the last until the last copied picture ends. Nothing
/// where a copied picture would share a frame with another or change its place in display order.
std::optional<RetimedPackets> RetimeOntoFrames(const std::vector<PacketTimes>& packets,
                                               TimeBase base, FrameRate rate, uint32_t start,
                                               uint32_t count, int64_t end, const StreamPlan& plan,
                                               int64_t frameUnits);

/// Pictures that may depend on others: every picture shown in the span (the one shown at its start
/// among them, though it began before) with the anchors before it back to a
/// key frame that leads no picture of the span (one further back when that one is open), and after
/// it whatever completes the run of
/// pictures in display order, which the edits hide. Nothing when no key frame leads to the span,
/// when a packet to copy is empty, since its picture would be lost, or when a picture decoded
/// before a key frame is shown after it, as in no stream that is whole.
StreamPlan PlanPictures(const std::vector<PacketTimes>& packets, TimeSpan span);

/// Sound, captions and other samples: the whole packets that overlap the span, and before them
/// those that begin within `preroll` of its start, which a decoder of compressed sound needs to
/// give the span's samples as it gives them from the start of the stream; the edits hide them.
StreamPlan PlanSamples(const std::vector<PacketTimes>& packets, TimeSpan span, int64_t preroll = 0);

/// The times of a plan's packets of compressed sound, each `packetLength` long as decoded, in
/// decode order: those that the edit hides before the span are moved on, each to end where the
/// next begins, so that a reader that skips the hidden samples by their count, as the movie
/// client does, starts at the span's first sample where the source leaves a gap before it
/// (ffmpeg's fragments let the first AAC packet last until the pictures begin); the plan then
/// shows the span from its first packet that is not hidden, the gap before it as silence. Empty
/// where no packet moves.
std::vector<int64_t> CloseHiddenGaps(const std::vector<PacketTimes>& packets, StreamPlan& plan,
                                     TimeSpan span, int64_t packetLength);

/// The decode times of a plan's first pictures that the edit hides before the span, in decode
/// order, each moved on to last no longer than `frame` and to end where the next begins: a key
/// frame held for seconds before the range (a first picture that a remux delays the others
/// after) would otherwise last as long in the copy, and a reader that takes the rate from the
/// first sample's duration would state another. Only pictures that end before the span are
/// moved, none past the first that is not so; one decoded before it is shown (H.264 with B
/// frames) keeps its composition offset, and is moved only where every moved picture keeps its
/// place in display order, else only those shown as they are decoded are. Empty where none
/// moves.
std::vector<int64_t> ShortenHiddenLeaders(const std::vector<PacketTimes>& packets,
                                          const StreamPlan& plan, TimeSpan span, int64_t frame);

} // namespace LobrinServer
