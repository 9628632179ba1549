// One sound track as the movie presents it: its edits laid end to end, readable from any sample.
#pragma once

#include "platform/container/tracks/SoundEdits.h"
#include "platform/demuxer/PacketDecoder.h"
#include "platform/demuxer/PacketLengths.h"

namespace Demuxer {

class SoundStream
{
public:
    /// The source and the track must outlive the stream. Throws Refusal.
    SoundStream(const MediaSource& source, const SoundTrack& track, const PacketLengths& lengths);

    const SampleFormat& GetFormat() const { return mDecoder.GetFormat(); }
    AudioKind GetKind() const { return mDecoder.GetKind(); }
    uint64_t GetLength() const { return mLength; }

    /// The samples read: fewer than `count` at the end, before a packet that cannot be read and
    /// where the samples of a file cut short end.
    /// A packet that does not decode is silence, and so is a gap that the tables leave after a
    /// packet's samples.
    uint64_t Read(uint64_t position, uint8_t* buffer, uint64_t count);
    /// The last Read stopped where the samples that the file holds end, before the length that
    /// its tables state: the file is cut short.
    bool EndedEarly() const { return mEndedEarly; }

private:
    using Segment = QT::SoundPiece;

    void LayOutPackets(const SoundTrack& track, const PacketLengths& lengths);
    void LayOutEdits(const SoundTrack& track);
    uint64_t ReadFromPacket(uint64_t mediaPosition, uint8_t* buffer, uint64_t count);
    /// The byte of silence: samples of one byte are unsigned.
    uint8_t GetSilence() const { return GetFormat().bytesPerSample == 1 ? 0x80 : 0; }

    PacketDecoder mDecoder;
    /// The first sample of each packet, and the end of the last: a packet lasts up to the next,
    /// its samples followed by silence where the tables place the next one later.
    std::vector<uint64_t> mPacketStarts{0};
    PacketLengths mLengths;
    std::vector<Segment> mSegments;
    uint64_t mLength = 0;
    bool mEndedEarly = false;
};

} // namespace Demuxer
