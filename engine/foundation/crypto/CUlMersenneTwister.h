// The engine's seeded generator. Despite its name it is Marsaglia's "Mother-of-All"
// multiply-with-carry generator. The keys of stored files come from it, so its bytes must not
// change.
#pragma once

#include "engine/foundation/crypto/CUlRandomNumberGenerator.h"

#include <array>

class CUlMersenneTwister : public CUlRandomNumberGenerator
{
public:
    explicit CUlMersenneTwister(uint32_t seed);

    /// Each call starts with a fresh 32-bit word. With null, only the state advances.
    bool Fill(uint8_t* bytes, uint32_t count) final;

private:
    uint32_t NextWord();

    std::array<uint32_t, 4> mWords; ///< Newest first.
    uint32_t mCarry;
};
