// Construction, bits, encoding and comparison.
#include "engine/foundation/bigint/CUlHugeInteger.h"

#include "engine/foundation/bigint/WordArithmetic.h"
#include "engine/foundation/crypto/CUlRandomNumberGenerator.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

using WordArithmetic::kWordBits;
using WordArithmetic::RoundUpSize;
using WordArithmetic::Widened;

namespace {

constexpr size_t kWordBytes = sizeof(uint32_t);
constexpr uint8_t kSignBit = 0x80;

std::span<const uint8_t> DrawBytes(CUlRandomNumberGenerator& random, uint32_t count)
{
    const uint8_t* const bytes = random.GetBytes(count);
    if (!bytes)
        throw std::runtime_error("CUlHugeInteger: the random source failed.");
    return {bytes, count};
}

} // namespace

// The value is widened to 64 bits before the absolute value is taken, since the magnitude of
// INT32_MIN, 2147483648, does not fit in an int32_t.
CUlHugeInteger::CUlHugeInteger(int32_t value)
    : CUlHugeInteger(static_cast<uint32_t>(std::abs(int64_t{value})), 0)
{
    mNegative = value < 0;
}

CUlHugeInteger::CUlHugeInteger(uint32_t value, uint32_t sizeHint)
    : mWords(Widened({&value, 1}, RoundUpSize(sizeHint)))
{}

CUlHugeInteger::CUlHugeInteger(std::span<const uint8_t> bytes, Encoding encoding)
{
    // The top bit of the first byte decides the sign. For the bytes FF 7F the inverted bytes are
    // 00 80, or 128, and -128 - 1 gives -129. All bytes FF leave a zero magnitude, from which the
    // subtraction still makes -1. Empty input gives 0.
    const bool negative =
        encoding == Encoding::TwosComplement && !bytes.empty() && bytes[0] & kSignBit;
    const uint8_t signExtension = negative ? 0xFF : 0;

    // The inverted bytes of a negative number hold its magnitude less one.
    std::vector<uint32_t> words = Widened({}, bytes.size() / kWordBytes + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t byte = bytes[bytes.size() - 1 - i] ^ signExtension;
        words[i / kWordBytes] |= byte << 8 * (i % kWordBytes);
    }
    *this = negative ? FromWords(words, true) - 1 : FromWords(words);
}

// The sum is done in 64 bits so that a count close to 2^32 does not wrap to a tiny one.
CUlHugeInteger::CUlHugeInteger(CUlRandomNumberGenerator& random, uint32_t bitCount)
    : CUlHugeInteger(DrawBytes(random, uint32_t((uint64_t{bitCount} + 7) / 8)), Encoding::Unsigned)
{}

CUlHugeInteger::CUlHugeInteger(CUlRandomNumberGenerator& random, const CUlHugeInteger& min,
                               const CUlHugeInteger& max)
{
    const CUlHugeInteger range = max - min;
    if (range.IsNegative())
        throw std::invalid_argument("CUlHugeInteger: the range is empty.");

    // Draws above the range are thrown away rather than reduced by a remainder, which would favour
    // the small offsets. For a range of 5, offsets 0 to 5 are accepted.
    CUlHugeInteger offset;
    do
        offset = CUlHugeInteger(random, range.GetBitCount());
    while (offset > range);
    *this = min + offset;
}

// Drops the sign of a zero, so callers may pass a sign without checking the result. The allocation
// is rounded up again from the significant words.
CUlHugeInteger CUlHugeInteger::FromWords(std::span<const uint32_t> words, bool negative)
{
    words = WordArithmetic::WithoutLeadingZeros(words);
    CUlHugeInteger value(0, static_cast<uint32_t>(words.size()));
    std::copy(words.begin(), words.end(), value.mWords.begin());
    value.mNegative = negative && !words.empty();
    return value;
}

// Copying through Widened keeps the allocated size and reports a failed allocation as
// COutOfMemory.
CUlHugeInteger::CUlHugeInteger(const CUlHugeInteger& other)
    : mWords(Widened(other.mWords, other.mWords.size())), mNegative(other.mNegative)
{}

