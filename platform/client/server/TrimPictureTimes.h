// How a trim finds the counting stream's pictures that are held, lifted to the range's start or
// share their times, and how it re-times them onto the host's rate, for the one-edit plan.
#pragma once

#include "platform/client/server/TrimMovieInternal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

/// Where the demuxer's times of display of the track's pictures are not those that its sample
/// table states (it drops composition offsets of about 2^28 units and more), gives the pictures
/// the track's own times and hides those that its edit hides, as the movie server reads them.
/// True where it did. `edit` is where the track's one edit begins and ends in the times given;
/// `beginsWithTheTrack` whether the first packet is the track's first sample. Each packet lasts
/// as long as its sample does, wherever the track's times are read; `hasOwnDurations` tells
/// whether that differs from the demuxer's duration of any.
bool TakeTrackTimes(const AVFormatContext& input, const std::string& source, int index,
                    const std::vector<int64_t>& positions, std::vector<PacketTimes>& packets,
                    std::optional<std::pair<int64_t, int64_t>>& edit, bool& beginsWithTheTrack,
                    bool& hasOwnDurations);

/// The edit ends showing the last picture, however long its packet says that it lasts, as the
/// movie server counts it: a jittered last picture may last past the edit's end by most of a
/// frame.
void EndWithTheEdit(std::vector<PacketTimes>& packets, int64_t editEnd);

/// Whether the edit, ending at `editEnd`, ends inside the last picture before its sample does,
/// which `packets` time as the sample table does, as the movie server tells a cut
/// (FrameClock::isEndCut): not among pictures that the decoder reorders, nor before samples that
/// the edit hides, where ffmpeg shows the last picture for its packet's length.
bool IsLastPictureCutByTheEdit(const std::vector<PacketTimes>& packets, int64_t editEnd);

/// Whether the span's end lies past the end of every copied picture shown in it.
bool IsHeldPast(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span);

/// The copied picture decoded out of order that is shown at the span's start though it began
/// before: shown at the start instead, it is decoded as before. SIZE_MAX for none.
size_t FindLiftableShown(const std::vector<PacketTimes>& packets, const StreamPlan& plan,
                         TimeSpan span);

/// Whether the first picture to copy is the one shown at the span's start, though it began
/// before, and can begin at the start instead: decoded before the next one anyway, it leaves
/// the order of decoding as it was.
bool CanLiftFirst(const std::vector<PacketTimes>& packets, const StreamPlan& plan, TimeSpan span);

/// Whether the picture shown at `time` began before it.
bool BeginsBefore(const std::vector<PacketTimes>& packets, int64_t time);

/// Where frames count the pictures, whether the span's pictures are its frames at the host's rate,
/// or the source's where the host gives none: any other copy would be described as more frames
/// than it was asked for, or at another rate. A source without a rate is taken as it is.
bool HoldsOneFrameEach(const AVFormatContext& input, const AVStream& stream,
                       const std::vector<PacketTimes>& packets, FrameRate rate, uint32_t count,
                       TimeSpan span);

/// Whether the demuxer gives some packet twice, as it leads an edit after the first with the
/// pictures from the key frame before its first: their decode times then step back, and the key
/// frames of the list no longer divide it.
bool RepeatsPackets(std::vector<int64_t> positions);

/// Whether a writer put shown pictures together in a time scale fine enough for the rate, as the
/// movie server then counts the frames by those times: the last picture at such a time is the
/// frame's and the others none, so that the range is timed as any other, and a copy that shows
/// another picture is refused when it is read back.
bool AreTimesSharedByTheWriter(const std::vector<PacketTimes>& packets);

/// Whether a shown picture is decoded after one shown later: where none is, of pictures that
/// share a time the last decoded is the one that the decoder gives last, and frames show it.
bool IsReorderedAmongShown(const std::vector<PacketTimes>& packets);

