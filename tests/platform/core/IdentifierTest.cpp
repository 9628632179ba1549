/*
 * Checks how 16-byte identifiers print, parse and compare, and how two hashes build them from
 * mixed input: one must not notice where a text is split, the other must notice the order of its
 * pieces.
 */
#include "platform/core/Hashes.h"

#include <gtest/gtest.h>

using namespace vodurav::utility;

namespace {

constexpr Guid::Bytes kCounting{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

TEST(Guid, TextHasTheFirstThreeFieldsAsNumbers)
{
    const Guid guid = Guid::FromBytes(kCounting);
    EXPECT_EQ(guid.AsUTF8String(), "03020100-0504-0706-0809-0a0b0c0d0e0f");
    EXPECT_EQ(Guid::StringToGUID("03020100-0504-0706-0809-0A0B0C0D0E0F"), guid);
    for (const char* text :
         {"", "03020100-0504-0706-0809-0a0b0c0d0e0", "03020100-0504-0706-0809-0a0b0c0d0e0g",
          "03020100/0504-0706-0809-0a0b0c0d0e0f"}) {
        EXPECT_FALSE(Guid::StringToGUID(text)) << text;
    }
}

TEST(Guid, OrdersAsTwoSignedHalves)
{
    // Byte 7 is the top byte of the first little-endian half, so 0x80 makes that half negative.
    EXPECT_LT(Guid::FromBytes({0, 0, 0, 0, 0, 0, 0, 0x80}), Guid());
    // The first halves, 1 and 256, decide the order before the 9 in the second half counts.
    EXPECT_LT(Guid::FromBytes({1, 0, 0, 0, 0, 0, 0, 0, 9}), Guid::FromBytes({0, 1}));
    EXPECT_NE(Guid::CreateUnique(), Guid::CreateUnique());
}

TEST(Murmur3Mixer, GivesThePublishedValueHoweverTheTextIsSplit)
{
    constexpr std::string_view kText = "The quick brown fox jumps over the lazy dog";
    constexpr Guid::Bytes kPublished{0x6C, 0x1B, 0x07, 0xBC, 0x7B, 0xBC, 0x4B, 0xE3,
                                     0x47, 0x93, 0x9A, 0xC4, 0xA9, 0x3C, 0x43, 0x7A};
    for (size_t split = 0; split <= kText.size(); ++split) {
        EXPECT_EQ(Murmur3Mixer(0)
                      .Mix(kText.substr(0, split))
                      .Mix(kText.substr(split))
                      .ToGuid()
                      .GuidToBytes(),
                  kPublished);
    }
}

TEST(MixHash, KeepsARunningLengthAndDependsOnOrder)
{
    const Guid first = HashValueToGuid(MixHash().Mix("abc").Mix(u"de").Mix(uint32_t{7}));
    // Three bytes, four of UTF-16 and four of the number make 11, which the last eight digits show
    // as 0000000b.
    EXPECT_TRUE(first.AsUTF8String().ends_with("0000000b"));
    EXPECT_NE(first, HashValueToGuid(MixHash().Mix(u"de").Mix("abc").Mix(uint32_t{7})));
    // The state prints as four little-endian 32-bit words, so 07060504 gives 0706-0504 where a
    // Guid of these bytes gives 0504-0706.
    EXPECT_EQ(HashValueToGuid(MixHash(kCounting)).AsUTF8String(),
              "03020100-0706-0504-0b0a-09080f0e0d0c");
}
