// Turns the LUT that a camera has put into a movie into a look document for the host.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <cstdint>
#include <optional>
#include <span>

/// The block is described in docs/formats.md. The text is empty when the block is unusable.
/// Throws std::bad_alloc when the memory for the look cannot be had.
CUlString ConvertCameraLook(std::span<const uint8_t> block);

/// The length in bytes of the text that ConvertCameraLook gives for the block, told without making
/// it: 0 when the block is unusable, and none when only the text can tell.
std::optional<size_t> MeasureCameraLook(std::span<const uint8_t> block);
