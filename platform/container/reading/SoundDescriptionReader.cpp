// Reads sound descriptions of versions 0, 1 and 2, and brings the many ways of describing
// uncompressed samples down to one format code.
#include "platform/container/reading/Readers.h"

#include <bit>
#include <cmath>

namespace QT {
namespace {

// Fills SoundFields from a sound description and finds one format code for uncompressed samples.
// ReadSoundFields takes the common fields, lets versions 1 and 2 add to them or replace them, and
// derives the stored width of a sample. PcmKindOf then judges number type, width and byte order,
// and SetPcmFormat looks these up in kPcmFormats. Without a matching row pcmFormat stays 0.
enum class Number
{
    Unsigned,
    Signed,
    Float,
};

struct PcmKind
{
    Number number = Number::Signed;
    uint32_t bits = 0;
    bool isLittleEndian = false;
};

struct PcmFormat
{
    Number number;
    uint32_t bits;
    uint32_t bigEndian;
    uint32_t littleEndian;
};

// Single bytes have no order, so the 8-bit rows repeat their code. A kind without a row, such as
// unsigned 16-bit, gets no code.
constexpr PcmFormat kPcmFormats[] = {
    {Number::Unsigned, 8, MakeFourCC("raw "), MakeFourCC("raw ")},
    {Number::Signed, 8, MakeFourCC("twos"), MakeFourCC("twos")},
    {Number::Signed, 16, MakeFourCC("16be"), MakeFourCC("16le")},
    {Number::Signed, 24, MakeFourCC("in24"), MakeFourCC("42ni")},
    {Number::Signed, 32, MakeFourCC("in32"), MakeFourCC("23ni")},
    {Number::Float, 32, MakeFourCC("fl32"), MakeFourCC("23lf")},
    {Number::Float, 64, MakeFourCC("fl64"), MakeFourCC("46lf")},
};

enum LinearPcmFlag : uint32_t
{
    kIsFloat = 1,
    kIsBigEndian = 2,
    kIsSigned = 4,
    kIsAlignedHigh = 16,
    kIsNotInterleaved = 32,
};

/// Fields that only the later versions have; 0 when absent.
struct Packing
{
    uint32_t flags = 0;
    uint32_t bytesPerFrame = 0;
};

Packing ReadVersion1(ByteReader& reader)
{
    const uint32_t framesPerPacket = reader.U32();
    reader.Skip(4); // bytes in a packet of one channel
    const uint32_t bytesPerPacket = reader.U32();
    reader.Skip(4); // bytes in a decoded sample
    return {.bytesPerFrame = framesPerPacket ? bytesPerPacket / framesPerPacket : 0};
}

Packing ReadVersion2(ByteReader& reader, SoundFields& sound)
{
    // Larger numbers become 0 instead of wrapping in the cast, where 65537 channels would pass for
    // 1.
    const auto small = [](uint32_t n) { return static_cast<uint16_t>(n <= INT16_MAX ? n : 0); };
    reader.Skip(4); // size of the fixed fields
    const double rate = std::bit_cast<double>(reader.U64());
    // A NaN fails both comparisons and gives 0 as well, so lround only sees values that fit.
    sound.sampleRate = rate > 0 && rate < INT32_MAX ? static_cast<uint32_t>(std::lround(rate)) : 0;
    sound.channelCount = small(reader.U32());
    reader.Skip(4); // a constant
    sound.bitsPerSample = small(reader.U32());
    const uint32_t flags = reader.U32();
    const uint32_t bytesPerPacket = reader.U32();
    const uint32_t framesPerPacket = reader.U32();
    return {flags, framesPerPacket ? bytesPerPacket / framesPerPacket : 0};
}

bool SaysLittleEndian(Bytes extensions)
{
    return OpenAtom(extensions, {MakeFourCC("wave"), MakeFourCC("enda")}).U16() != 0 ||
           OpenAtom(extensions, {MakeFourCC("enda")}).U16() != 0;
}

std::optional<PcmKind> LinearPcmKind(const SoundFields& sound, uint32_t flags)
{
    const bool isPadded = sound.storedBitsPerSample > sound.bitsPerSample;
    // SetPcmFormat treats padding as the low bits of a wider sample. 24 bits in 32 therefore
    // qualify only when aligned high. With a single channel, the interleaving flag makes no
    // difference.
    if ((isPadded && !(flags & kIsAlignedHigh)) ||
        ((flags & kIsNotInterleaved) && sound.channelCount > 1))
        return std::nullopt;
    const Number whole = flags & kIsSigned ? Number::Signed : Number::Unsigned;
    return PcmKind{flags & kIsFloat ? Number::Float : whole, sound.bitsPerSample,
                   !(flags & kIsBigEndian)};
}

PcmKind IsoPcmKind(Number number, Bytes extensions)
{
    ByteReader pcmC = OpenAtom(extensions, {MakeFourCC("pcmC")});
    pcmC.Version();
    // The flags come before the width, so they must be read first; their lowest bit gives the byte
    // order.
    const bool isLittleEndian = pcmC.U8() & 1;
    return {number, pcmC.U8(), isLittleEndian};
}

std::optional<PcmKind> PcmKindOf(const Description& description, Bytes extensions, uint32_t flags)
{
    const uint32_t bits = description.sound.bitsPerSample;
    switch (description.format) {
    case 0:
    case MakeFourCC("NONE"):
    case MakeFourCC("raw "):
        return PcmKind{bits == 8 ? Number::Unsigned : Number::Signed, bits, false};
    case MakeFourCC("twos"):
        return PcmKind{Number::Signed, bits, SaysLittleEndian(extensions)};
    case MakeFourCC("sowt"):
        return PcmKind{Number::Signed, bits, true};
    case MakeFourCC("in24"):
        // From here to 'fl64' the format itself fixes the width, whatever bitsPerSample states.
        return PcmKind{Number::Signed, 24, SaysLittleEndian(extensions)};
    case MakeFourCC("in32"):
        return PcmKind{Number::Signed, 32, SaysLittleEndian(extensions)};
    case MakeFourCC("fl32"):
        return PcmKind{Number::Float, 32, SaysLittleEndian(extensions)};
    case MakeFourCC("fl64"):
        return PcmKind{Number::Float, 64, SaysLittleEndian(extensions)};
    case MakeFourCC("lpcm"):
        return LinearPcmKind(description.sound, flags);
    case MakeFourCC("ipcm"):
        return IsoPcmKind(Number::Signed, extensions);
    case MakeFourCC("fpcm"):
        return IsoPcmKind(Number::Float, extensions);
    default:
        return std::nullopt;
    }
}

void SetPcmFormat(const PcmKind& kind, SoundFields& sound)
{
    // Padding lies below the sample's own bits, so that it reads as a sample of the stored width.
    const auto stored = std::max(sound.storedBitsPerSample, static_cast<uint16_t>(kind.bits));
    for (const PcmFormat& format : kPcmFormats) {
        // A format without channels gets no code, as its frames would have no bytes.
        if (format.number == kind.number && format.bits == stored && sound.channelCount > 0) {
            sound.pcmFormat = kind.isLittleEndian ? format.littleEndian : format.bigEndian;
            sound.bitsPerSample = sound.storedBitsPerSample = stored;
        }
    }
}

} // namespace

void ReadSoundFields(ByteReader& reader, uint8_t tableVersion, Description& description)
{
    SoundFields& sound = description.sound;
    const uint16_t version = reader.U16();
    reader.Skip(6); // revision, vendor
    sound.channelCount = static_cast<uint16_t>(std::max<int16_t>(reader.I16(), 0));
    sound.bitsPerSample = reader.U16();
    reader.Skip(4); // compression ID, packet size
    // The rate is 16.16 fixed point and only the whole part is kept: 0xAC440000 gives 44100.
    sound.sampleRate = reader.U32() >> 16;

    // In a table of version 1, which only MP4 files have, no version brings further fields.
    Packing packing;
    if (tableVersion == 0 && version == 1)
        packing = ReadVersion1(reader);
    else if (tableVersion == 0 && version == 2)
        packing = ReadVersion2(reader, sound);

    constexpr uint32_t kWidestSample = 8;
    // A frame of 6 bytes with 2 channels gives 3 bytes, so 24 bits. Without channels the divisor
    // is 1, which avoids a division by zero.
    const uint32_t storedBytes = packing.bytesPerFrame / std::max<uint32_t>(sound.channelCount, 1);
    // More than 8 bytes cannot be a single number of a known format, so the width counts as
    // unknown.
    sound.storedBitsPerSample = storedBytes <= kWidestSample ? storedBytes * 8 : 0;
    // The rest of the entry is the extensions only now that the version's fields are consumed. An
    // entry that ended too early gets no code.
    if (const auto kind = PcmKindOf(description, reader.Rest(), packing.flags); kind && reader.Ok())
        SetPcmFormat(*kind, sound);
    // Without a code the derived width is dropped, so both widths agree here too.
    if (sound.pcmFormat == 0)
        sound.storedBitsPerSample = sound.bitsPerSample;
}

} // namespace QT
