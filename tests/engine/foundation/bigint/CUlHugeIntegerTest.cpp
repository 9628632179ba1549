/*
 * Checks the big integers and modular arithmetic against GMP on pseudorandom operands, and against
 * small numbers worked out by hand. An operand is copied word by word into a GMP integer, the same
 * operation runs on both sides, and the results are compared by value. The generators have fixed
 * seeds, so a failure comes back on the next run. Errors, such as a zero divisor or an even
 * Montgomery modulus, are tested apart from the random rounds.
 */
#include "engine/foundation/bigint/CUlModularArithmetic.h"
#include "engine/foundation/crypto/CUlMersenneTwister.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using Encoding = CUlHugeInteger::Encoding;

/// GMP's integer, as the reference.
struct Gmp
{
    Gmp(const CUlHugeInteger& from = 0)
    {
        // mpz_import reads a magnitude, least significant word first, so the sign has to be
        // applied afterwards.
        mpz_init(value);
        mpz_import(value, from.GetWordCount(), -1, sizeof(uint32_t), 0, 0, from.GetWords().data());
        if (from.IsNegative())
            mpz_neg(value, value);
    }
    ~Gmp() { mpz_clear(value); }

    mpz_t value;
};

/// Whether `ours` is what the GMP function makes of the operands.
template <class Function, class... Operands>
bool Agrees(const CUlHugeInteger& ours, Function function, Operands... operands)
{
    Gmp expected;
    function(expected.value, operands...);
    // GMP has no negative zero and the comparison would accept one, so it is ruled out separately.
    return mpz_cmp(Gmp(ours).value, expected.value) == 0 && !(ours.IsZero() && ours.IsNegative());
}

class HugeInteger : public testing::Test
{
protected:
    /// Mostly words that provoke carries, borrows and wrong guesses of a quotient digit.
    CUlHugeInteger Draw(size_t maxWords)
    {
        // The length may be 0 and the highest words may be zero, so empty and unnormalized input
        // occurs too.
        std::vector<uint32_t> words(mRandom() % (maxWords + 1));
        for (uint32_t& word : words)
            word = std::array<uint32_t, 6>{
                0, 1, 0x80000000, ~0u, ~0u, uint32_t(mRandom())}[mRandom() % 6];
        return CUlHugeInteger::FromWords(words, mRandom() % 2);
    }

    std::mt19937 mRandom{7};
};

TEST_F(HugeInteger, ServesAsAGrowingBitSet)
{
    // The second number starts with a different capacity, so Compare has to go by value and not by
    // size.
    CUlHugeInteger bits, sameBits(0, 64);
    // The size is counted in words and doubles as needed: bit 64 lies in the third word and takes
    // 4, bit 128 in the fifth and takes 8.
    for (const auto& [bit, size] : {std::pair{0, 2u}, {64, 4u}, {100, 4u}, {128, 8u}}) {
        EXPECT_TRUE(bits.SetBit(bit, true) && bits.GetBit(bit) && !bits.GetBit(bit + 1));
        EXPECT_EQ(bits.GetSize(), size);
        EXPECT_EQ(bits.Compare(sameBits), 1);
        sameBits.SetBit(bit, true);
        EXPECT_EQ(bits.Compare(sameBits), 0);
    }
    // Clearing a bit beyond the end succeeds without growing the number. Clearing bit 100 makes it
    // smaller than its twin.
    EXPECT_TRUE(bits.SetBit(5000, false) && bits.SetBit(100, false));
    EXPECT_EQ(bits.GetSize(), 8u);
    EXPECT_EQ(bits.Compare(sameBits), -1);

    // Byte 8 covers bits 64 to 71. Twelve bits from 60 on therefore hold four zeros and above them
    // 0xA4, which makes 0xA40.
    EXPECT_TRUE(bits.SetByte(8, 0xA4));
    EXPECT_EQ(bits.GetBits(60, 12), 0xA40u);
    EXPECT_FALSE(bits.SetByte(UINT32_MAX, 1));
}

TEST_F(HugeInteger, ArithmeticAgreesWithGmp)
{
    for (int round = 0; round < 1500; ++round) {
        // Two rounds in three use short numbers, where edge cases are frequent; the third goes up
        // to 70 words.
        const size_t maxWords = round % 3 ? 4 : 70;
        const CUlHugeInteger a = Draw(maxWords), b = Draw(maxWords);
        const Gmp x(a), y(b), magnitude(a.Abs());
        // The word is never zero, since bit 0 is set in even rounds and bit 1 in odd ones. Odd
        // rounds can thus draw even words, which may have no inverse. The random shift spreads its
        // magnitude.
        const uint32_t shift = mRandom() % 200,
                       word = (mRandom() >> mRandom() % 32) | 1 << round % 2;
        SCOPED_TRACE(round);

        ASSERT_TRUE(Agrees(a + b, mpz_add, x.value, y.value));
        ASSERT_TRUE(Agrees(a - b, mpz_sub, x.value, y.value));
        ASSERT_TRUE(Agrees(a * b, mpz_mul, x.value, y.value));
        ASSERT_TRUE(Agrees(a << shift, mpz_mul_2exp, x.value, shift));
        // A right shift drops bits of the magnitude and so rounds toward zero: -5 >> 1 is -2, not
        // -3.
        ASSERT_TRUE(Agrees(a >> shift, mpz_tdiv_q_2exp, x.value, shift));
        // Only the sign of mpz_cmp is defined, so it is brought to -1, 0 or 1.
        ASSERT_EQ(a.Compare(b), std::clamp(mpz_cmp(x.value, y.value), -1, 1));
        ASSERT_EQ(a.ModuloWord(word), mpz_fdiv_ui(x.value, word));
        ASSERT_EQ(CUlHugeInteger(a.InverseModuloWord(word), 0), a.InverseModulo({word, 0}));
        ASSERT_TRUE(Agrees(a.Abs().SquareRoot(), mpz_sqrt, magnitude.value));
        ASSERT_EQ(a.IsSquare(), mpz_perfect_square_p(x.value) != 0);
        if (b.IsZero())
            continue;
        ASSERT_TRUE(Agrees(a % b, mpz_mod, x.value, y.value));
        // The remainder is never negative, so the quotient rounds down for a positive divisor and
        // up for a negative one: -7 / 2 is -4 and -7 / -2 is 4, each with remainder 1.
        ASSERT_TRUE(Agrees(a / b, b.IsNegative() ? mpz_cdiv_q : mpz_fdiv_q, x.value, y.value));
    }
    EXPECT_THROW(CUlHugeInteger(1) / 0, CUlHugeInteger::CDivideByZero);
    EXPECT_THROW(CUlHugeInteger(1).ModuloWord(0), CUlHugeInteger::CDivideByZero);
    EXPECT_THROW(CUlHugeInteger(1) << UINT32_MAX, CUlHugeInteger::COutOfMemory);
}

