// The server's inflater against zlib's deflater: every kind of block that zlib writes (stored,
// fixed and dynamic codes, copies that overlap what they make), and streams that are damaged.
#include "platform/client/server/Inflate.h"
#include "tests/support_movies/TestMovie.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace Testing {
namespace {

using LobrinServer::InflateZlib;

/// Words of a movie header, repeated with small changes, as the tables of a long track are.
std::string HeaderLike(size_t size)
{
    std::string bytes;
    for (uint32_t at = 0; bytes.size() < size; ++at)
        bytes += "stts" + std::to_string(at % 97) + "\x00\x00\x0e\x10" + std::string(at % 13, 'a');
    bytes.resize(size);
    return bytes;
}

TEST(Inflate, GivesBackWhatZlibDeflatedInEveryKindOfBlock)
{
    const struct
    {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"nothing", ""},
        {"one byte", "x"},
        {"a run of one byte, copied onto itself", std::string(100000, 'z')},
        {"header-like words", HeaderLike(300001)},
        {"noise, which does not deflate", Noise(70001, 3)},
        {"noise between runs", Noise(5000, 4) + std::string(40000, '\0') + Noise(5000, 5)},
    };
    const struct
    {
        int level;
        int strategy;
    } ways[] = {{0, Z_DEFAULT_STRATEGY},
                {1, Z_DEFAULT_STRATEGY},
                {6, Z_DEFAULT_STRATEGY},
                {9, Z_DEFAULT_STRATEGY},
                {6, Z_FIXED},
                {6, Z_HUFFMAN_ONLY},
                {6, Z_RLE},
                {9, Z_FILTERED}};
    for (const auto& input : inputs) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(input.name) + " at level " + std::to_string(way.level) +
                         ", strategy " + std::to_string(way.strategy));
            const std::string deflated = ZlibStream(input.bytes, way.level, way.strategy);
            const std::optional<std::string> inflated = InflateZlib(deflated, input.bytes.size());
            ASSERT_TRUE(inflated);
            EXPECT_TRUE(*inflated == input.bytes);
        }
    }
}

TEST(Inflate, RefusesAStreamThatIsDamagedCutOrLargerThanItsRoom)
{
    const std::string bytes = HeaderLike(20000) + Noise(3000, 7);
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string deflated = ZlibStream(bytes, 6, strategy);
        ASSERT_TRUE(InflateZlib(deflated, bytes.size()));
        EXPECT_FALSE(InflateZlib(deflated, bytes.size() - 1));
        // Room to spare is no damage, as zlib's own inflation takes it.
        const std::optional<std::string> roomy = InflateZlib(deflated, bytes.size() + 1000);
        ASSERT_TRUE(roomy);
        EXPECT_TRUE(*roomy == bytes);
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, deflated.size() / 2,
                                 deflated.size() - 4, deflated.size() - 1})
            EXPECT_FALSE(InflateZlib(deflated.substr(0, cut), bytes.size())) << cut;
        // The header's check, its method, the deflated data and the checksum.
        for (const size_t at : {size_t{0}, size_t{1}, deflated.size() / 3, deflated.size() / 2,
                                deflated.size() - 3}) {
            std::string damaged = deflated;
            damaged[at] = char(damaged[at] ^ 0x10);
            EXPECT_FALSE(InflateZlib(damaged, bytes.size())) << at;
        }
    }
    // A preset dictionary is not one that a movie's header gives.
    std::string withDictionary = ZlibStream(bytes, 6, Z_DEFAULT_STRATEGY);
    const unsigned method = uint8_t(withDictionary[0]);
    const unsigned flags = 0x20;
    withDictionary[1] = char(flags | (31 - (method << 8 | flags) % 31) % 31);
    EXPECT_FALSE(InflateZlib(withDictionary, bytes.size()));
    // Room far beyond what the bytes could fill gives what they hold, as zlib gives it.
    const std::optional<std::string> few =
        InflateZlib(ZlibStream(std::string(10, 'a'), 9, Z_DEFAULT_STRATEGY), 1u << 30);
    ASSERT_TRUE(few);
    EXPECT_EQ(*few, std::string(10, 'a'));
}

} // namespace
} // namespace Testing
