#include "platform/client/server/MovieAtoms.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace LobrinServer {
namespace {

// Where the fields lie in the body of a 'tkhd' after version and flags; version 1 widens the
// times to 64 bits.
constexpr size_t kTrackIdAt[2] = {12, 20};
// In the body of an 'hdlr': version and flags, then the component type, then its subtype.
constexpr size_t kHandlerSubtypeAt = 8;

} // namespace

DescriptorCloser::~DescriptorCloser()
{
    if (descriptor >= 0) {
        close(descriptor);
    }
}

bool ReadFileAt(int descriptor, std::string& bytes, uint64_t offset)
{
    return pread(descriptor, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
}

uint64_t ReadBig(std::string_view bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value = value << 8 | uint8_t(bytes[at + index]);
    }
    return value;
}

void WriteBig(std::string& bytes, size_t at, size_t width, uint64_t value)
{
    for (size_t index = width; index-- > 0; value >>= 8) {
        bytes[at + index] = char(value & 0xFF);
    }
}

void AppendBig(std::string& bytes, size_t width, uint64_t value)
{
    bytes.resize(bytes.size() + width);
    WriteBig(bytes, bytes.size() - width, width, value);
}

std::optional<std::vector<Atom>> SplitAtoms(std::string_view body)
{
    std::vector<Atom> atoms;
    for (size_t at = 0; at < body.size();) {
        const size_t left = body.size() - at;
        if (left < kShortAtomHeader) {
            return std::nullopt;
        }
        uint64_t size = ReadBig(body, at, 4);
        size_t header = kShortAtomHeader;
        if (size == 1) {
            if (left < kLongAtomHeader) {
                return std::nullopt;
            }
            size = ReadBig(body, at + kShortAtomHeader, 8);
            header = kLongAtomHeader;
        } else if (size == 0) {
            size = left;
        }
        if (size < header || size > left) {
            return std::nullopt;
        }
        atoms.push_back({uint32_t(ReadBig(body, at + 4, 4)), header, body.substr(at, size)});
        at += size;
    }
    return atoms;
}

const Atom* FindAtom(const std::vector<Atom>& atoms, uint32_t type)
{
    const auto found = std::find_if(atoms.begin(), atoms.end(),
                                    [&](const Atom& atom) { return atom.type == type; });
    return found == atoms.end() ? nullptr : &*found;
}

std::optional<std::vector<Atom>> ChildrenOf(const std::vector<Atom>& atoms, uint32_t type)
{
    const Atom* atom = FindAtom(atoms, type);
    return atom ? SplitAtoms(atom->Body()) : std::nullopt;
}

std::string WrapAtom(uint32_t type, std::string_view body)
{
    std::string atom;
    if (body.size() + kShortAtomHeader <= std::numeric_limits<uint32_t>::max()) {
        AppendBig(atom, 4, body.size() + kShortAtomHeader);
        AppendBig(atom, 4, type);
    } else {
        AppendBig(atom, 4, 1);
        AppendBig(atom, 4, type);
        AppendBig(atom, 8, body.size() + kLongAtomHeader);
    }
    atom += body;
    return atom;
}

std::optional<std::pair<uint64_t, uint64_t>> FindMovieAtom(int descriptor, uint64_t fileSize)
{
    std::string header(kLongAtomHeader, '\0');
    for (uint64_t at = 0; fileSize - at >= kShortAtomHeader;) {
        header.resize(std::min<uint64_t>(kLongAtomHeader, fileSize - at));
        if (!ReadFileAt(descriptor, header, at)) {
            return std::nullopt;
        }
        uint64_t size = ReadBig(header, 0, 4);
        if (size == 1) {
            size = header.size() == kLongAtomHeader ? ReadBig(header, kShortAtomHeader, 8) : 0;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < kShortAtomHeader || size > fileSize - at) {
            return std::nullopt;
        }
        if (ReadBig(header, 4, 4) == FourCC("moov")) {
            return std::pair(at, size);
        }
        at += size;
    }
    return std::nullopt;
}

std::optional<std::string> ReadMovieAtom(const std::string& path)
{
    const DescriptorCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status = {};
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0) {
        return std::nullopt;
    }
    const auto place = FindMovieAtom(file.descriptor, uint64_t(status.st_size));
    std::optional<std::string> movie;
    if (place) {
        movie.emplace(place->second, '\0');
        if (!ReadFileAt(file.descriptor, *movie, place->first)) {
            movie.reset();
        }
    }
    return movie;
}

std::optional<std::vector<Atom>> MovieChildren(std::string_view movie)
{
    const auto atoms = SplitAtoms(movie);
    return atoms && atoms->size() == 1 && atoms->front().type == FourCC("moov")
               ? SplitAtoms(atoms->front().Body())
               : std::nullopt;
}

std::optional<std::vector<Atom>> SampleTableOf(const Atom& track)
{
    const auto children = SplitAtoms(track.Body());
    const auto media = children ? ChildrenOf(*children, FourCC("mdia")) : std::nullopt;
    const auto info = media ? ChildrenOf(*media, FourCC("minf")) : std::nullopt;
    return info ? ChildrenOf(*info, FourCC("stbl")) : std::nullopt;
}

uint32_t TrackIdOf(const Atom& track)
{
    const auto children = SplitAtoms(track.Body());
    const Atom* header = children ? FindAtom(*children, FourCC("tkhd")) : nullptr;
    if (!header || header->Body().empty() || uint8_t(header->Body()[0]) > 1) {
        return 0;
    }
    const size_t at = kTrackIdAt[uint8_t(header->Body()[0])];
    return header->Body().size() >= at + 4 ? uint32_t(ReadBig(header->Body(), at, 4)) : 0;
}

uint32_t HandlerOf(const Atom& track)
{
    const auto children = SplitAtoms(track.Body());
    const auto media = children ? ChildrenOf(*children, FourCC("mdia")) : std::nullopt;
    const Atom* handler = media ? FindAtom(*media, FourCC("hdlr")) : nullptr;
    return handler && handler->Body().size() >= kHandlerSubtypeAt + 4
               ? uint32_t(ReadBig(handler->Body(), kHandlerSubtypeAt, 4))
               : 0;
}

} // namespace LobrinServer
