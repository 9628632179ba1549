// The interface of a block cipher. All sizes are in bytes.
#pragma once

#include <cstdint>

class CUlBlockCipher
{
public:
    enum class Direction
    {
        Encrypt,
        Decrypt,
    };

    virtual ~CUlBlockCipher() = default;

    virtual uint32_t GetBlockSize() const { return 1; }
    virtual uint32_t GetDefaultKeySize() const = 0;
    virtual uint32_t GetMinKeySize() const = 0;
    virtual uint32_t GetMaxKeySize() const = 0;
    virtual uint32_t GetKeySizeStep() const { return 1; }

    /// False, with nothing changed, for a key of a length that the cipher does not take.
    virtual bool SetKey(Direction direction, const uint8_t* key, uint32_t keyLength) = 0;
    /// Chains the blocks (CBC) from `iv`, or takes each by itself (ECB) when that is null. Output
    /// and input may be the same. False without a key, or unless the length is whole blocks.
    virtual bool Process(uint8_t* output, const uint8_t* iv, const uint8_t* input,
                         uint32_t length) = 0;
};