// The parameter is already a separate object, so a copy that throws leaves this value untouched,
// and assigning a value to itself works.
CUlHugeInteger& CUlHugeInteger::operator=(CUlHugeInteger other) noexcept
{
    mWords.swap(other.mWords);
    mNegative = other.mNegative;
    return *this;
}

uint32_t CUlHugeInteger::GetBits(uint32_t first, uint32_t count) const
{
    const size_t index = first / kWordBits;
    // Two neighbouring words are joined so that a field may cross their boundary: 8 bits from bit
    // 28 take 4 from each word. Words past the end read as zero.
    const uint64_t pair = uint64_t{GetWord(index + 1)} << kWordBits | GetWord(index);
    const uint64_t mask = (uint64_t{1} << std::min(count, kWordBits)) - 1;
    return static_cast<uint32_t>(pair >> first % kWordBits & mask);
}

uint8_t CUlHugeInteger::GetByte(uint32_t index) const
{
    return static_cast<uint8_t>(GetWord(index / kWordBytes) >> 8 * (index % kWordBytes));
}

bool CUlHugeInteger::SetBit(uint32_t index, bool value)
{
    // Clearing a bit beyond the stored words must not make the number grow.
    const bool alreadyClear = !value && index / kWordBits >= mWords.size();
    return alreadyClear || SetField(index, 1, value);
}

bool CUlHugeInteger::SetByte(uint32_t index, uint8_t value)
{
    return SetField(uint64_t{index} * 8, 0xFF, value);
}

// The field must lie within one word and `value` within `mask`; single bits and aligned bytes do.
// The position has 64 bits because a byte index times 8 can exceed 32.
bool CUlHugeInteger::SetField(uint64_t firstBit, uint32_t mask, uint32_t value)
{
    const size_t index = firstBit / kWordBits;
    try {
        if (index >= mWords.size())
            mWords = Widened(mWords, RoundUpSize(index + 1));
    } catch (const COutOfMemory&) {
        return false;
    }

    const uint32_t shift = firstBit % kWordBits;
    mWords[index] = (mWords[index] & ~(mask << shift)) | value << shift;
    // Clearing the last set bit of a negative number makes it zero, which must not keep a sign.
    mNegative = mNegative && !IsZero();
    return true;
}

std::span<const uint32_t> CUlHugeInteger::GetWords() const
{
    return WordArithmetic::WithoutLeadingZeros(mWords);
}

uint32_t CUlHugeInteger::GetBitCount() const
{
    const std::span<const uint32_t> words = GetWords();
    return words.empty() ? 0 : uint32_t(words.size() * kWordBits - std::countl_zero(words.back()));
}

int32_t CUlHugeInteger::GetLowWord() const
{
    // Negating as unsigned wraps modulo 2^32, so no magnitude overflows.
    return static_cast<int32_t>(mNegative ? 0 - GetWord(0) : GetWord(0));
}

void CUlHugeInteger::Encode(std::span<uint8_t> bytes, Encoding encoding) const
{
    const bool complement = encoding == Encoding::TwosComplement && mNegative;
    // Reverses the decoding: -129 becomes -128, whose bytes 00 80 invert to FF 7F. Bytes above the
    // magnitude read as 0 and invert to FF, which extends the sign. Higher bytes that do not fit
    // are dropped.
    const CUlHugeInteger source = complement ? *this + 1 : *this;
    for (uint32_t i = 0; i < bytes.size(); ++i)
        bytes[bytes.size() - 1 - i] = source.GetByte(i) ^ (complement ? 0xFF : 0);
}

uint32_t CUlHugeInteger::GetMinEncodedSize(Encoding encoding) const
{
    if (encoding == Encoding::Unsigned)
        return std::max(GetByteCount(), 1u);
    // The extra byte leaves room for the sign bit: 127 needs 1 byte, 128 needs 2, and -128 needs 1
    // because -127 has 7 bits.
    return (mNegative ? *this + 1 : *this).GetBitCount() / 8 + 1;
}

int CUlHugeInteger::Compare(const CUlHugeInteger& other) const
{
    const int sign = mNegative ? -1 : 1;
    return mNegative != other.mNegative ? sign
                                        : sign * WordArithmetic::Compare(mWords, other.mWords);
}
