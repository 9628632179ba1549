/*
 * Writes QuickTime atoms from the inside out: the builders join fixed-width fields into a body,
 * and Atom puts the size and type in front, so that one result can serve as the body of the next.
 * AtomBody goes the other way and walks down a path of types with ChildBody.
 * WithFragmentDescriptions does both, taking a whole movie apart and wrapping its atoms anew, so
 * that the sizes of the containers follow their changed contents. Nothing here keeps state between
 * calls.
 */
#include "tests/support_movies/Atoms.h"

#include <bit>
#include <functional>

namespace Testing {
namespace {

constexpr size_t kHeaderSize = 8;

// Walks the atoms that lie side by side in `atoms` and gives the body of match number `index`,
// from 0. It does not descend; AtomBody calls it once for each level.
std::string_view ChildBody(std::string_view atoms, std::string_view type, int index)
{
    while (atoms.size() >= kHeaderSize) {
        // A 32-bit size of 1 says that the real size follows the type in 64 bits, which makes the
        // header 16 bytes long.
        const bool isLarge = ReadBigEndian(atoms, 0, 4) == 1;
        const size_t headerSize = isLarge ? 2 * kHeaderSize : kHeaderSize;
        const size_t size = isLarge ? ReadBigEndian(atoms, 8, 8) : ReadBigEndian(atoms, 0, 4);
        // A size below the header's own would never move the walk forward, and one beyond the rest
        // would reach outside the view. Either ends the search, as does a size of 0.
        if (size < headerSize || size > atoms.size())
            break;
        // `index` counts down on matches only, since && skips the decrement for other types.
        if (atoms.substr(4, 4) == type && index-- == 0)
            return atoms.substr(headerSize, size - headerSize);
        atoms.remove_prefix(size);
    }
    return {};
}

std::string Description(std::string_view code, const std::string& fields)
{
    return Atom(code, Zeros(6) + U16(1) + fields);
}

} // namespace

std::string BigEndian(uint64_t value, int byteCount)
{
    // The count is already lowered inside the loop: 0x1234 in two bytes is shifted by 8, then by
    // 0, giving 12 34. Higher bytes are dropped, so -1 in two bytes becomes FF FF.
    std::string bytes;
    while (byteCount-- > 0)
        bytes += static_cast<char>(value >> (8 * byteCount));
    return bytes;
}

uint64_t ReadBigEndian(std::string_view bytes, size_t offset, int byteCount)
{
    uint64_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes before it.
    // Reading past the end throws, by at().
    for (int i = 0; i < byteCount; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

std::string PascalText(std::string_view text, size_t fieldSize)
{
    // Longer text is cut to leave room for the length byte, so `fieldSize` must be at least 1.
    // "Disk" in 28 bytes is the byte 4, the text and 23 zeros.
    text = text.substr(0, fieldSize - 1);
    return U8(text.size()) + std::string(text) + Zeros(fieldSize - 1 - text.size());
}

std::string Atom(std::string_view type, std::string_view body)
{
    // The size counts the header too: a body of 4 bytes gives 12. `type` must have four characters
    // for that to hold.
    return U32(kHeaderSize + body.size()).append(type).append(body);
}

std::string TextAtom(std::string_view type, std::string_view text)
{
    // The length covers the text alone, not the two zero bytes of language code after it.
    return Atom(type, (U16(text.size()) + U16(0)).append(text));
}

std::string_view AtomBody(std::string_view atoms, std::initializer_list<std::string_view> path,
                          int index)
{
    // Iterates by reference because the last type is told by its address. The types before it take
    // their first match; once one is missing, the empty view finds nothing further down.
    for (const std::string_view& type : path)
        atoms = ChildBody(atoms, type, &type == path.end() - 1 ? index : 0);
    return atoms;
}

std::string VideoDescription(std::string_view codec, int width, int height, int depth,
                             std::string_view extensions, std::string_view name)
{
    constexpr uint32_t kNormalQuality = 512;
    constexpr uint32_t kResolution = 72 << 16;
    // The resolutions are 16.16 fixed point, hence the shift of 72. After them come a data size of
    // 0, one frame per sample, the name, the depth and 0xFFFF for no colour table.
    return Description(codec, Zeros(12) + U32(kNormalQuality) + U16(width) + U16(height) +
                                  U32(kResolution) + U32(kResolution) + U32(0) + U16(1) +
                                  PascalText(name, 32) + U16(depth) + U16(0xFFFF) +
                                  std::string(extensions));
}

std::string SoundDescription(const SoundFormat& format)
{
    std::string fields = U16(format.version) + Zeros(6);
    if (format.version == 2) {
        // 72 is the size of this description without extensions: 16 bytes up to the data
        // reference, 8 of version and zeros, and 48 here. The rate is stored as the bits of a
        // double.
        fields += U16(3) + U16(16) + U16(0xFFFE) + U16(0) + U32(0x10000) + U32(72) +
                  U64(std::bit_cast<uint64_t>(static_cast<double>(format.sampleRate))) +
                  U32(format.channels) + U32(0x7F000000) + U32(format.bits) + U32(format.flags) +
                  U32(format.bytesPerFrame) + U32(1);
    } else {
        // The rate is the whole part of a 16.16 number, so this layout holds at most 65535.
        fields +=
            U16(format.channels) + U16(format.bits) + U32(0) + U16(format.sampleRate) + U16(0);
    }
    if (format.version == 1) {
        // Samples per packet, bytes per packet of one channel, bytes per frame and bytes per
        // sample. Stereo with 6 bytes per frame gives 1, 3, 6, 2; `channels` must not be 0.
        fields += U32(1) + U32(format.bytesPerFrame / format.channels) + U32(format.bytesPerFrame) +
                  U32(2);
    }
    return Description(format.code, fields + format.extensions);
}

std::string ChannelLabels(std::initializer_list<uint32_t> labels)
{
    // Each label takes 20 bytes, the 16 zeros being its flags and coordinates. Two labels make a
    // body of 16 + 40 bytes.
    std::string body = Zeros(12) + U32(labels.size());
    for (const uint32_t label : labels)
        body += U32(label) + Zeros(16);
    return Atom("chan", body);
}

std::string WithExtensions(std::string_view description, std::string_view extensions)
{
    // Wraps the old body anew instead of appending to the atom, so that the size covers the
    // extensions.
    return Atom(description.substr(4, 4),
                std::string(description.substr(kHeaderSize)).append(extensions));
}

std::string AliasReference(std::string_view absolutePath, int levelsUp, int levelsDown)
{
    constexpr uint16_t kColonPathField = 2;
    constexpr uint16_t kPosixPathField = 18;
    const auto field = [](uint16_t type, const std::string& text) {
        // The length leaves out the padding byte that brings odd text to an even size.
        return U16(type) + U16(text.size()) + text + Zeros(text.size() % 2);
    };
    // "/a/b.mov" becomes "Disk:a:b.mov": the leading slash supplies the colon after the volume's
    // name, so the path has to be absolute.
    std::string colonPath = "Disk";
    for (const char character : absolutePath)
        colonPath += character == '/' ? ':' : character;

    const std::string record =
        U16(2) + U16(0) + PascalText("Disk", 28) + Zeros(12) +
        PascalText(absolutePath.substr(absolutePath.rfind('/') + 1), 64) + Zeros(16) +
        U16(levelsUp) + U16(levelsDown) + Zeros(16) + field(kColonPathField, colonPath) +
        field(kPosixPathField, std::string(absolutePath)) + U16(0xFFFF) + U16(0);
    // The alias's own size includes the 4 zero bytes before it and its own 2, hence the 6. The
    // fixed part of the record is 144 bytes, which makes the customary 150.
    return Atom("alis", U32(0) + U32(0) + U16(6 + record.size()) + record);
}

std::string UrlReference(std::string_view url)
{
    // Flags of 0, as flag 1 would say that the data lies in the movie file itself. The text ends
    // with a zero byte.
    return Atom("url ", U32(0).append(url) + '\0');
}

std::optional<std::string> WithFragmentDescriptions(std::string_view file,
                                                    const std::vector<std::string>& descriptions,
                                                    size_t second)
{
    // The new body of 'stsd': version and flags, the number of entries, then the entries, each a
    // whole atom.
    std::string entries = U32(0) + U32(descriptions.size());
    for (const std::string& description : descriptions)
        entries += description;
    size_t fragment = 0;
    bool isShaped = true;
    // A std::function, because the lambda calls itself for the containers. A misshapen size ends
    // only the current level, but `isShaped` then discards the whole result.
    const std::function<std::string(std::string_view)> rebuild = [&](std::string_view atoms) {
        std::string rebuilt;
        for (size_t at = 0; at + kHeaderSize <= atoms.size();) {
            const auto size = size_t(ReadBigEndian(atoms, at, 4));
            if (size < kHeaderSize || size > atoms.size() - at) {
                isShaped = false;
                break;
            }
            const std::string type(atoms.substr(at + 4, 4));
            std::string body(atoms.substr(at + kHeaderSize, size - kHeaderSize));
            at += size;
            if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
                type == "stbl" || type == "moof" || type == "traf") {
                body = rebuild(body);
            } else if (type == "stsd") {
                body = entries;
            } else if (type == "mfhd") {
                // Sequence numbers start at 1. The 'mfhd' comes before the 'traf' in its 'moof',
                // so `fragment` is set by the time the cases below compare it: number 2 is
                // fragment 1.
                fragment = size_t(ReadBigEndian(body, 4, 4)) - 1;
            } else if (type == "tfhd" && fragment >= second) {
                // After the track's ID; the data of its runs then begins four bytes later.
                isShaped = isShaped && !(ReadBigEndian(body, 0, 4) & 0x1);
                // Flag 0x2 announces the description index, whose place is right after the track's
                // ID when no base offset is there. The four new bytes lengthen the 'moof'.
                body.insert(8, U32(2));
                body.replace(0, 4, U32(ReadBigEndian(body, 0, 4) | 0x2));
            } else if (type == "trun" && fragment >= second) {
                isShaped = isShaped && (ReadBigEndian(body, 0, 4) & 0x1);
                // The run's offset counts from the start of the 'moof', so it grows by the same
                // four bytes. It lies at 8, after the flags and the sample count.
                body.replace(8, 4, U32(ReadBigEndian(body, 8, 4) + 4));
            } else if (type == "mfra") {
                continue;
            }
            rebuilt += Atom(type, body);
        }
        return rebuilt;
    };
    std::string rebuilt = rebuild(file);
    return isShaped ? std::optional(std::move(rebuilt)) : std::nullopt;
}

} // namespace Testing
