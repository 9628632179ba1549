/*
 * The checksums are compared with zlib and OpenSSL over random data, and with fixed texts.
 * UpdateInPieces feeds each sum in two uneven calls, so buffering across calls is tested along
 * with the arithmetic. Reading a digest must leave the sum unchanged, while Reset is needed before
 * new data.
 */
#include "engine/foundation/hash/CUlCheckSum.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>

namespace {

static_assert(NameHash("abc", false) == 0xCADBBE3D && NameHash("abc") == 0x5C7CFCB7);

// The first and last names collide. The one between them keeps the pair apart, so comparing
// neighbours in this order would not find it.
constexpr std::string_view kColliding[] = {"plumless", "other", "buckeroo"};
static_assert(!NameHashesDiffer(kColliding, [](auto name) { return name; }));

// The size is also the seed, so each size gives the same bytes in every run.
std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(count);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

void UpdateInPieces(CUlCheckSum& sum, const std::vector<uint8_t>& bytes)
{
    // Seven bytes split into 2 and 5; a single byte makes the first update empty.
    const uint32_t third = bytes.size() / 3;
    sum.Update(bytes.data(), third);
    sum.Update(bytes.data() + third, bytes.size() - third);
}

TEST(CheckSum, CrcIsTheComplementOfZlibs)
{
    for (size_t size : {0, 1, 7, 1000}) {
        const auto bytes = RandomBytes(size);
        CUlCRC32CheckSum sum;
        UpdateInPieces(sum, bytes);
        EXPECT_EQ(~sum.GetRegister(), crc32(0, bytes.data(), size));
    }
    CUlCRC32CheckSum sum("abc");
    EXPECT_EQ(sum.GetDigestText(), "3DBEDBCA");
    sum.Reset();
    // The low byte goes in first, so this number is the text "abcd".
    sum.UpdateUInt32(0x64636261);
    sum.UpdateByte('e');
    EXPECT_EQ(sum.GetRegister(), NameHash("abcde", false));
}

TEST(CheckSum, DigestIsOpenSslsMd5WhenWeSupplyThePadding)
{
    for (size_t size = 0; size < 200; ++size) {
        auto bytes = RandomBytes(size);
        uint8_t expected[16];
        ASSERT_TRUE(EVP_Digest(bytes.data(), size, expected, nullptr, EVP_md5(), nullptr));

        // Standard MD5 padding: 0x80, then zeros up to 56 modulo 64. At size 56 that runs on to
        // 120, so the length falls into a second block.
        bytes.push_back(0x80);
        while (bytes.size() % 64 != 56)
            bytes.push_back(0);
        CUlMD5CheckSum sum;
        UpdateInPieces(sum, bytes);
        sum.UpdateUInt32(size * 8); // The digest's own zero fill gives the length's upper half.
        ASSERT_EQ(std::memcmp(sum.GetDigest(), expected, 16), 0) << size;
    }
}

TEST(CheckSum, DigestHasNoPaddingOfItsOwn)
{
    CUlMD5CheckSum sum;
    EXPECT_EQ(sum.GetDigestText(), "0123456789ABCDEFFEDCBA9876543210");
    const char block[64] = "abc";
    // Three bytes and the full block give one digest, because a partial block is filled with
    // zeros.
    for (uint32_t size : {64, 3}) {
        sum.Reset();
        sum.Update(block, size);
        EXPECT_EQ(sum.GetDigestText(), "8D79D3EF90251767C77913A4BC7BA7E3");
        EXPECT_EQ(sum.GetDigestText(), "8D79D3EF90251767C77913A4BC7BA7E3");
    }
}

} // namespace
