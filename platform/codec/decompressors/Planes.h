// Changes to decoded pictures whose planes hold 16-bit samples, as those of ProRes and CineForm do.
#pragma once

#include "platform/pixels/Libav.h"

namespace Varnel {

/// Turns the picture by 180 degrees in place; false for other kinds of picture.
bool TurnUpsideDown(AVFrame& picture);

/// Averages squares of 2, 4 or 8 pixels a side, several times faster than a general scaler. False
/// when the size is no such fraction of the picture's, and for other kinds of picture.
bool MakeDraft(const AVFrame& picture, int width, int height, AVFrame& draft);

} // namespace Varnel
