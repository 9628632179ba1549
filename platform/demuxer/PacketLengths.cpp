/*
 * Finds how many samples each packet decodes to, either from the movie's tables with a short trial
 * or by decoding every packet. The result can be written to an index file and read back in place
 * of a full parse. Hashes in the file's header tie it to the movie and to the lengths it holds.
 */
#include "platform/demuxer/PacketLengths.h"

#include "platform/core/Hashes.h"
#include "platform/demuxer/PacketDecoder.h"
#include "platform/foundation/File.h"

#include <cstring>

namespace Demuxer {
namespace {

using vodurav::utility::Guid;
using vodurav::utility::Murmur3Mixer;

// How many leading packets ReadPacketLengths decodes to test the tables; later ones rest on the
// tables alone.
constexpr size_t kPacketsTried = 8;

// Written and read as raw bytes, so its layout is the file format.
struct IndexHeader
{
    std::array<char, 8> magic{'T', 'V', 'L', 'I', 'D', 'X', '0', '1'};
    Guid::Bytes mediaHash{};
    Guid::Bytes lengthsHash{};

    bool operator==(const IndexHeader&) const = default;
};

// Hashes each track's codec kind, extradata and packet layout, then the lengths apart. Writer and
// reader both call this, so a change to what is mixed, or to its order, makes existing index files
// stale.
IndexHeader MakeIndexHeader(const MovieContents& movie, std::span<const PacketLengths> lengths)
{
    Murmur3Mixer media;
    for (const SoundTrack& track : movie.soundTracks) {
        const AVCodecParameters& parameters = *track.parameters;
        media.Mix(track.codec->kind).Mix(track.packets.size());
        if (parameters.extradata)
            media.Mix(parameters.extradata, size_t(parameters.extradata_size));
        for (const Packet& packet : track.packets)
            media.Mix(packet.offset).Mix(packet.size).Mix(packet.duration);
    }
    Murmur3Mixer content;
    for (const PacketLengths& track : lengths)
        content.Mix(track.data(), track.size() * sizeof(uint32_t));
    return {.mediaHash = media.ToGuid().GuidToBytes(),
            .lengthsHash = content.ToGuid().GuidToBytes()};
}

// Counts samples per channel: 4096 bytes of 16-bit stereo are 1024.
std::optional<uint32_t> DecodedLength(PacketDecoder& decoder, size_t packet)
{
    const auto samples = decoder.Decode(packet);
    if (!samples)
        return std::nullopt;
    return uint32_t(samples->size() / decoder.GetFormat().BytesPerFrame());
}

} // namespace

// Codecs with a lead-in are taken to give the first packet's length every time. For others the
// length follows the size: if 4096 bytes give 1024 samples, 2048 give 512. The decoder's
// constructor has already refused an empty track or an unreadable first packet, so `first.size` is
// not 0.
PacketLengths ReadPacketLengths(const MediaSource& source, const SoundTrack& track)
{
    PacketDecoder decoder(source, track);
    const Packet& first = track.packets.front();
    const uint32_t firstLength = DecodedLength(decoder, 0).value_or(0);
    const bool isCodedInFrames = track.codec->leadIn > 0;

    PacketLengths lengths;
    for (const Packet& packet : track.packets) {
        const auto length = isCodedInFrames
                                ? firstLength
                                : uint32_t(uint64_t{firstLength} * packet.size / first.size);
        const size_t index = lengths.size();
        const bool isLast = index + 1 == track.packets.size();
        // Durations count samples only when the time scale equals the rate. The last packet may
        // state less than it decodes to, such as 600 of 1024, but not more.
        if (track.timeScale != decoder.GetFormat().rate ||
            (isLast ? packet.duration > length : packet.duration != length) ||
            (index < kPacketsTried && DecodedLength(decoder, index) != length))
            throw Refusal{"the tables do not say where each sample lies"};
        lengths.push_back(length);
    }
    return lengths;
}

PacketLengths CountPacketLengths(const MediaSource& source, const SoundTrack& track)
{
    PacketDecoder decoder(source, track);
    PacketLengths lengths;
    size_t damaged = 0;
    for (size_t index = 0; index < track.packets.size(); ++index) {
        const auto length = DecodedLength(decoder, index);
        // Of ten packets five may be damaged; the sixth throws. The first must decode, since there
        // is no earlier length to repeat.
        if (!length && (lengths.empty() || ++damaged > track.packets.size() / 2))
            throw Refusal{"a sound track does not decode"};
        // A damaged packet keeps its place, so that what follows stays in time.
        lengths.push_back(length ? *length : lengths.back());
    }
    return lengths;
}

bool WriteIndexFile(const char16_t* path, const MovieContents& movie,
                    std::span<const PacketLengths> lengths)
{
    const IndexHeader header = MakeIndexHeader(movie, lengths);
    KVL::File file;
    const auto write = [&](const PacketLengths& track) {
        return file.Write(track.data(), track.size() * sizeof(uint32_t)) == KVL::kOk;
    };
    // The chain stops at the first failure, and Close counts too. A file left incomplete is
    // refused by ReadIndexFile.
    return file.Create(path, KVL::File::Access::Write, KVL::File::Disposition::CreateAlways) ==
               KVL::kOk &&
           file.Write(&header, sizeof header) == KVL::kOk && std::ranges::all_of(lengths, write) &&
           file.Close() == KVL::kOk;
}

std::vector<PacketLengths> ReadIndexFile(const char16_t* path, const MovieContents& movie)
{
    const QT::MediaFile file(QT::ToFilePath(path));
    uint64_t offset = 0;
    const auto read = [&](void* destination, size_t size) {
        const QT::ByteBlock bytes = file.Read(offset, size);
        if (bytes.size() != size)
            throw Refusal{"an index file is cut short"};
        std::ranges::copy(bytes, static_cast<uint8_t*>(destination));
        offset += size;
    };

    IndexHeader header;
    read(&header, sizeof header);
    std::vector<PacketLengths> lengths;
    // The file stores no counts; the movie's packet counts say how much to read. Tracks of 100 and
    // 50 packets take 600 bytes after the header. A file with only a header, as written for video,
    // gives no lengths.
    if (file.Size() > sizeof header) {
        for (const SoundTrack& track : movie.soundTracks) {
            PacketLengths& ofTrack = lengths.emplace_back(track.packets.size());
            read(ofTrack.data(), ofTrack.size() * sizeof(uint32_t));
        }
    }
    // Bytes left over are refused, as is a header that differs from one rebuilt from this movie
    // and the lengths just read.
    if (offset != file.Size() || header != MakeIndexHeader(movie, lengths))
        throw Refusal{"an index file is damaged or stale"};
    return lengths;
}

} // namespace Demuxer
