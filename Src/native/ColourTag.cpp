#include "Src/native/ColourTag.h"

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/ByteReader.h"

int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track)
{
    constexpr int32_t kUnspecified = 2;
    TV::BinaryData payload;
    if (KVL::Failed(track->GetExtensionAtom(0, MakeFourCC("colr"), payload))) {
        return kUnspecified;
    }
    QT::ByteReader colr(payload.GetBytes());
    const uint32_t kind = colr.U32();
    colr.Skip(4); // the primaries and the transfer function
    const uint16_t matrix = colr.U16();
    const bool namesMatrix = kind == MakeFourCC("nclc") || kind == MakeFourCC("nclx");
    return namesMatrix && colr.Ok() ? matrix : kUnspecified;
}
