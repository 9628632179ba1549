// Copies runs of pixels, exchanging red and blue when the two channel orders differ. Destination
// and source may be the same run, but must not overlap otherwise.
#pragma once

#include "engine/framebuffer/format/SFrameBufferFormat.h"

#include <cstdint>

void ReorderChannels24(uint8_t* destination, ChannelOrder destinationOrder, const uint8_t* source,
                       ChannelOrder sourceOrder, uint32_t count);

void ReorderChannels32(uint8_t* destination, ChannelOrder destinationOrder, const uint8_t* source,
                       ChannelOrder sourceOrder, uint32_t count);

/// `channels` is 3 or 4.
void ReorderChannelsFloat(float* destination, ChannelOrder destinationOrder, const float* source,
                          ChannelOrder sourceOrder, uint32_t count, uint32_t channels);
