// Turns the LUT that a camera has put into a movie into a look document for the host.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <cstdint>
#include <span>

/// The block is described in docs/formats.md. The text is empty when the block is unusable.
/// Throws std::bad_alloc when the memory for the look cannot be had.
CUlString ConvertCameraLook(std::span<const uint8_t> block);
