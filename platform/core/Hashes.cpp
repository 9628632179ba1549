/*
 * Murmur3Mixer gathers bytes in a block that carries over between calls, and folds it into the
 * state whenever it fills. MixHash instead runs a new Murmur3Mixer over its value and each item,
 * so "ab" then "c" differs from "abc" there, but not in Murmur3Mixer.
 */
#include "platform/core/Hashes.h"

#include <bit>

namespace vodurav::utility {
namespace {

using Words = std::array<uint64_t, 2>;

constexpr uint64_t kMultiplier1 = 0x87C37B91114253D5;
constexpr uint64_t kMultiplier2 = 0x4CF5AD432745937F;

Words Scramble(const std::array<uint8_t, 16>& block)
{
    const auto words = std::bit_cast<Words>(block);
    return {std::rotl(words[0] * kMultiplier1, 31) * kMultiplier2,
            std::rotl(words[1] * kMultiplier2, 33) * kMultiplier1};
}

uint64_t Avalanche(uint64_t word)
{
    word = (word ^ word >> 33) * 0xFF51AFD7ED558CCD;
    word = (word ^ word >> 33) * 0xC4CEB9FE1A85EC53;
    return word ^ word >> 33;
}

} // namespace

void Murmur3Mixer::MixBytes(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        mBlock[mByteCount++ % mBlock.size()] = data[i];
        if (mByteCount % mBlock.size() == 0) {
            const Words words = Scramble(mBlock);
            mState[0] = (std::rotl(mState[0] ^ words[0], 27) + mState[1]) * 5 + 0x52DCE729;
            // Uses the first half as just updated, so these two lines cannot change places.
            mState[1] = (std::rotl(mState[1] ^ words[1], 31) + mState[0]) * 5 + 0x38495AB5;
            // ToGuid scrambles the whole block, so places not filled again must be zero.
            mBlock = {};
        }
    }
}

Guid Murmur3Mixer::ToGuid() const
{
    // After a whole number of blocks this is zero and leaves the state as it is.
    const Words tail = Scramble(mBlock);
    uint64_t low = mState[0] ^ tail[0] ^ mByteCount;
    uint64_t high = mState[1] ^ tail[1] ^ mByteCount;
    low += high;
    high = Avalanche(high + low);
    low = Avalanche(low) + high;
    return std::bit_cast<Guid>(Words{low, high + low});
}

void MixHash::MixBytes(const uint8_t* data, size_t size)
{
    using Fields = std::array<uint32_t, 4>;
    auto fields = std::bit_cast<Fields>(mValue);
    const uint32_t length = fields.back() += uint32_t(size);

    Murmur3Mixer mixer;
    fields =
        std::bit_cast<Fields>(mixer.Mix(fields.data(), sizeof fields).Mix(data, size).ToGuid());
    // The running length replaces the last word of the digest, which is lost.
    fields.back() = length;
    mValue = std::bit_cast<Guid::Bytes>(fields);
}

Guid HashValueToGuid(const MixHash& hash)
{
    const Guid::Bytes& v = hash.GetValue();
    // The text shows data2 before data3 and data4 byte by byte, hence the swaps: bytes 4 to 7 of
    // 44 33 22 11 read as 1122-3344.
    return Guid::FromBytes({v[0], v[1], v[2], v[3], v[6], v[7], v[4], v[5], v[11], v[10], v[9],
                            v[8], v[15], v[14], v[13], v[12]});
}

} // namespace vodurav::utility
