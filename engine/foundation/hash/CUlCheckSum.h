// The engine's checksums. Both finish differently from the published algorithms, and stored files
// depend on their values.
#pragma once

#include "engine/foundation/hash/NameHash.h"
#include "engine/foundation/text/CUlString.h"

#include <array>
#include <cstdint>

class CUlCheckSum
{
public:
    virtual void Reset() = 0;
    virtual void Update(const void* data, uint32_t size) = 0;
    /// Least significant byte first.
    void UpdateUInt32(uint32_t value) { Update(&value, sizeof value); }
    void UpdateByte(uint8_t value) { Update(&value, sizeof value); }
    virtual uint32_t GetDigestSize() const = 0;
    /// Valid until the next update.
    virtual const uint8_t* GetDigest() = 0;
    /// The digest's bytes in memory order, as upper-case hexadecimal.
    CUlString GetDigestText();

protected:
    ~CUlCheckSum() = default;
};

/// CRC-32 without the final inversion.
class CUlCRC32CheckSum final : public CUlCheckSum
{
public:
    CUlCRC32CheckSum() = default;
    explicit CUlCRC32CheckSum(const CUlString& text) : mRegister(text.GetHash(false)) {}

    void Reset() override { mRegister = kCRC32Start; }
    void Update(const void* data, uint32_t size) override;
    uint32_t GetDigestSize() const override { return sizeof mRegister; }
    const uint8_t* GetDigest() override { return reinterpret_cast<const uint8_t*>(&mRegister); }
    uint32_t GetRegister() const { return mRegister; }

private:
    uint32_t mRegister = kCRC32Start;
};

/// MD5 without the padding byte and the length: the last block is just filled with zeros.
class CUlMD5CheckSum final : public CUlCheckSum
{
public:
    static constexpr uint32_t kBlockSize = 64;

    CUlMD5CheckSum() { Reset(); }

    void Reset() override;
    void Update(const void* data, uint32_t size) override;
    uint32_t GetDigestSize() const override { return sizeof mState; }
    /// Closes the current block; later updates go on from there.
    const uint8_t* GetDigest() override;
    /// The compression function of RFC 1321.
    void Transform(const uint8_t block[kBlockSize]);

private:
    void Flush();

    std::array<uint32_t, 4> mState;
    std::array<uint8_t, kBlockSize> mBlock;
    uint32_t mFill;
};
