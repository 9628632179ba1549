// The few atom tools that the trim needs to read a movie's header and rewrite the one that the
// muxer has just written: atoms as views of their bytes, split, found and wrapped again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LobrinServer {

constexpr uint32_t FourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr size_t kShortAtomHeader = 8;
constexpr size_t kLongAtomHeader = 16;

/// Big-endian numbers of `width` bytes; the caller keeps them within the bytes.
uint64_t ReadBig(std::string_view bytes, size_t at, size_t width);
void WriteBig(std::string& bytes, size_t at, size_t width, uint64_t value);
void AppendBig(std::string& bytes, size_t width, uint64_t value);

struct Atom
{
    uint32_t type = 0;
    size_t headerSize = 0;
    std::string_view whole;

    std::string_view Body() const { return whole.substr(headerSize); }
};

/// The atoms that fill `body` exactly; nothing when one runs past it.
std::optional<std::vector<Atom>> SplitAtoms(std::string_view body);
const Atom* FindAtom(const std::vector<Atom>& atoms, uint32_t type);
/// The children of the atom of `type` among `atoms`; nothing when it is missing or not whole.
std::optional<std::vector<Atom>> ChildrenOf(const std::vector<Atom>& atoms, uint32_t type);
std::string WrapAtom(uint32_t type, std::string_view body);

/// Closes a file descriptor, if any, as it goes.
struct DescriptorCloser
{
    int descriptor;
    ~DescriptorCloser();
};

/// Fills `bytes` from the file at `offset`; false when the file holds fewer.
bool ReadFileAt(int descriptor, std::string& bytes, uint64_t offset);

/// Where the file's movie atom begins and how long it is; nothing when the file's top level is
/// not whole up to it, or it has none.
std::optional<std::pair<uint64_t, uint64_t>> FindMovieAtom(int descriptor, uint64_t fileSize);

/// The whole movie atom of the file at `path`; nothing when it cannot be read.
std::optional<std::string> ReadMovieAtom(const std::string& path);

/// The children of a movie atom that is all of `movie`; nothing when it is not whole.
std::optional<std::vector<Atom>> MovieChildren(std::string_view movie);
/// The children of a track's 'stbl'; nothing when it has none that is whole.
std::optional<std::vector<Atom>> SampleTableOf(const Atom& track);

/// The ID in a track's 'tkhd'; 0 when there is none.
uint32_t TrackIdOf(const Atom& track);
/// The handler's kind of media in a track's 'mdia' ('vide', 'soun', 'tmcd'); 0 when none.
uint32_t HandlerOf(const Atom& track);

} // namespace LobrinServer
