#include "platform/demuxer/SoundStream.h"

#include "platform/container/tracks/Timeline.h"

#include <utility>

namespace Demuxer {

SoundStream::SoundStream(const MediaSource& source, const SoundTrack& track,
                         const PacketLengths& lengths)
    : mDecoder(source, track), mLengths(lengths)
{
    LayOutPackets(track, lengths);
    LayOutEdits(track);
}

void SoundStream::LayOutPackets(const SoundTrack& track, const PacketLengths& lengths)
{
    // Each packet begins where its samples follow on from the last, unless the tables place it
    // later: the time between is a gap. A time scale coarser than the sample rate states times
    // only to within one of its units, and a packet placed earlier overlaps nothing.
    const uint32_t rate = GetFormat().rate;
    const uint64_t unit = (uint64_t{rate} + track.timeScale - 1) / track.timeScale;
    uint64_t time = 0;
    for (size_t index = 0; index < lengths.size(); ++index) {
        const uint64_t decodedEnd = mPacketStarts.back() + lengths[index];
        time += track.packets[index].duration;
        const uint64_t begins = QT::Rescale(time, track.timeScale, rate);
        mPacketStarts.push_back(begins > decodedEnd + unit ? begins : decodedEnd);
    }
}

void SoundStream::LayOutEdits(const SoundTrack& track)
{
    const uint32_t rate = GetFormat().rate;
    // A file cut short keeps the length that its tables state, as on the movie client: its
    // samples end before it, and a read past them ends early. Uncompressed sound ends where the
    // chunks that the file holds do, as it does without edits: an edit that runs past them is cut
    // there, and the sound is as long as what can be read.
    const uint64_t statedEnd = QT::Rescale(track.mediaDuration, track.timeScale, rate);
    const bool keepsItsLength =
        track.isCutShort && !(track.codec && track.codec->kind == AudioKind::PCM);
    std::optional<QT::SoundLayout> layout = QT::LayOutSoundEdits({
        .edits = track.edits,
        .timeScale = track.timeScale,
        .movieTimeScale = track.movieTimeScale,
        .rate = rate,
        .origin = QT::RescaleNearest(track.origin, track.timeScale, rate),
        .mediaEnd = keepsItsLength ? statedEnd : std::min(mPacketStarts.back(), statedEnd),
        .isCutShort = track.isCutShort,
        .picturesLength = track.picturesLength,
        .picturesTimeScale = track.picturesTimeScale,
    });
    if (!layout)
        throw Refusal{"the edits of a sound track are too long"};
    mSegments = std::move(layout->pieces);
    mLength = layout->length;
}

uint64_t SoundStream::Read(uint64_t position, uint8_t* buffer, uint64_t count)
{
    const size_t frameSize = GetFormat().BytesPerFrame();
    const uint8_t silence = GetSilence();

    uint64_t done = 0;
    mEndedEarly = false;
    while (done < count && position < mLength) {
        const auto next = std::ranges::upper_bound(mSegments, position, {}, &Segment::start);
        const Segment& segment = *std::prev(next);
        const uint64_t end = next == mSegments.end() ? mLength : next->start;
        uint64_t step = std::min(count - done, end - position);
        uint8_t* destination = buffer + done * frameSize;
        if (segment.mediaStart)
            step =
                ReadFromPacket(*segment.mediaStart + position - segment.start, destination, step);
        else
            std::fill_n(destination, step * frameSize, silence);
        if (step == 0)
            break;
        done += step;
        position += step;
    }
    return done;
}

uint64_t SoundStream::ReadFromPacket(uint64_t mediaPosition, uint8_t* buffer, uint64_t count)
{
    const size_t frameSize = GetFormat().BytesPerFrame();
    if (mediaPosition >= mPacketStarts.back()) {
        mEndedEarly = true;
        return 0;
    }
    const auto end = std::ranges::upper_bound(mPacketStarts, mediaPosition);
    const auto start = std::prev(end);
    const auto index = size_t(start - mPacketStarts.begin());
    const uint64_t skipped = mediaPosition - *start;
    if (skipped >= mLengths[index]) {
        count = std::min(count, *end - mediaPosition);
        std::fill_n(buffer, count * frameSize, GetSilence());
        return count;
    }
    const auto samples = mDecoder.Decode(index);
    if (!samples && mDecoder.WasDamaged()) {
        // A packet that the decoder refuses gives no samples, as ffmpeg's gives none; it is
        // silence for as long as the tables say it lasts, so that the sound after it stays in
        // time with the pictures.
        count = std::min(count, *end - mediaPosition);
        std::fill_n(buffer, count * frameSize, GetSilence());
        return count;
    }
    // The last packet may be shorter than the others, as long as it covers what the tables say.
    const bool isLast = std::next(end) == mPacketStarts.end();
    const uint64_t length = samples ? samples->size() / frameSize : 0;
    if (skipped >= length || (length != mLengths[index] && !isLast))
        return 0;
    count = std::min({count, length - skipped, uint64_t{mLengths[index]} - skipped});
    std::ranges::copy(samples->subspan(skipped * frameSize, count * frameSize), buffer);
    return count;
}

} // namespace Demuxer
