#include "Src/native/ColourTag.h"

#include "platform/abi/FourCC.h"
#include "platform/container/atoms/ColourAtom.h"

int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track)
{
    TV::BinaryData payload;
    if (KVL::Failed(track->GetExtensionAtom(0, MakeFourCC("colr"), payload))) {
        return QT::kUnnamedMatrix;
    }
    return QT::ReadColourMatrix(payload.GetBytes());
}