/// Whether two shown pictures share a time within a frame of the span (`frame` units; -1 for
/// anywhere): the frames there show the last of them, which a copy's plan, finding each frame's
/// picture by the times, does not tell from the others.
bool ShowsASharedTime(const std::vector<PacketTimes>& packets, TimeSpan span, int64_t frame);

/// Re-times the copy of pictures that do not sit on the frames of the host's rate onto those
/// frames, at the source's time scale where a frame is a whole number of its units, else in the
/// rate's own terms (24000/1001 at 90000 as 1001 units of 1/24000), ten times finer where a
/// frame of so few units leaves a picture that no frame shows, as one of pictures that share a
/// time, no time between the others; in its lowest terms always where `inRatesTerms`, as where a
/// time scale of a billion units a second would give composition offsets that readers drop.
/// False where no copy of the samples can show each picture at its own frames so.
bool RetimeOntoTheRate(const std::vector<PacketTimes>& packets, TimeBase base,
                       const AVStream& stream, FrameRate rate, uint32_t start, uint32_t count,
                       int64_t end, const StreamPlan& plan, Trim& trim, bool inRatesTerms = false);

/// The packets of pictures that share their times, timed by their places in the decoder's
/// order, one unit to a frame, those that the source's edits hide among them; empty where the
/// decoder does not place each.
std::vector<PacketTimes> TimedByDecoderOrder(const std::vector<PacketTimes>& packets,
                                             const std::string& source, int index);

/// The packets of TimedByDecoderOrder, where only those from `first` to `end` are timed by the
/// decoder's order (PlacesAroundFrames), as they are for frames `start` to `start + count`.
struct TimedNearARange
{
    std::vector<PacketTimes> packets;
    size_t first = 0;
    size_t end = 0;
};
TimedNearARange TimedByDecoderOrderNear(const std::vector<PacketTimes>& packets,
                                        const std::string& source, int index, uint32_t start,
                                        uint32_t count);

/// The packets of pictures of distinct times, timed by their places in display order, one unit to
/// a frame: by their times where every one is shown, else (those that the edits hide take the
/// times of the edit that they lead) by the decoder's order.
std::vector<PacketTimes> TimedByPlace(const std::vector<PacketTimes>& packets,
                                      const std::string& source, int index);

/// The packets of TimedByPlace, where those that the decoder's order places are placed as
/// TimedByDecoderOrderNear places them, around frames `start` to `start + count`.
TimedNearARange TimedByPlaceNear(const std::vector<PacketTimes>& packets, const std::string& source,
                                 int index, uint32_t start, uint32_t count);

/// The time over which the source shows the pictures of `span`, a span of `ordered`, which are
/// `packets` timed otherwise: from the first one's time to the next one's, or to the last one's
/// end, and at least a unit.
TimeSpan SourceSpanOf(const std::vector<PacketTimes>& packets,
                      const std::vector<PacketTimes>& ordered, TimeSpan span);

/// Moves the plan's end on by `pictures` packets, each shown after the span, which the copy's
/// edit then hides, and gives by how much they are to be moved back to begin at the span's end;
/// false where the stream has fewer, one is empty, or one is shown otherwise than it is decoded
/// (a reader's order of such pictures would no longer be the source's). With `dropsOffsets`
/// each is taken as decoded when it is shown (Trim::dropsOffsets), which the caller checks.
bool EndLater(const std::vector<PacketTimes>& packets, uint32_t pictures, TimeSpan span,
              StreamPlan& plan, int64_t& shift, bool dropsOffsets = false);

/// Sets the re-timed copy's pictures after its range (Trim::laterPictures), which EndLater found
/// shown as they are decoded, a frame apart from the range's end, each lasting a frame, so that
/// their durations state the host's rate and the range's last picture ends with the range; false
/// where the range's pictures do not all begin before its end.
bool SpaceLaterPictures(const StreamPlan& plan, Trim& trim);

} // namespace LobrinServer
