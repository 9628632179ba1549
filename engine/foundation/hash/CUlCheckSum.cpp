/*
 * Computes running checksums over data that may arrive in pieces of any size. The CRC's register
 * is itself the digest, so reading it changes nothing. MD5 gathers bytes in a block and mixes each
 * full one into its state. Its GetDigest also closes a partly filled block, so asking in mid-block
 * changes what later updates lead to.
 */
#include "engine/foundation/hash/CUlCheckSum.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "Words are hashed as they lie in memory");

namespace {
constexpr std::array<uint32_t, 4> kMD5Start = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// floor(2^32 * |sin(step + 1)|)
constexpr uint32_t kMD5Sines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

constexpr int kMD5Rotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
} // namespace

CUlString CUlCheckSum::GetDigestText()
{
    CUlString text;
    text.EncodeBinaryText(GetDigest(), GetDigestSize(), true);
    return text;
}

void CUlCRC32CheckSum::Update(const void* data, uint32_t size)
{
    uint32_t crc = mRegister;
    for (uint8_t byte : std::span(static_cast<const uint8_t*>(data), size))
        crc = StepCRC32(crc, byte);
    mRegister = crc;
}

void CUlMD5CheckSum::Reset()
{
    // The block needs no clearing, since new bytes or the zeros of Flush overwrite it before it is
    // read.
    mState = kMD5Start;
    mFill = 0;
}

void CUlMD5CheckSum::Update(const void* data, uint32_t size)
{
    for (auto* bytes = static_cast<const uint8_t*>(data); size > 0;) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and the next pass stores the
        // other 6.
        const uint32_t count = std::min(size, kBlockSize - mFill);
        std::copy_n(bytes, count, mBlock.begin() + mFill);
        mFill += count;
        bytes += count;
        size -= count;
        // Flushing at once keeps the fill below the block size between passes. A full block left
        // standing would make the next count 0 and the loop endless.
        if (mFill == kBlockSize)
            Flush();
    }
}

const uint8_t* CUlMD5CheckSum::GetDigest()
{
    Flush();
    return reinterpret_cast<const uint8_t*>(mState.data());
}

void CUlMD5CheckSum::Flush()
{
    // Lets GetDigest be repeated with the same result, and adds no extra block to data that ends
    // on a block boundary.
    if (mFill == 0)
        return;
    std::fill(mBlock.begin() + mFill, mBlock.end(), 0);
    Transform(mBlock.data());
    mFill = 0;
}

void CUlMD5CheckSum::Transform(const uint8_t block[kBlockSize])
{
    uint32_t words[16];
    std::memcpy(words, block, sizeof words);
    // These are copies: the state from before the block is still needed for the sums at the end.
    auto [a, b, c, d] = mState;
#pragma GCC unroll 64
    for (uint32_t step = 0; step < 64; ++step) {
        const uint32_t round = step / 16;
        const uint32_t mixes[] = {(b & c) | (~b & d), (d & b) | (~d & c), b ^ c ^ d, c ^ (b | ~d)};
        // Each round reads the 16 words in its own order: step 20 is in round 1 and takes word (5
        // * 20 + 1) % 16 = 5.
        const uint32_t wordOrders[] = {step, 5 * step + 1, 3 * step + 5, 7 * step};
        const uint32_t sum = a + mixes[round] + kMD5Sines[step] + words[wordOrders[round] % 16];
        // The order matters: each variable takes its neighbour's old value, and b changes last,
        // after c has copied it.
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kMD5Rotations[round][step % 4]);
    }
    mState = {mState[0] + a, mState[1] + b, mState[2] + c, mState[3] + d};
}
