// Turns the LUT that a camera has put into a movie into a look document for the host.
#pragma once

#include "engine/foundation/text/CUlString.h"
#include "platform/framework/BinaryData.h"

/// The block is described in docs/formats.md. The text is empty when the block is unusable.
CUlString ConvertCameraLook(const TV::BinaryData& block);
