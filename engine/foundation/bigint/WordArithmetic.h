// Arithmetic on the magnitudes of big integers: runs of 32-bit words, least significant first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace WordArithmetic {

inline constexpr uint32_t kWordBits = 32;

using Words = std::span<uint32_t>;
using ConstWords = std::span<const uint32_t>;

/// `value` extended with zeros to `count` words. Throws CUlHugeInteger::COutOfMemory.
std::vector<uint32_t> Widened(ConstWords value, size_t count);
/// The words to allocate for a value of `count` words: a power of two, at least 2.
size_t RoundUpSize(size_t count);
ConstWords WithoutLeadingZeros(ConstWords value);

/// -1, 0 or 1.
int Compare(ConstWords a, ConstWords b);
/// In place, with an operand that is no longer than the target. They return the carry or borrow.
bool Add(Words target, ConstWords operand);
bool Subtract(Words target, ConstWords operand);
/// Two's complement, in place.
void Negate(Words value);

/// `product` has the length of both factors together, and overlaps neither.
void Multiply(Words product, ConstWords a, ConstWords b);
/// The lower half of the product. All three have one length, a power of two.
void MultiplyLow(Words low, ConstWords a, ConstWords b);
/// The inverse of an odd value modulo 2^(32 n), where n, a power of two, is the length of both.
void InvertModuloPowerOfTwo(Words inverse, ConstWords value);

/// Long division. The divisor's top bit is set and the dividend's top word is below the divisor's.
/// The dividend is left holding the remainder; the quotient has the difference of their lengths.
void DivideNormalized(Words quotient, Words dividend, ConstWords divisor);

} // namespace WordArithmetic
