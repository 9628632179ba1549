// Copying a trim's packets into the new movie: each stream's planned packets moved so that the
// range begins at 0, sound cut to the range and its gaps written as silence, pictures written once
// per frame, re-timed or read from across the source's edits where the plan says so.
#include "platform/client/server/MovieAtoms.h"
#include "platform/client/server/TrimMovieInternal.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

/// Leaves of a packet of uncompressed sound only the sample frames within `span`; false when
/// none is.
bool CutToSpan(AVPacket& packet, const AVStream& stream, TimeSpan span)
{
    if (packet.pts == AV_NOPTS_VALUE) {
        return false;
    }
    const int64_t frameSize = SampleFrameBytes(*stream.codecpar);
    const int64_t frames = packet.size / frameSize;
    const int64_t skipped = std::clamp<int64_t>(span.start - packet.pts, 0, frames);
    const int64_t kept = std::clamp<int64_t>(span.end - packet.pts, 0, frames) - skipped;
    if (kept <= 0) {
        return false;
    }
    packet.data += skipped * frameSize;
    packet.size = int(kept * frameSize);
    packet.pts += skipped;
    packet.dts = packet.pts;
    packet.duration = kept;
    return true;
}

/// Places the `later`th of the pictures that the copy holds after its range, hidden by its edit
/// (Trim::laterPictures), a frame of the host's rate after the one before it from the range's end,
/// each lasting a frame: their durations are what state the rate to a reader, and pictures held
/// for several frames in the source, as a slideshow's are, would state a lower one. They are
/// shown as they are decoded, so their order stays. Without a rate they are only moved back.
void PlaceLaterPicture(AVPacket& packet, size_t later, AVRational base, const Trim& trim)
{
    if (trim.rate.timeScale == 0 || trim.rate.sampleDuration == 0) {
        packet.pts -= trim.laterShift;
        packet.dts -= trim.laterShift;
        return;
    }
    const AVRational frame = {int(trim.rate.sampleDuration), int(trim.rate.timeScale)};
    const int64_t begins = trim.span.end + av_rescale_q(int64_t(later), frame, base);
    const int64_t ends = trim.span.end + av_rescale_q(int64_t(later) + 1, frame, base);
    packet.pts = begins;
    packet.dts = begins;
    packet.duration = ends - begins;
}

/// Where a packet of uncompressed sound begins after the one before it ends, as fragments may place
/// them, the reader plays silence between; the copy's table, which times such sound by its bytes
/// alone, would close the gap, so the silence is written as a packet of its own, at `end` until
/// `until` (where the next packet begins, or the range ends within the gap). False when it cannot
/// be written.
bool WriteSilence(const AVStream& stream, int64_t end, int64_t until, AVFormatContext& output,
                  int to, int64_t shift)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const int64_t frameSize = SampleFrameBytes(codec);
    const int64_t frames = until - end;
    if (frames <= 0 || frames * frameSize > INT32_MAX) {
        return frames <= 0;
    }
    Packet silence(av_packet_alloc());
    if (!silence || av_new_packet(silence.get(), int(frames * frameSize)) < 0) {
        return false;
    }
    // Unsigned 8-bit samples are silent at their middle.
    std::fill_n(silence->data, silence->size, codec.codec_id == AV_CODEC_ID_PCM_U8 ? 0x80 : 0);
    silence->pts = end - shift;
    silence->dts = end - shift;
    silence->duration = frames;
    silence->flags = AV_PKT_FLAG_KEY;
    silence->stream_index = to;
    av_packet_rescale_ts(silence.get(), stream.time_base, output.streams[to]->time_base);
    return av_write_frame(&output, silence.get()) >= 0;
}

/// Writes the counting stream's packet once for each frame that shows it, each lasting until the
/// next frame begins, moved so that the span begins at 0 (re-timed ones are already so).
bool CopyAsFrames(const AVPacket& packet, size_t index, AVFormatContext& output, int to,
                  AVRational base, const Trim& trim)
{
    const FrameSamples& frames = trim.frames;
    const TimeSpan span = trim.IsRetimed() ? TimeSpan{0, trim.retimedEnd} : trim.span;
    for (size_t frame = 0; frame < frames.packets.size(); ++frame) {
        if (frames.packets[frame] != index) {
            continue;
        }
        const int64_t end = frame + 1 < frames.starts.size() ? frames.starts[frame + 1] : span.end;
        Packet copy(av_packet_clone(&packet));
        if (!copy) {
            return false;
        }
        copy->pts = frames.starts[frame] - span.start;
        copy->dts = copy->pts;
        copy->duration = end - frames.starts[frame];
        copy->stream_index = to;
        av_packet_rescale_ts(copy.get(), base, output.streams[to]->time_base);
        copy->pos = -1;
        copy->flags &= ~AV_PKT_FLAG_DISCARD;
        if (av_write_frame(&output, copy.get()) < 0) {
            return false;
        }
    }
    return true;
}

