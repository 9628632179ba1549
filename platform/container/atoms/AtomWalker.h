// The one way in which atoms are found. A child never reaches beyond its parent, and the walker
// does not recurse: nesting is only as deep as the tables of readers that call it.
#pragma once

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/ByteReader.h"

#include <initializer_list>
#include <optional>

namespace QT {

inline constexpr size_t kAtomHeaderSize = 8;
inline constexpr size_t kLargeAtomHeaderSize = 16;

struct AtomHeader
{
    uint32_t type = 0;
    uint64_t headerSize = 0;
    uint64_t bodySize = 0; ///< clipped to the parent
    bool isClipped = false;
};

/// `start` holds the atom's first bytes and `room` is what its parent has left. Nothing when no
/// atom begins here.
std::optional<AtomHeader> ReadAtomHeader(Bytes start, uint64_t room);

struct Atom
{
    uint32_t type = 0;
    Bytes body;
};

class AtomWalker
{
public:
    explicit AtomWalker(Bytes parent) : mRest(parent) {}

    std::optional<Atom> Next();

private:
    Bytes mRest;
};

/// The body of the atom reached by taking the first child of each type in turn.
std::optional<Bytes> FindAtom(Bytes parent, std::initializer_list<uint32_t> path);

/// A reader of that body, with nothing to read when there is no such atom.
ByteReader OpenAtom(Bytes parent, std::initializer_list<uint32_t> path);

/// The field atom ('fiel') among a sample description's extension atoms. Older writers wrapped
/// it whole in a 'glbl' atom, whose body is then that atom and nothing else; it counts there too,
/// as it does on the movie client's road. Of two, the later counts.
ByteReader OpenFieldAtom(Bytes extensions);

template <class Target>
struct AtomReader
{
    uint32_t type;
    void (*read)(ByteReader body, Target& target);
};

/// Hands each child to the reader of its type; children of other types are passed over.
template <class Target, size_t kCount>
void ReadChildren(Bytes parent, const AtomReader<Target> (&readers)[kCount], Target& target)
{
    AtomWalker walker(parent);
    while (const auto atom = walker.Next()) {
        for (const auto& reader : readers) {
            if (reader.type == atom->type)
                reader.read(ByteReader(atom->body), target);
        }
    }
}

} // namespace QT
