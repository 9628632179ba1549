/*
 * Does arithmetic on plain runs of 32-bit words, least significant first, for the big integer
 * classes. The caller provides the output, and its length decides how much of a result is kept.
 * Multiply chooses between column sums and Karatsuba's method, which calls it again for the
 * halves. The inverse is built from low products, and division from single-digit products that are
 * subtracted and corrected. Working storage comes from Widened, which turns a failed allocation
 * into COutOfMemory.
 */
#include "engine/foundation/bigint/WordArithmetic.h"

#include "engine/foundation/bigint/CUlHugeInteger.h"

#include <algorithm>
#include <bit>

namespace WordArithmetic {

namespace {

/// Up to this length, splitting the factors costs more than it saves.
constexpr size_t kColumnwiseWords = 8;
/// Bit positions are 32-bit numbers.
constexpr size_t kMaxWords = size_t{1} << 27;

/// Comba's method: as many columns of the product as `product` has room for.
void MultiplyColumnwise(Words product, ConstWords a, ConstWords b)
{
    // A column adds up many 64-bit products, more than 64 bits can hold. What remains after the
    // shift is the carry into the next column.
    __uint128_t sum = 0;
    for (size_t column = 0; column < product.size(); ++column) {
        // Keeps the index into b in range: with 4 words in b, column 5 starts at a[2] and b[3].
        // The product must not overlap the factors, which are still read after its first words are
        // written.
        const size_t first = column < b.size() ? 0 : column - b.size() + 1;
        for (size_t i = first; i < a.size() && i <= column; ++i)
            sum += uint64_t{a[i]} * b[column - i];
        product[column] = static_cast<uint32_t>(sum);
        sum >>= kWordBits;
    }
}

/// Stores the distance between the two halves; true when the low half is the smaller one.
bool SubtractHalves(Words difference, ConstWords value)
{
    std::copy_n(value.begin(), difference.size(), difference.begin());
    const bool negative = Subtract(difference, value.last(difference.size()));
    if (negative)
        Negate(difference);
    return negative;
}

/// Karatsuba's method: a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1).
void MultiplyByHalves(Words product, ConstWords a, ConstWords b)
{
    const size_t size = a.size(), half = size / 2;
    Multiply(product.first(size), a.first(half), b.first(half));
    Multiply(product.last(size), a.last(half), b.last(half));

    // One allocation holds both differences, half a factor long each, and their product.
    std::vector<uint32_t> work = Widened({}, 2 * size);
    const Words aDifference = Words(work).first(half);
    const Words bDifference = Words(work).subspan(half, half);
    const Words cross = Words(work).last(size);
    // The differences are stored as magnitudes, so their product is negative when exactly one of
    // them was.
    const bool crossIsNegative = SubtractHalves(aDifference, a) != SubtractHalves(bDifference, b);
    Multiply(cross, aDifference, bDifference);

    // The sum of the two outer products can need one word more. In decimal digits, 23 * 45 has
    // outer products 15 and 8 and cross product 1, so the middle is 22 and the total 15 + 220 +
    // 800 = 1035.
    std::vector<uint32_t> middle = Widened(product.first(size), size + 1);
    Add(middle, product.last(size));
    crossIsNegative ? Add(middle, cross) : Subtract(middle, cross);
    Add(product.subspan(half), middle);
}

} // namespace

// `count` must be at least the length of `value`; the added words are zero.
std::vector<uint32_t> Widened(ConstWords value, size_t count)
{
    if (count > kMaxWords)
        throw CUlHugeInteger::COutOfMemory();
    try {
        std::vector<uint32_t> words(count);
        std::copy(value.begin(), value.end(), words.begin());
        return words;
    } catch (const std::bad_alloc&) {
        throw CUlHugeInteger::COutOfMemory();
    }
}

size_t RoundUpSize(size_t count)
{
    return std::bit_ceil(std::max<size_t>(count, 2));
}

ConstWords WithoutLeadingZeros(ConstWords value)
{
    while (!value.empty() && value.back() == 0)
        value = value.first(value.size() - 1);
    return value;
}

int Compare(ConstWords a, ConstWords b)
{
    a = WithoutLeadingZeros(a);
    b = WithoutLeadingZeros(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // The lengths are equal here, so the first difference from the top decides.
    const auto [aWord, bWord] = std::mismatch(a.rbegin(), a.rend(), b.rbegin());
    return aWord == a.rend() ? 0 : *aWord < *bWord ? -1 : 1;
}

// Missing operand words count as zero, but operand words beyond the target are ignored. The result
// tells whether a carry left the top.
bool Add(Words target, ConstWords operand)
{
    uint64_t carry = 0;
    for (size_t i = 0; i < target.size(); ++i) {
        carry += uint64_t{target[i]} + (i < operand.size() ? operand[i] : 0);
        target[i] = static_cast<uint32_t>(carry);
        carry >>= kWordBits;
    }
    return carry != 0;
}

bool Subtract(Words target, ConstWords operand)
{
    int64_t borrow = 0;
    for (size_t i = 0; i < target.size(); ++i) {
        borrow += int64_t{target[i]} - (i < operand.size() ? operand[i] : 0);
        target[i] = static_cast<uint32_t>(borrow);
        // The signed shift keeps -1 as the borrow: 0 - 1 stores FFFFFFFF and passes -1 on.
        borrow >>= kWordBits;
    }
    return borrow != 0;
}

void Negate(Words value)
{
    constexpr uint32_t kOne[] = {1};
    for (uint32_t& word : value)
        word = ~word;
    Add(value, kOne);
}

void Multiply(Words product, ConstWords a, ConstWords b)
{
    // Splitting needs equal lengths that can be halved evenly down to the columnwise size.
    if (a.size() == b.size() && a.size() > kColumnwiseWords && std::has_single_bit(a.size()))
        MultiplyByHalves(product, a, b);
    else
        MultiplyColumnwise(product, a, b);
}

void MultiplyLow(Words low, ConstWords a, ConstWords b)
{
    if (low.size() <= kColumnwiseWords)
        return MultiplyColumnwise(low, a, b);

    // The product of the two upper halves lies wholly above the result and is left out. Of the
    // cross products only the low halves matter, so carries out of the top are dropped.
    const size_t half = low.size() / 2;
    Multiply(low, a.first(half), b.first(half));
    std::vector<uint32_t> cross = Widened({}, half);
    MultiplyLow(cross, a.last(half), b.first(half));
    Add(low.last(half), cross);
    MultiplyLow(cross, a.first(half), b.last(half));
    Add(low.last(half), cross);
}

void InvertModuloPowerOfTwo(Words inverse, ConstWords value)
{
    // Each of Newton's steps, x (2 - value x), doubles the number of bits that are right.
    if (value.size() == 1) {
        // An odd value is its own inverse modulo 2, so 1 is right to one bit, and five steps reach
        // 32. For the value 3 the estimates run 1, -1, -5, and 3 * -5 = -15 is 1 modulo 16.
        inverse[0] = 1;
        for (uint32_t bits = 1; bits < kWordBits; bits *= 2)
            inverse[0] *= 2 - value[0] * inverse[0];
        return;
    }

    constexpr uint32_t kTwo[] = {2};
    const size_t half = value.size() / 2;
    std::vector<uint32_t> estimate = Widened({}, value.size());
    std::vector<uint32_t> factor = Widened({}, value.size());
    // The lower half of the value fixes the lower half of the inverse; one more step over the full
    // length then completes it.
    InvertModuloPowerOfTwo(Words(estimate).first(half), value.first(half));
    MultiplyLow(factor, value, estimate);
    Negate(factor);
    Add(factor, kTwo);
    MultiplyLow(inverse, estimate, factor);
}

// The divisor's top bit must be set, and the dividend must be as long as quotient and divisor
// together. The remainder is left in the dividend.
void DivideNormalized(Words quotient, Words dividend, ConstWords divisor)
{
    std::vector<uint32_t> multiple = Widened({}, divisor.size() + 1);
    for (size_t position = quotient.size(); position-- > 0;) {
        // A guess from the top words is never too small, and too large by 2 at most.
        const Words window = dividend.subspan(position, multiple.size());
        const uint64_t top = uint64_t{window.back()} << kWordBits | window[divisor.size() - 1];
        // The estimate can exceed one word, so it is capped at the largest digit.
        auto digit = static_cast<uint32_t>(std::min<uint64_t>(top / divisor.back(), UINT32_MAX));

        Multiply(multiple, divisor, {&digit, 1});
        // A borrow means the digit was too large; adding the divisor back until a carry cancels
        // the borrow corrects it. In decimal, 294 by 59 guesses 29 / 5 = 5, and 294 - 295 = -1
        // becomes 58 with digit 4.
        for (bool negative = Subtract(window, multiple); negative; negative = !Add(window, divisor))
            --digit;
        quotient[position] = digit;
    }
}

} // namespace WordArithmetic
