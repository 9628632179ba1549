// Which Y'CbCr matrix a track's pictures were made with, so that the formats they are handed in
// say it: a wrong label shifts every colour once the host turns the picture into RGB.
#pragma once

#include "platform/container/IQTTrack.h"

/// True for BT.709: as the track declares it (the stream's own colour description, then its
/// 'colr' atom), and otherwise by the custom that high-definition pictures use BT.709 and
/// standard-definition ones BT.601. Matrices that no host format can name follow the custom.
bool UsesRec709Matrix(const QT::IQTTrack& track, int32_t height);
