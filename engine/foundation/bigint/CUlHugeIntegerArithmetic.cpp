// The four operations, shifts, inverses and roots.
#include "engine/foundation/bigint/CUlHugeInteger.h"
#include "engine/foundation/bigint/WordArithmetic.h"

#include <algorithm>
#include <bit>
#include <utility>

using WordArithmetic::kWordBits;
using WordArithmetic::Widened;

namespace {

/// The "almost inverse" method finds b with value b = 2^k; halving k times then gives the inverse.
CUlHugeInteger InverseModuloOdd(const CUlHugeInteger& value, const CUlHugeInteger& modulus)
{
    // Throughout, value b = 2^k f and value c = 2^k g, modulo the modulus.
    CUlHugeInteger f = value, g = modulus, b = 1, c = 0;
    uint32_t k = 0;
    // For 3 modulo 7, the first turn swaps and subtracts to f = 4, b = -1. Two halvings give f = 1
    // and k = 2. Then b becomes 6, and halving twice gives 3 and 5; indeed 3 * 5 = 15 = 1 modulo
    // 7.
    while (f != 1) {
        // A common factor, or a value of zero, brings f to 0 and not to 1, so there is no inverse.
        if (f.IsZero())
            return 0;
        if (f.IsEven()) {
            f = f >> 1;
            c = c << 1;
            ++k;
            continue;
        }
        // Both are odd here: g starts as the odd modulus and is exchanged only with an odd f.
        // Their difference is therefore even, so the next turn halves it, and the swap keeps it
        // from going negative.
        if (f < g) {
            std::swap(f, g);
            std::swap(b, c);
        }
        f = f - g;
        b = b - c;
    }

    // Adding the odd modulus to an odd b makes it even without changing its remainder, so the
    // halving is exact. The result stays below the modulus.
    for (b = b % modulus; k > 0; --k)
        b = (b.IsEven() ? b : b + modulus) >> 1;
    return b;
}

} // namespace

CUlHugeInteger CUlHugeInteger::operator+(const CUlHugeInteger& other) const
{
    // Signs are kept apart from magnitudes, so unlike signs mean a subtraction. Taking the smaller
    // magnitude from the larger never borrows, and the larger gives the sign: 5 + -7 is -(7 - 5).
    // The spare word takes the carry of an addition.
    const bool isLarger = WordArithmetic::Compare(mWords, other.mWords) >= 0;
    const CUlHugeInteger& larger = isLarger ? *this : other;
    const CUlHugeInteger& smaller = isLarger ? other : *this;

    std::vector<uint32_t> sum = Widened(larger.GetWords(), larger.GetWordCount() + 1);
    if (mNegative == other.mNegative)
        WordArithmetic::Add(sum, smaller.GetWords());
    else
        WordArithmetic::Subtract(sum, smaller.GetWords());
    return FromWords(sum, larger.mNegative);
}

CUlHugeInteger CUlHugeInteger::operator*(const CUlHugeInteger& other) const
{
    // Factors of one rounded size can be multiplied by halves.
    const auto rounded = [](const CUlHugeInteger& value) {
        return Widened(value.GetWords(), WordArithmetic::RoundUpSize(value.GetWordCount()));
    };
    const std::vector<uint32_t> a = rounded(*this), b = rounded(other);
    std::vector<uint32_t> product = Widened({}, a.size() + b.size());
    WordArithmetic::Multiply(product, a, b);
    return FromWords(product, mNegative != other.mNegative);
}

CUlHugeInteger CUlHugeInteger::operator<<(uint32_t bits) const
{
    const std::span<const uint32_t> words = GetWords();
    const size_t offset = bits / kWordBits;
    std::vector<uint32_t> shifted = Widened({}, offset + words.size() + 1);
    for (size_t i = 0; i < words.size(); ++i) {
        // The low half is merged with what the previous word pushed up, while the high half goes
        // into a word still untouched. Shifting F0000001 by 36 bits leaves 0 in word 0, 10 in word
        // 1 and F in word 2, all in hexadecimal.
        const uint64_t pair = uint64_t{words[i]} << bits % kWordBits;
        shifted[offset + i] |= static_cast<uint32_t>(pair);
        shifted[offset + i + 1] = static_cast<uint32_t>(pair >> kWordBits);
    }
    return FromWords(shifted, mNegative);
}

CUlHugeInteger CUlHugeInteger::operator>>(uint32_t bits) const
{
    // The limit makes a shift past the top give zero instead of a wrapped size.
    const uint32_t dropped = std::min(bits / kWordBits, GetWordCount());
    std::vector<uint32_t> shifted = Widened({}, GetWordCount() - dropped);
    for (uint32_t i = 0; i < shifted.size(); ++i)
        shifted[i] = GetBits(bits + i * kWordBits, kWordBits);
    return FromWords(shifted, mNegative);
}

