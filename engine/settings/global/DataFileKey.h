// The key of enciphered LUTs, shader templates, shader programs and script blocks.
#pragma once

#include <array>
#include <cstdint>

/// The first bytes of the seeded generator. The seed is the user setting "System.Cipher.KeySeed",
/// 0 when it is not set: no key is built in.
std::array<uint8_t, 32> GetDataFileKey();
