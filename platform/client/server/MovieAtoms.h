// The few atom tools that the trim needs to rewrite the header that the muxer has just written:
// atoms as views of their bytes, split, found and wrapped again. Atoms are read by the container
// parser's walker (QT::ReadAtomHeader, QT::FindAtom); what is rewritten must be whole, so a child
// that the walker would clip to its parent is refused here.
#pragma once

#include "platform/container/atoms/AtomWalker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LobrinServer {

/// The same bytes, as the container parser reads them.
inline QT::Bytes AsBytes(std::string_view bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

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

/// The atoms that fill `body` exactly; nothing when one runs past it, or a header does.
std::optional<std::vector<Atom>> SplitAtoms(std::string_view body);
const Atom* FindAtom(const std::vector<Atom>& atoms, uint32_t type);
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

/// The ID in a track's 'tkhd'; 0 when there is none.
uint32_t TrackIdOf(const Atom& track);
/// The handler's kind of media in a track's 'mdia' ('vide', 'soun', 'tmcd'); 0 when none.
uint32_t HandlerOf(const Atom& track);

} // namespace LobrinServer
