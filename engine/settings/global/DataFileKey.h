// The key of enciphered LUTs, shader templates, shader programs and script blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

/// The first bytes of the seeded generator. The seed is the user setting "System.Cipher.KeySeed",
/// 0 when it is not set: no key is built in.
std::array<uint8_t, 32> GetDataFileKey();

/// Deciphers in place with that key, each block by itself. False unless the bytes are whole blocks.
bool DecipherData(std::span<uint8_t> bytes);
