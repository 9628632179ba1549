#include "platform/container/atoms/ColourAtom.h"

#include "platform/abi/FourCC.h"

namespace QT {

int32_t ReadColourMatrix(Bytes colr)
{
    ByteReader reader(colr);
    const uint32_t kind = reader.U32();
    reader.Skip(4); // the primaries and the transfer function
    const uint16_t matrix = reader.U16();
    const bool namesMatrix = kind == MakeFourCC("nclc") || kind == MakeFourCC("nclx");
    return namesMatrix && reader.Ok() ? matrix : kUnnamedMatrix;
}

} // namespace QT
