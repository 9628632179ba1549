// AES-128, -192 and -256 (FIPS-197), with which the engine's data files are enciphered.
#pragma once

#include "engine/foundation/crypto/CUlBlockCipher.h"

#include <vector>

class CUlRijndaelBlockCipher : public CUlBlockCipher
{
public:
    static constexpr uint32_t kBlockSize = 16;

    uint32_t GetBlockSize() const override { return kBlockSize; }
    uint32_t GetDefaultKeySize() const override { return 16; }
    uint32_t GetMinKeySize() const override { return 16; }
    uint32_t GetMaxKeySize() const override { return 32; }
    uint32_t GetKeySizeStep() const override { return 8; }

    bool SetKey(Direction direction, const uint8_t* key, uint32_t keyLength) override;
    bool Process(uint8_t* output, const uint8_t* iv, const uint8_t* input,
                 uint32_t length) override;

private:
    Direction mDirection = Direction::Encrypt;
    std::vector<uint32_t> mRoundKeys; ///< Four words for each round, in the order of their use.
};