TEST_F(HugeInteger, InversesAndDivisorsAgreeWithGmp)
{
    // GMP leaves the result undefined when there is no inverse, whereas InverseModulo is expected
    // to return 0.
    const auto invert = [](mpz_ptr result, mpz_srcptr value, mpz_srcptr modulus) {
        if (!mpz_invert(result, value, modulus))
            mpz_set_ui(result, 0);
    };
    for (int round = 0; round < 200; ++round) {
        // Adding 1 to the magnitude keeps the modulus from being zero.
        const CUlHugeInteger a = Draw(6), modulus = Draw(5).Abs() + 1;
        const Gmp x(a), m(modulus);
        ASSERT_TRUE(Agrees(CUlHugeInteger::Gcd(a, modulus), mpz_gcd, x.value, m.value)) << round;
        ASSERT_TRUE(Agrees(a.InverseModulo(modulus), invert, x.value, m.value)) << round;
    }
}

TEST_F(HugeInteger, PowersAgreeWithGmpForEveryWindowSize)
{
    CUlMersenneTwister random(3);
    std::vector<CUlHugeInteger> exponents = {0, 1, 2, 65537};
    for (const uint32_t bits : {24, 64, 192, 536, 1400, 1500})
        exponents.emplace_back(random, bits);

    for (const uint32_t bits : {8, 64, 120, 256, 1000}) {
        for (const bool odd : {false, true}) {
            CUlHugeInteger modulus(random, bits);
            // Montgomery's method needs an odd modulus, so both parities are tried to cover the
            // general method as well.
            modulus.SetBit(0, odd);
            // The base is negative and 40 bits longer than the modulus, so it must be reduced into
            // range first.
            const CUlHugeInteger base = -CUlHugeInteger(random, bits + 40);
            // One call handles all the exponents, from 0 up to 1500 bits, so short and long ones
            // share whatever is prepared for the base.
            const auto powers = CUlModularArithmetic(modulus).PowerMany(base, exponents);
            for (size_t i = 0; i < exponents.size(); ++i)
                EXPECT_TRUE(Agrees(powers[i], mpz_powm, Gmp(base).value, Gmp(exponents[i]).value,
                                   Gmp(modulus).value))
                    << bits << " bits, exponent " << i;
        }
    }

    const CUlMontgomeryRepresentation ring(11);
    EXPECT_EQ(ring.FromInternal(ring.Power(ring.ToInternal(2), -3)), 7); // 8 * 7 = 5 * 11 + 1
    EXPECT_THROW(CUlMontgomeryRepresentation(10), std::invalid_argument);
    const CUlModularArithmetic plain(-10);
    EXPECT_TRUE(ring.IsMontgomery() && !plain.IsMontgomery());
    EXPECT_EQ(plain.FromInternal(plain.Power(plain.ToInternal(13), 3)), 7); // 27 = 2 * 10 + 7
}

TEST_F(HugeInteger, EncodesInTheFewestBytes)
{
    // The top bit of the first byte is the sign: 128 needs a leading zero byte, while -128 fits in
    // one.
    const std::pair<int32_t, std::vector<uint8_t>> cases[] = {
        {0, {0x00}},  {127, {0x7F}},  {128, {0x00, 0x80}},  {0x010203, {1, 2, 3}},
        {-1, {0xFF}}, {-128, {0x80}}, {-256, {0xFF, 0x00}}, {INT32_MIN, {0x80, 0, 0, 0}}};
    for (const auto& [number, expected] : cases) {
        const CUlHugeInteger value = number;
        std::vector<uint8_t> bytes(value.GetMinEncodedSize(Encoding::TwosComplement));
        value.Encode(bytes, Encoding::TwosComplement);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(CUlHugeInteger(expected, Encoding::TwosComplement).GetLowWord(), number);
        // The same bytes read as unsigned must never be negative; 0xFF is then 255 instead of -1.
        EXPECT_FALSE(CUlHugeInteger(expected, Encoding::Unsigned).IsNegative());
    }
}

TEST_F(HugeInteger, RandomValuesCoverTheirRangeAndNoMore)
{
    CUlMersenneTwister random(5);
    std::set<int32_t> seen;
    // With five possible values, 100 draws miss a given one with a chance of about 2 in 10^10.
    // Equality of the sets shows that both bounds are included and nothing lies beyond them.
    for (int i = 0; i < 100; ++i)
        seen.insert(CUlHugeInteger(random, -2, 2).GetLowWord());
    EXPECT_EQ(seen, (std::set{-2, -1, 0, 1, 2}));
}

} // namespace
