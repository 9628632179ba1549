/*
 * Walks all the extension atoms instead of stopping at the first match, so that a later valid
 * matrix replaces an earlier one.
 */
#include "platform/container/atoms/ColourAtom.h"

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/AtomWalker.h"

namespace QT {

int32_t ReadColourMatrix(Bytes extensions)
{
    int32_t named = kUnnamedMatrix;
    AtomWalker walker(extensions);
    while (const auto atom = walker.Next()) {
        if (atom->type != MakeFourCC("colr"))
            continue;
        ByteReader reader(atom->body);
        const uint32_t kind = reader.U32();
        reader.Skip(4); // the primaries and the transfer function
        const uint16_t matrix = reader.U16();
        // A body cut short can read as matrix 0, so Ok() is asked before the value is kept.
        if ((kind == MakeFourCC("nclc") || kind == MakeFourCC("nclx")) && reader.Ok())
            named = matrix;
    }
    return named;
}

} // namespace QT
