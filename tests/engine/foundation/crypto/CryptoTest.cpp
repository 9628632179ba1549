/*
 * Checks the block cipher, the random generators and the identifiers against outside references.
 * The cipher has to match published examples and OpenSSL, with a null start vector selecting ECB
 * and any other CBC. The seeded generator has to match known words, and it also supplies
 * repeatable test data. Identifiers are parsed, formatted and generated on two threads, with
 * settings hooks standing in for the stored node.
 */
#include "engine/foundation/crypto/CUlGuid.h"
#include "engine/foundation/crypto/CUlMersenneTwister.h"
#include "engine/foundation/crypto/CUlRijndaelBlockCipher.h"
#include "engine/foundation/system/CUlMacAddresses.h"
#include "engine/foundation/system/SettingsHooks.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <openssl/evp.h>

#include <cstring>
#include <numeric>
#include <set>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
using Direction = CUlBlockCipher::Direction;

/// Always in place, which is the harder case.
Bytes Cipher(Direction direction, const Bytes& key, const uint8_t* iv, Bytes data)
{
    CUlRijndaelBlockCipher cipher;
    EXPECT_TRUE(cipher.SetKey(direction, key.data(), key.size()));
    // When CBC is undone in place, a block's ciphertext is overwritten although the next block
    // still needs it, so the cipher has to keep a copy.
    EXPECT_TRUE(cipher.Process(data.data(), iv, data.data(), data.size()));
    return data;
}

Bytes EncryptWithOpenSsl(const Bytes& key, const uint8_t* iv, Bytes data)
{
    const std::string name = fmt::format("aes-{}-{}", key.size() * 8, iv ? "cbc" : "ecb");
    EVP_CIPHER_CTX* const context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit(context, EVP_get_cipherbyname(name.c_str()), key.data(), iv);
    int length = 0;
    // For whole blocks the update call already writes the full result. The final call is left out
    // because it would add a padding block.
    EVP_EncryptUpdate(context, data.data(), &length, data.data(), int(data.size()));
    EVP_CIPHER_CTX_free(context);
    return data;
}

