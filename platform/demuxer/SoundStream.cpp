#include "platform/demuxer/SoundStream.h"

#include "platform/container/tracks/Timeline.h"

namespace Demuxer {
namespace {

/// Over a year at 48 kHz.
constexpr uint64_t kLongestStream = uint64_t{1} << 41;

} // namespace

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
    // samples end before it, and a read past them ends early.
    const uint64_t statedEnd = QT::Rescale(track.mediaDuration, track.timeScale, rate);
    const uint64_t mediaEnd =
        track.isCutShort ? statedEnd : std::min(mPacketStarts.back(), statedEnd);

    // A writer rounds an edit's length to the movie's time scale, which may be coarser than a
    // sample: a last edit that falls short of the media's end by less than one of its units
    // reaches it. In a time scale of samples or finer, the length is exact, and a range that ends
    // a sample before the end keeps it.
    const auto unitInSamples = [&](uint32_t timeScale) {
        return timeScale == 0 ? 0 : (uint64_t{rate} + timeScale - 1) / timeScale;
    };
    const uint64_t rounding = unitInSamples(track.movieTimeScale) +
                              (track.timeScale >= rate ? 0 : unitInSamples(track.timeScale));
    // Each edit's length is rounded to the nearest unit of the track's time scale, and the time
    // to the nearest sample, as libavformat times the packets after it. The host's time 0 may lie
    // within the silence before the sound, or within the sound, whose part before it is not heard.
    const auto toSamples = [&](uint64_t time) {
        return QT::RescaleNearest(time, track.timeScale, rate);
    };
    const uint64_t origin = toSamples(track.origin);
    if (track.edits.empty()) {
        const uint64_t skipped = std::min(origin, mediaEnd);
        AddSegment(skipped, mediaEnd - skipped);
    }
    uint64_t trackTime = 0;
    for (const QT::Edit& edit : track.edits) {
        const uint64_t duration =
            QT::RescaleNearest(edit.duration, track.movieTimeScale, track.timeScale);
        const uint64_t before = toSamples(trackTime);
        trackTime += std::min(duration, UINT64_MAX - trackTime);
        const uint64_t after = toSamples(trackTime);
        const uint64_t length = std::max(after, origin + mLength) - origin - mLength;
        if (edit.mediaTime < 0 || length == 0) {
            AddSegment(std::nullopt, length);
            continue;
        }
        const uint64_t skipped = std::min(std::max(origin, before) - before, after - before);
        const uint64_t start =
            QT::Rescale(uint64_t(edit.mediaTime), track.timeScale, rate) + skipped;
        const uint64_t available = mediaEnd - std::min(mediaEnd, start);
        const bool isLast = &edit == &track.edits.back();
        if (isLast ? length + rounding > available : length > available && track.isCutShort) {
            AddSegment(start, available);
            break;
        }
        AddSegment(start, std::min(length, available));
        AddSegment(std::nullopt, length - std::min(length, available));
    }
    // Sound that outlasts the pictures beside it is cut to them, counted from the first one: to
    // their length at the nearest sample, as libavformat reads an edit of that length in a sound
    // track, and as a trim states the sound that ends with its pictures.
    if (track.picturesLength && track.picturesTimeScale > 0) {
        mLength = std::min(
            mLength, QT::RescaleNearest(*track.picturesLength, track.picturesTimeScale, rate));
        std::erase_if(mSegments, [&](const Segment& segment) { return segment.start >= mLength; });
    }
}

void SoundStream::AddSegment(std::optional<uint64_t> mediaStart, uint64_t length)
{
    if (length > kLongestStream - mLength)
        throw Refusal{"the edits of a sound track are too long"};
    if (length > 0)
        mSegments.push_back({mLength, mediaStart});
    mLength += length;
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
