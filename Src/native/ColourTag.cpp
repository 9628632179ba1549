/*
 * Reads colour facts from the extensions of a track's first sample description; a failed lookup
 * yields the neutral answer, unnamed matrix or not full range, instead of an error.
 */
#include "Src/native/ColourTag.h"

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/ColourAtom.h"

int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track)
{
    TV::BinaryData extensions;
    if (KVL::Failed(track->GetDescriptionExtensionData(0, extensions))) {
        return QT::kUnnamedMatrix;
    }
    return QT::ReadColourMatrix(extensions.GetBytes());
}

bool IsTaggedFullRange(const QT::IQTTrackRef& track)
{
    constexpr uint32_t kFullRange = 2;
    TV::BinaryData payload;
    if (KVL::Failed(track->GetExtensionAtom(0, MakeFourCC("ACLR"), payload))) {
        return false;
    }
    // 'ACLR' again and a version, then the range.
    QT::ByteReader reader(payload.GetBytes());
    // Four bytes of code and four of version, so the range is the big field at bytes 8 to 11.
    reader.Skip(8);
    const uint32_t range = reader.U32();
    return reader.Ok() && range == kFullRange;
}
