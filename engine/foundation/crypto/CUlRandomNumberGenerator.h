// Sources of random bytes: the interface, and the system's unpredictable source.
#pragma once

#include <cstdint>
#include <memory>

class CUlRandomNumberGenerator
{
public:
    virtual ~CUlRandomNumberGenerator() = default;

    virtual bool IsValid() const { return true; }
    virtual bool Fill(uint8_t* bytes, uint32_t count) = 0;
    /// The bytes stay valid until the next call. Null on failure.
    virtual uint8_t* GetBytes(uint32_t count);

private:
    std::unique_ptr<uint8_t[]> mBuffer;
    uint32_t mBufferSize = 0;
};

class CUlDefaultRNG : public CUlRandomNumberGenerator
{
public:
    bool IsValid() const override;
    bool Fill(uint8_t* bytes, uint32_t count) override;
};
