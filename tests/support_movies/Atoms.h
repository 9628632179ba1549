// Builds atoms as strings of bytes, and finds them again. It shares nothing with the parser.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

/// A big-endian number of that many bytes.
std::string BigEndian(uint64_t value, int byteCount);
uint64_t ReadBigEndian(std::string_view bytes, size_t offset, int byteCount);

inline std::string U8(uint64_t value)
{
    return BigEndian(value, 1);
}
inline std::string U16(uint64_t value)
{
    return BigEndian(value, 2);
}
inline std::string U32(uint64_t value)
{
    return BigEndian(value, 4);
}
inline std::string U64(uint64_t value)
{
    return BigEndian(value, 8);
}
inline std::string Zeros(size_t count)
{
    return std::string(count, '\0');
}

/// A length byte and the text, in a field of fixed size.
std::string PascalText(std::string_view text, size_t fieldSize);

std::string Atom(std::string_view type, std::string_view body);

/// An item of user data that holds a text, such as "\xA9" "REL" or a timecode's "name".
std::string TextAtom(std::string_view type, std::string_view text);

/// The body of the atom at that path, as a view into `atoms`; `index` chooses among the matches of
/// the path's last type. Empty when there is none.
std::string_view AtomBody(std::string_view atoms, std::initializer_list<std::string_view> path,
                          int index = 0);

// Sample descriptions, each with data reference 1

std::string VideoDescription(std::string_view codec, int width, int height, int depth = 24,
                             std::string_view extensions = {}, std::string_view name = {});

struct SoundFormat
{
    std::string code = "sowt";
    int channels = 2;
    int bits = 16;
    int sampleRate = 48000;
    int version = 0;
    int bytesPerFrame = 0; ///< for versions 1 and 2
    uint32_t flags = 0;    ///< for version 2
    std::string extensions;
};
std::string SoundDescription(const SoundFormat& format);

/// A 'chan' atom with one label for each channel: 1 to 6 are L, R, C, LFE, Ls and Rs.
std::string ChannelLabels(std::initializer_list<uint32_t> labels);

/// The description with further extension atoms at its end.
std::string WithExtensions(std::string_view description, std::string_view extensions);

/// A fragmented movie `file` whose track has `descriptions` in place of its one, and whose
/// fragments take the second from the fragment `second` (from 0) on; the random-access index, which
/// locates the fragments that this moves, is left out. Nothing where a fragment that takes the
/// second is not the base of its runs' data, each of which names its offset.
std::optional<std::string> WithFragmentDescriptions(std::string_view file,
                                                    const std::vector<std::string>& descriptions,
                                                    size_t second);

// Data references

/// The levels lead from the movie up to the folder shared with the target and down again, both
/// counting the file itself; -1 for no relative place.
std::string AliasReference(std::string_view absolutePath, int levelsUp = -1, int levelsDown = -1);
std::string UrlReference(std::string_view url);

} // namespace Testing