TEST(Rijndael, GivesTheExamplesOfFips197)
{
    const std::pair<size_t, const char*> examples[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                                                       {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                                                       {32, "8ea2b7ca516745bfeafc49904b496089"}};
    Bytes plain(16);
    CUlString("00112233445566778899aabbccddeeff").DecodeBinaryText(plain.data(), 16);
    for (const auto& [keyLength, expected] : examples) {
        Bytes key(keyLength);
        // The example keys count up from 0, so one rule gives all three lengths.
        std::iota(key.begin(), key.end(), 0);
        const Bytes enciphered = Cipher(Direction::Encrypt, key, nullptr, plain);
        EXPECT_EQ(fmt::format("{:02x}", fmt::join(enciphered, "")), expected);
    }
}

TEST(Rijndael, AgreesWithOpenSslInBothModesAndDirections)
{
    CUlMersenneTwister random(1);
    const auto draw = [&](uint32_t count) {
        const uint8_t* const bytes = random.GetBytes(count);
        // The bytes are copied because the generator reuses its buffer, and the next draw would
        // overwrite them.
        return Bytes(bytes, bytes + count);
    };
    for (const uint32_t keyLength : {16, 24, 32}) {
        const Bytes key = draw(keyLength), start = draw(16), plain = draw(1600);
        // The cast gives both list elements one type, without which the loop's type could not be
        // deduced.
        for (const uint8_t* iv : {start.data(), static_cast<const uint8_t*>(nullptr)}) {
            const Bytes expected = EncryptWithOpenSsl(key, iv, plain);
            EXPECT_EQ(Cipher(Direction::Encrypt, key, iv, plain), expected);
            EXPECT_EQ(Cipher(Direction::Decrypt, key, iv, expected), plain);
        }
    }
}

TEST(Rijndael, RefusesBadLengthsAndKeepsItsKey)
{
    CUlRijndaelBlockCipher cipher;
    Bytes data(48);
    EXPECT_FALSE(cipher.Process(data.data(), nullptr, data.data(), 16));
    cipher.SetKey(Direction::Encrypt, data.data(), 16);
    // None of these is a key length or a multiple of the 16-byte block, so one list serves both
    // refusals.
    for (const uint32_t length : {8, 20, 40}) {
        EXPECT_FALSE(cipher.SetKey(Direction::Decrypt, data.data(), length));
        EXPECT_FALSE(cipher.Process(data.data(), nullptr, data.data(), length));
    }
    EXPECT_TRUE(cipher.Process(data.data(), nullptr, data.data(), 48));
    // The match shows that the refused calls changed neither the key, the direction nor the data.
    EXPECT_EQ(data, EncryptWithOpenSsl(Bytes(16), nullptr, Bytes(48)));
}

TEST(Random, TheSeededGeneratorSpendsWholeWords)
{
    // Steps 20 to 23 of the published recurrence, worked out with unbounded integers.
    constexpr uint32_t kWords[] = {0x5E782B39, 0x17227A06, 0xA3F1A80F, 0x06336D5D};
    EXPECT_EQ(std::memcmp(CUlMersenneTwister(12345).GetBytes(16), kWords, 16), 0);

    CUlMersenneTwister random(12345);
    // Six bytes use up two words, and the two bytes left over are dropped.
    EXPECT_EQ(std::memcmp(random.GetBytes(6), kWords, 6), 0);
    // Even a single byte costs a whole word, the third, so the next request starts at the fourth.
    random.Fill(nullptr, 1);
    EXPECT_EQ(std::memcmp(random.GetBytes(4), kWords + 3, 4), 0);

    const uint8_t* const buffer = random.GetBytes(64);
    EXPECT_EQ(random.GetBytes(16), buffer) << "a smaller request reuses the buffer";
}

TEST(Random, TheSystemSourceFillsEveryByte)
{
    CUlDefaultRNG random;
    Bytes bytes(100'000);
    ASSERT_TRUE(random.IsValid() && random.Fill(bytes.data(), bytes.size()));
    // Looking at the tail reveals a large request that was only partly filled. With 20,000 random
    // bytes, the chance that a given value is missing is about e to the power of -78.
    EXPECT_EQ(std::set(bytes.end() - 20'000, bytes.end()).size(), 256u);
}

TEST(Guid, ParsesAndFormatsTheWindowsLayout)
{
    const CUlGuid::Bytes bytes = {0x10, 0xB8, 0xA7, 0x6B, 0xAD, 0x9D, 0xD1, 0x11,
                                  0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8};
    // The first three groups are stored with the low byte first, so 10 B8 A7 6B reads as 6ba7b810.
    // The last eight bytes keep their order.
    EXPECT_EQ(CUlGuid(bytes).FormatGuid(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");

    CUlGuid guid;
    EXPECT_TRUE(guid.ParseGuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    for (const char* text :
         {"", "00000000-0000-0000-0000-0000000000", "000000000-0-0-0000-000000000000",
          "{00000000-0000-0000-0000-000000000000}"})
        EXPECT_FALSE(guid.ParseGuid(text)) << text;
    // The refused texts left the value alone, and the spelling of the parsed text survives in the
    // next line.
    EXPECT_EQ(guid.GetBytes(), bytes);
    EXPECT_EQ(guid.FormatGuid(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

// One test, because only the first generation in a process chooses the node.
TEST(GuidThreads, IdentifiersAreUniqueAndCarryTheTimeAndTheStoredNode)
{
    // Being static, it can be used by lambdas that capture nothing. It is atomic because either
    // thread may call the hooks.
    static std::atomic<uint64_t> storedNode = 0xFFFF'060504030201;
    const SettingsHooks previous =
        SetSettingsHooks({.loadGuidNode = [] { return storedNode.load(); },
                          .storeGuidNode = [](uint64_t node) { storedNode = node; }});
    std::vector<CUlGuid> guids(6000);
    const auto generate = [&](size_t first) {
        // The two threads fill separate halves of the vector, so they need no lock.
        std::for_each_n(&guids[first], 3000, [](CUlGuid& guid) { guid.GenerateGuid(); });
    };
    {
        // Both threads are joined at the end of this block, before the hooks are put back and the
        // results are read.
        const std::jthread a(generate, 0), b(generate, 3000);
    }
    SetSettingsHooks(previous);

    std::set<CUlGuid::Bytes> distinct;
    for (const CUlGuid& guid : guids)
        distinct.insert(guid.GetBytes());
    EXPECT_EQ(distinct.size(), guids.size());

    CUlString node = CUlMacAddresses().GetMacText(0);
    node.RemoveChars(":");
    node.MakeLower();
    // Without a usable hardware address the stored node is expected, whose lowest byte comes first
    // in the text.
    if (node.ConsistsOf("0"))
        node = "010203040506";
    const std::string text(guids[0].FormatGuid());
    EXPECT_THAT(text, testing::MatchesRegex(".{8}-.{4}-1.{3}-[89ab].{3}-" + std::string(node)));
    // Swapping the bytes puts the six node bytes on top and two zero bytes below, hence the shift
    // by 16. The upper FFFF of the initial value must be gone.
    EXPECT_EQ(__builtin_bswap64(storedNode), std::stoull(text.substr(24), nullptr, 16) << 16);

    // The time is split with its low part first, so the groups are joined in reverse. Starting at
    // 15 skips the version digit. Ten million ticks make one second.
    const uint64_t ticks =
        std::stoull(text.substr(15, 3) + text.substr(9, 4) + text.substr(0, 8), nullptr, 16);
    EXPECT_NEAR((ticks - 0x01B21DD213814000) / 10'000'000, time(nullptr), 60); // RFC 4122's epoch
}

} // namespace
