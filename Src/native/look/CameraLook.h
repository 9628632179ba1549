// Turns the LUT that a camera has put into a movie into a look document for the host.
#pragma once

#include "platform/framework/BinaryData.h"

/// The block is described in docs/formats.md. The text has no terminating zero, and is empty when
/// the block is unusable. Throws std::bad_alloc when the memory for the look cannot be had.
TV::BinaryData ConvertCameraLook(std::span<const uint8_t> block);
