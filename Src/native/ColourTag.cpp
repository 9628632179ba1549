#include "Src/native/ColourTag.h"

#include "platform/container/atoms/ColourAtom.h"

int32_t ReadTaggedMatrix(const QT::IQTTrackRef& track)
{
    TV::BinaryData extensions;
    if (KVL::Failed(track->GetDescriptionExtensionData(0, extensions))) {
        return QT::kUnnamedMatrix;
    }
    return QT::ReadColourMatrix(extensions.GetBytes());
}