void CUlHugeInteger::Divide(const CUlHugeInteger& divisor, CUlHugeInteger& quotient,
                            CUlHugeInteger& remainder) const
{
    if (divisor.IsZero())
        throw CDivideByZero();

    // DivideNormalized needs the divisor's top bit set. Shifting both operands alike leaves the
    // quotient unchanged and scales the remainder, which is shifted back below. The extra word
    // receives the bits shifted out of the dividend.
    const auto shift = static_cast<uint32_t>(std::countl_zero(divisor.GetWords().back()));
    const size_t size = std::max(GetWordCount(), divisor.GetWordCount()) + 1;
    std::vector<uint32_t> rest = Widened((*this << shift).GetWords(), size);
    std::vector<uint32_t> digits = Widened({}, size - divisor.GetWordCount());
    WordArithmetic::DivideNormalized(digits, rest, (divisor << shift).GetWords());

    CUlHugeInteger times = FromWords(digits, mNegative), left = FromWords(rest) >> shift;
    // Moves the quotient one further from zero to make the remainder positive: -7 / 3 starts as -2
    // with 1 left and becomes -3 with 2 left. A negative divisor then only flips the quotient. The
    // outputs are written last, so they may be the operands themselves.
    if (mNegative && !left.IsZero()) {
        --times;
        left = divisor.Abs() - left;
    }
    quotient = divisor.mNegative ? -times : times;
    remainder = std::move(left);
}

CUlHugeInteger CUlHugeInteger::operator/(const CUlHugeInteger& divisor) const
{
    CUlHugeInteger quotient, remainder;
    Divide(divisor, quotient, remainder);
    return quotient;
}

CUlHugeInteger CUlHugeInteger::operator%(const CUlHugeInteger& divisor) const
{
    CUlHugeInteger quotient, remainder;
    Divide(divisor, quotient, remainder);
    return remainder;
}

uint32_t CUlHugeInteger::ModuloWord(uint32_t divisor) const
{
    if (divisor == 0)
        throw CDivideByZero();

    // Long division from the top word. The remainder stays below the divisor, so it fits with the
    // next word in 64 bits.
    uint64_t remainder = 0;
    for (auto word = mWords.rbegin(); word != mWords.rend(); ++word)
        remainder = (remainder << kWordBits | *word) % divisor;
    return static_cast<uint32_t>(mNegative && remainder != 0 ? divisor - remainder : remainder);
}

uint32_t CUlHugeInteger::InverseModuloWord(uint32_t modulus) const
{
    // Extended Euclid: each remainder is its factor times this value, modulo the modulus.
    int64_t remainder = modulus, nextRemainder = ModuloWord(modulus);
    int64_t factor = 0, nextFactor = 1;
    while (nextRemainder != 0) {
        const int64_t times = remainder / nextRemainder;
        // The new remainder is computed before the exchange stores it, so it still uses both old
        // ones. For 3 modulo 7 the factors run 0, 1, -2, and -2 + 7 gives the inverse 5.
        remainder = std::exchange(nextRemainder, remainder - times * nextRemainder);
        factor = std::exchange(nextFactor, factor - times * nextFactor);
    }
    return remainder == 1 ? static_cast<uint32_t>((factor + modulus) % modulus) : 0;
}

CUlHugeInteger CUlHugeInteger::InverseModulo(const CUlHugeInteger& modulus) const
{
    const CUlHugeInteger m = modulus.Abs(), value = *this % m;
    if (!m.IsEven())
        return InverseModuloOdd(value, m);
    if (value.IsEven())
        return 0;
    // Taken apart because the step below would work modulo 1, where the result is 0 and would read
    // as no inverse.
    if (value == 1)
        return 1;

    // With m u = 1 modulo the value, m (value - u) + 1 is a multiple of the value.
    const CUlHugeInteger u = m.InverseModulo(value);
    return u.IsZero() ? u : (m * (value - u) + 1) / value;
}

CUlHugeInteger CUlHugeInteger::Gcd(CUlHugeInteger a, CUlHugeInteger b)
{
    // The remainder is worked out before b is replaced. The sign of an input can survive into a,
    // hence the absolute value at the end.
    while (!b.IsZero())
        a = std::exchange(b, a % b);
    return a.Abs();
}

CUlHugeInteger CUlHugeInteger::SquareRoot() const
{
    if (!IsPositive())
        return 0;

    // Started from above, Newton's iteration falls until it has reached the root.
    CUlHugeInteger root = CUlHugeInteger(1) << (GetBitCount() + 1) / 2;
    for (;;) {
        CUlHugeInteger next = (root + *this / root) >> 1;
        if (next >= root)
            return root;
        root = std::move(next);
    }
}

bool CUlHugeInteger::IsSquare() const
{
    const CUlHugeInteger root = SquareRoot();
    return root * root == *this;
}