/// Writes the counting stream's samples of a copy across the seams of its edits, read from the
/// source where they lie, at their times in the copy.
bool CopySeamSamples(const std::string& source, AVFormatContext& output, int to, const Trim& trim)
{
    const DescriptorCloser file{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    const AVRational base = output.streams[to]->time_base;
    for (const SeamSample& sample : trim.seamSamples) {
        std::string bytes(sample.size, '\0');
        Packet packet(av_packet_alloc());
        if (file.descriptor < 0 || !packet || !ReadFileAt(file.descriptor, bytes, sample.offset)) {
            return false;
        }
        if ((sample.isBrokenLink && !MarkBrokenLink(*output.streams[to]->codecpar, bytes)) ||
            av_new_packet(packet.get(), int(sample.size)) < 0) {
            return false;
        }
        std::memcpy(packet->data, bytes.data(), bytes.size());
        packet->pts = sample.pts;
        packet->dts = sample.dts;
        packet->duration = sample.duration;
        packet->flags = sample.isKey ? AV_PKT_FLAG_KEY : 0;
        packet->stream_index = to;
        av_packet_rescale_ts(packet.get(), trim.seamBase, base);
        if (av_write_frame(&output, packet.get()) < 0) {
            return false;
        }
    }
    return true;
}

/// How long the counting stream's last packet, which begins before `shownEnd`, lasts in the copy:
/// until the copy's edit ends, where it is held past its own end, and never beyond it, for a
/// reader that counts the last sample's whole length would count a frame past the edit (a
/// demuxer lengthens a source's last picture to its edit's end, which the range need not reach).
/// A picture of a single frame (`frame` units, rounded; 0 where the rate is unknown) that is not
/// the source's last keeps its length where the edit ends within it, as where the source's edit
/// shows a part of it: every road counts it as a frame all the same, and a copy of long-GOP
/// pictures whose samples all last a frame is the native road's.
int64_t EndAtTheEdit(const AVPacket& packet, int64_t shownEnd, bool isHeldPast, int64_t frame,
                     bool isSourcesLast)
{
    const int64_t untilEnd = shownEnd - packet.pts;
    if (isHeldPast || packet.duration <= 0) {
        return untilEnd;
    }
    const bool isOneFrame = frame > 0 && packet.duration <= frame + 1;
    return isOneFrame && !isSourcesLast ? packet.duration : std::min(packet.duration, untilEnd);
}

/// Writes `packet`, as written last, again `length` units after itself: the packet after the
/// last that a reader of edits needs, which the edit hides.
bool WriteRepeated(const AVPacket& packet, int64_t length, AVFormatContext& output)
{
    Packet again(av_packet_clone(&packet));
    if (!again) {
        return false;
    }
    again->pts = packet.pts != AV_NOPTS_VALUE ? packet.pts + length : AV_NOPTS_VALUE;
    again->dts = packet.dts != AV_NOPTS_VALUE ? packet.dts + length : AV_NOPTS_VALUE;
    again->duration = length;
    return av_write_frame(&output, again.get()) >= 0;
}

} // namespace

bool ReadStoredSample(int descriptor, const SeamSample& sample, AVPacket& packet)
{
    // A table may state any size and place: none is taken that the file does not hold.
    struct stat file;
    if (fstat(descriptor, &file) != 0 || sample.size > uint32_t{INT32_MAX} ||
        sample.offset > uint64_t(file.st_size) ||
        sample.size > uint64_t(file.st_size) - sample.offset) {
        return false;
    }
    std::string bytes(sample.size, '\0');
    if (!ReadFileAt(descriptor, bytes, sample.offset) ||
        av_new_packet(&packet, int(sample.size)) < 0) {
        return false;
    }
    std::memcpy(packet.data, bytes.data(), bytes.size());
    packet.pts = sample.pts;
    packet.dts = sample.dts;
    packet.duration = sample.duration;
    packet.flags = sample.isKey ? AV_PKT_FLAG_KEY : 0;
    packet.pos = int64_t(sample.offset);
    return true;
}

