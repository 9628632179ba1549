/*
 * Splits a block of bytes into sibling atoms and finds children by type. Every search here steps
 * with AtomWalker::Next, which trusts ReadAtomHeader for the bounds and stops at the first header
 * that it rejects, so atoms behind a malformed one are not seen.
 */
#include "platform/container/atoms/AtomWalker.h"

namespace QT {
namespace {

constexpr uint64_t kSizeToTheEnd = 0;
constexpr uint64_t kSizeFollows = 1;

std::optional<Bytes> FindChild(Bytes parent, uint32_t type)
{
    AtomWalker walker(parent);
    while (const auto atom = walker.Next()) {
        if (atom->type == type)
            return atom->body;
    }
    return std::nullopt;
}

} // namespace

std::optional<AtomHeader> ReadAtomHeader(Bytes start, uint64_t room)
{
    ByteReader reader(start);
    uint64_t size = reader.U32();
    AtomHeader header{.type = reader.U32(), .headerSize = kAtomHeaderSize};
    if (size == kSizeFollows) {
        size = reader.U64();
        header.headerSize = kLargeAtomHeaderSize;
    } else if (size == kSizeToTheEnd) {
        size = room;
    }
    // This also keeps the subtraction below from wrapping. A size of 100 with room for 60 gives a
    // body of 52 after an 8-byte header, marked as clipped.
    if (!reader.Ok() || std::min(size, room) < header.headerSize)
        return std::nullopt;
    header.bodySize = std::min(size, room) - header.headerSize;
    header.isClipped = size > room;
    return header;
}

std::optional<Atom> AtomWalker::Next()
{
    const auto header = ReadAtomHeader(mRest, mRest.size());
    if (!header)
        return std::nullopt;
    const Atom atom{header->type, mRest.subspan(header->headerSize, header->bodySize)};
    // An accepted header takes at least 8 bytes, so each step shortens the rest and the walk ends.
    mRest = mRest.subspan(header->headerSize + header->bodySize);
    return atom;
}

std::optional<Bytes> FindAtom(Bytes parent, std::initializer_list<uint32_t> path)
{
    std::optional<Bytes> found = parent;
    for (const uint32_t type : path) {
        // A missing step leaves `found` empty to the end. There is no going back to try a second
        // parent of the same type.
        if (found)
            found = FindChild(*found, type);
    }
    return found;
}

ByteReader OpenAtom(Bytes parent, std::initializer_list<uint32_t> path)
{
    return ByteReader(FindAtom(parent, path).value_or(Bytes()));
}

ByteReader OpenFieldAtom(Bytes extensions)
{
    Bytes field;
    AtomWalker walker(extensions);
    while (const auto atom = walker.Next()) {
        if (atom->type == MakeFourCC("fiel")) {
            field = atom->body;
        } else if (atom->type == MakeFourCC("glbl")) {
            const auto inner = ReadAtomHeader(atom->body, atom->body.size());
            // The inner atom counts only if it fills the wrapper exactly, with neither clipping
            // nor bytes left over.
            if (inner && inner->type == MakeFourCC("fiel") && !inner->isClipped &&
                inner->headerSize + inner->bodySize == atom->body.size())
                field = atom->body.subspan(inner->headerSize);
        }
    }
    return ByteReader(field);
}

} // namespace QT
