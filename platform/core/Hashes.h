// Two 128-bit hashes that turn a series of items into an identifier. Neither resists an attacker.
#pragma once

#include "platform/core/Guid.h"

#include <cstddef>
#include <type_traits>

namespace vodurav::utility {

/// The typed items that both hashes take: texts without a terminator, numbers little-endian.
template <class Hash>
class ItemMixer
{
public:
    Hash& Mix(const void* data, size_t size)
    {
        auto& hash = static_cast<Hash&>(*this);
        hash.MixBytes(static_cast<const uint8_t*>(data), size);
        return hash;
    }

    Hash& Mix(std::string_view text) { return Mix(text.data(), text.size()); }
    Hash& Mix(std::u16string_view text) { return Mix(text.data(), text.size() * sizeof(char16_t)); }
    Hash& Mix(const Guid& guid) { return Mix(guid.GuidToBytes().data(), sizeof(Guid::Bytes)); }

    template <class Number>
    requires std::is_integral_v<Number> || std::is_enum_v<Number> Hash& Mix(Number number)
    {
        return Mix(&number, sizeof number);
    }
};

/// MurmurHash3 (x64, 128 bits) of all items joined together.
class Murmur3Mixer : public ItemMixer<Murmur3Mixer>
{
public:
    static constexpr uint64_t kDefaultSeed = 0xC29DE5B8264CD69E;

    explicit Murmur3Mixer(uint64_t seed = kDefaultSeed) : mState{seed, seed} {}

    Guid ToGuid() const;

private:
    friend ItemMixer;
    void MixBytes(const uint8_t* data, size_t size);

    std::array<uint64_t, 2> mState;
    std::array<uint8_t, 16> mBlock{};
    uint64_t mByteCount = 0;
};

/// Twelve bytes of state and a running length, which grows by an item's size before it is mixed.
class MixHash : public ItemMixer<MixHash>
{
public:
    MixHash() = default;
    explicit MixHash(const Guid::Bytes& value) : mValue(value) {}

    const Guid::Bytes& GetValue() const { return mValue; }

private:
    friend ItemMixer;
    void MixBytes(const uint8_t* data, size_t size);

    Guid::Bytes mValue{};
};

/// The GUID whose text reads as the value's four 32-bit words.
Guid HashValueToGuid(const MixHash& hash);

} // namespace vodurav::utility
