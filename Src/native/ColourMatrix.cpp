/*
 * Goes by the matrix of the track's first description, and looks at the height only when that is
 * none of the three named.
 */
#include "Src/native/ColourMatrix.h"

#include "platform/pixels/FramePacker.h"

bool UsesRec709Matrix(const QT::IQTTrack& track, int32_t height)
{
    switch (track.GetColourMatrix(0)) {
    case QT::kMatrixBT709:
        return true;
    case QT::kMatrixBT601For625:
    case QT::kMatrixBT601For525:
        return false;
    default:
        return Pixwell::IsHighDefinition(height);
    }
}