/// Copies the planned packets, each moved so that the span begins at 0.
bool CopyPackets(AVFormatContext& input, const std::string& source, AVFormatContext& output,
                 const std::vector<int>& map, const Trim& trim)
{
    const AVRational countingBase = input.streams[trim.counting]->time_base;
    std::vector<size_t> decodeIndex(input.nb_streams, 0);
    // Where each stream of uncompressed sound's last copied packet ends, in its own units.
    std::vector<std::optional<int64_t>> soundEnds(input.nb_streams);
    SkippedSamples skipped(input);
    Packet packet(av_packet_alloc());
    // Copies `packet`, the next of its stream in decode order, as the plan says.
    const auto copy = [&]() -> bool {
        const auto from = size_t(packet->stream_index);
        const StreamPlan& plan = trim.plans[from];
        const size_t index = decodeIndex[from]++;
        const bool isKept =
            map[from] >= 0 && !(int(from) == trim.counting && trim.HasSeams()) &&
            index >= plan.firstPacket && index < plan.endPacket &&
            (!trim.cutsPackets[from] || CutToSpan(*packet, *input.streams[from], trim.spans[from]));
        if (map[from] >= 0 && trim.cutsPackets[from] && int(from) != trim.counting &&
            soundEnds[from] && (isKept || packet->pts >= trim.spans[from].end)) {
            // A packet past the range, after a gap that the range ends in, leaves the silence up
            // to the range's end.
            const int64_t until = isKept ? packet->pts : trim.spans[from].end;
            const AVRational base = input.streams[from]->time_base;
            if (!WriteSilence(*input.streams[from], *soundEnds[from], until, output, map[from],
                              trim.StartOf(from, countingBase, base))) {
                return false;
            }
            soundEnds[from] = std::max(*soundEnds[from], until);
        }
        if (isKept && trim.cutsPackets[from] && int(from) != trim.counting) {
            soundEnds[from] = packet->pts + packet->duration;
        }
        // Sound keeps the durations that StateSoundDurations gave its packets, where the demuxer
        // left them out or let the last run on to the edit's end.
        if (isKept &&
            (packet->duration <= 0 || int(from) == trim.counting ||
             input.streams[from]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) &&
            !trim.soundDurations[from].empty()) {
            packet->duration = trim.soundDurations[from][index - plan.firstPacket];
        }
        if (isKept && !trim.soundTimes[from].empty()) {
            const std::vector<int64_t>& times = trim.soundTimes[from];
            const size_t at = index - plan.firstPacket;
            packet->pts = times[at];
            packet->dts = times[at];
            if (at + 1 < times.size()) {
                packet->duration = times[at + 1] - times[at];
            }
        }
        if (isKept && trim.liftsFirst && int(from) == trim.counting && index == plan.firstPacket &&
            packet->pts != AV_NOPTS_VALUE) {
            packet->duration =
                std::max<int64_t>(packet->duration - (trim.span.start - packet->pts), 1);
            packet->pts = trim.span.start;
            packet->dts = trim.span.start;
        }
        if (isKept && int(from) == trim.counting && index == trim.liftedShown) {
            packet->pts = trim.span.start;
        }
        if (isKept && int(from) == trim.counting &&
            index - plan.firstPacket < trim.leaderTimes.size()) {
            const std::vector<int64_t>& times = trim.leaderTimes;
            const size_t at = index - plan.firstPacket;
            // A picture decoded before it is shown keeps its composition offset.
            if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) {
                packet->pts += times[at] - packet->dts;
            } else {
                packet->pts = times[at];
            }
            packet->dts = times[at];
            packet->duration = at + 1 < times.size()
                                   ? times[at + 1] - times[at]
                                   : std::min(packet->duration, trim.span.start - times[at]);
        }
        if (isKept && int(from) == trim.counting && !trim.frames.packets.empty()) {
            if (!CopyAsFrames(*packet, index, output, map[from],
                              trim.IsRetimed() ? trim.retimedBase : input.streams[from]->time_base,
                              trim)) {
                return false;
            }
        } else if (isKept) {
            AVRational base = input.streams[from]->time_base;
            // Before the last packet of a counting track is cut to its edit.
            const int64_t ownLength = packet->duration;
            if (int(from) == trim.counting && trim.IsRetimed()) {
                const size_t at = index - plan.firstPacket;
                packet->pts = trim.retimed.pts[at];
                packet->dts = trim.retimed.dts[at];
                packet->duration = trim.retimed.durations[at];
                base = trim.retimedBase;
            } else {
                if (int(from) == trim.counting && index + trim.laterPictures >= plan.endPacket &&
                    trim.laterPictures > 0) {
                    PlaceLaterPicture(*packet, index + trim.laterPictures - plan.endPacket, base,
                                      trim);
                }
                if (int(from) == trim.counting && index + 1 == plan.endPacket &&
                    packet->pts != AV_NOPTS_VALUE && packet->pts < plan.shownEnd) {
                    const AVStream& stream = *input.streams[from];
                    const AVRational rate = stream.r_frame_rate;
                    const int64_t frame = rate.num > 0 && rate.den > 0
                                              ? av_rescale_q(1, av_inv_q(rate), stream.time_base)
                                              : 0;
                    packet->duration = EndAtTheEdit(*packet, plan.shownEnd, trim.isHeldPast, frame,
                                                    stream.nb_frames <= 0 ||
                                                        int64_t(index) + 1 >= stream.nb_frames);
                    // A track of sound whose only sample lasts one unit is read by libavformat
                    // as uncompressed sound in chunks, and a packet of compressed sound so read
                    // gives nothing: a copy of one sample frame keeps its packet's own length,
                    // which the edit cuts.
                    if (packet->duration == 1 && ownLength > 1 && !trim.cutsPackets[from] &&
                        !plan.repeatsLast && plan.endPacket == plan.firstPacket + 1 &&
                        stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                        packet->duration = ownLength;
                    }
                }
                if (int(from) == trim.counting && trim.dropsOffsets &&
                    packet->pts != AV_NOPTS_VALUE) {
                    packet->dts = packet->pts;
                }
                const int64_t shift = trim.StartOf(from, countingBase, base);
                if (packet->pts != AV_NOPTS_VALUE) {
                    packet->pts -= shift;
                }
                if (packet->dts != AV_NOPTS_VALUE) {
                    packet->dts -= shift;
                }
            }
            packet->stream_index = map[from];
            av_packet_rescale_ts(packet.get(), base, output.streams[map[from]]->time_base);
            packet->pos = -1;
            packet->flags &= ~AV_PKT_FLAG_DISCARD;
            // A reader of the edits starts at the last key frame before the range; from an open
            // one it could miss the pictures that the range refers to, so only the first is one.
            if (index != plan.firstPacket && (packet->flags & AV_PKT_FLAG_KEY) != 0 &&
                IsOpenKey(*input.streams[from]->codecpar, *packet)) {
                packet->flags &= ~AV_PKT_FLAG_KEY;
            }
            if (av_write_frame(&output, packet.get()) < 0) {
                return false;
            }
            if (plan.repeatsLast && index + 1 == plan.endPacket && ownLength > 0 &&
                !WriteRepeated(*packet,
                               av_rescale_q(ownLength, base, output.streams[map[from]]->time_base),
                               output)) {
                return false;
            }
        }
        av_packet_unref(packet.get());
        return true;
    };
    while (av_read_frame(&input, packet.get()) >= 0) {
        skipped.Drop(*packet);
        if (!copy()) {
            return false;
        }
    }
    // Then the samples of sound that the demuxer does not hand out, from the source.
    for (unsigned at = 0; at < input.nb_streams && at < trim.tailSamples.size(); ++at) {
        if (trim.tailSamples[at].empty() || map[at] < 0 ||
            decodeIndex[at] >= trim.plans[at].endPacket) {
            continue;
        }
        const DescriptorCloser file{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
        for (const SeamSample& sample : trim.tailSamples[at]) {
            if (file.descriptor < 0 || !ReadStoredSample(file.descriptor, sample, *packet)) {
                return false;
            }
            packet->stream_index = int(at);
            if (!copy()) {
                return false;
            }
        }
    }
    return !trim.HasSeams() || CopySeamSamples(source, output, map[size_t(trim.counting)], trim);
}

} // namespace LobrinServer
