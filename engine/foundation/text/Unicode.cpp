// Conversions between UTF-8 and UTF-16 or UTF-32.
#include "engine/foundation/text/Unicode.h"

#include "engine/foundation/text/CUlString.h"

#include <bit>

namespace {
constexpr uint32_t kContinuationBits = 6;
constexpr uint32_t kContinuationMask = 0x3F;
constexpr uint32_t kContinuationMark = 0x80;
constexpr uint32_t kLongestDecodable = 4;

constexpr char32_t kFirstMultiByte = 0x80;
constexpr char32_t kFirstUnencodable = 0x80000000;
constexpr char kUnencodableByte = '\xBD';

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLeadSurrogate = 0xD800;
constexpr char32_t kTrailSurrogate = 0xDC00;
constexpr uint32_t kSurrogateBits = 10;
constexpr uint32_t kSurrogateMask = 0x3FF;

bool IsSurrogate(char32_t unit, char32_t kind)
{
    // Clearing the low ten bits leaves the kind: 0xDE00 becomes 0xDC00, a trail surrogate.
    return (unit & ~kSurrogateMask) == kind;
}

void AppendCodePoint(CUlString& text, char32_t codePoint)
{
    char sequence[kMaxUTF8SequenceLength];
    char* end = sequence;
    EncodeUTF8Char(codePoint, end);
    text.Append(std::string_view(sequence, end - sequence));
}
} // namespace

// The count of leading one bits in the first byte is the length: 0xE2 is 11100010 and gives 3. A
// continuation byte in front gives 0, and so does a terminator inside the sequence. The marks of
// the following bytes are not checked.
uint32_t GetUTF8SequenceLength(const char* bytes)
{
    const uint32_t leadingOnes = std::countl_one(static_cast<uint8_t>(bytes[0]));
    if (leadingOnes < 2)
        return leadingOnes == 0 ? 1 : 0;
    for (uint32_t i = 1; i < leadingOnes; ++i)
        if (bytes[i] == '\0')
            return 0;
    return leadingOnes;
}

char32_t DecodeUTF8Char(const char*& bytes)
{
    const uint32_t length = GetUTF8SequenceLength(bytes);
    // Length 0 leaves the cursor where it was, and the terminator counts as length 1, so callers
    // must stop at a result of 0 and not read on.
    const char* sequence = std::exchange(bytes, bytes + length);
    if (length == 0 || length > kLongestDecodable)
        return 0;
    if (length == 1)
        return sequence[0];
    // The shifted mask removes the length bits. For E2 82 AC it leaves 2, and six bits from each
    // of the other bytes make 0x20AC.
    char32_t codePoint = sequence[0] & (0x7F >> length);
    for (uint32_t i = 1; i < length; ++i)
        codePoint = (codePoint << kContinuationBits) | (sequence[i] & kContinuationMask);
    return codePoint;
}

void EncodeUTF8Char(char32_t codePoint, char*& bytes)
{
    if (codePoint < kFirstMultiByte || codePoint >= kFirstUnencodable) {
        *bytes++ = codePoint < kFirstMultiByte ? static_cast<char>(codePoint) : kUnencodableByte;
        return;
    }
    // A sequence of n bytes carries 5n + 1 bits.
    uint32_t length = 2;
    // 0x20AC needs 14 bits: two bytes carry 11, three carry 16, so the loop stops at 3.
    while (codePoint >> (5 * length + 1))
        ++length;
    // For 0x20AC the shift starts at 12; 0xFF00 >> 3 ends in 0xE0, and the top bits add 2, giving
    // the lead byte 0xE2.
    uint32_t shift = kContinuationBits * (length - 1);
    *bytes++ = static_cast<char>((0xFF00 >> length) | (codePoint >> shift));
    while (shift > 0) {
        shift -= kContinuationBits;
        *bytes++ =
            static_cast<char>(kContinuationMark | ((codePoint >> shift) & kContinuationMask));
    }
}

void CUlString::AssignWide(const char16_t* text, uint32_t count)
{
    Empty();
    // Stops at a zero unit or at the count, whichever comes first; a null text just leaves the
    // string empty.
    for (uint32_t i = 0; text && i < count && text[i]; ++i) {
        char32_t codePoint = text[i];
        if (IsSurrogate(codePoint, kLeadSurrogate)) {
            // The count is checked before the second unit is read. A lead surrogate without its
            // trail ends the conversion and keeps what came before.
            if (++i == count || !IsSurrogate(text[i], kTrailSurrogate))
                return;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
            codePoint = kFirstSupplementary + ((codePoint & kSurrogateMask) << kSurrogateBits) +
                        (text[i] & kSurrogateMask);
        }
        AppendCodePoint(*this, codePoint);
    }
}

void CUlString::AssignUTF32(const char32_t* text, uint32_t count)
{
    Empty();
    for (uint32_t i = 0; text && i < count && text[i]; ++i)
        AppendCodePoint(*this, text[i]);
}

std::u16string CUlString::ToWide() const
{
    std::u16string wide;
    for (char32_t codePoint : ToUTF32()) {
        if (codePoint >= kFirstSupplementary) {
            // The reverse of AssignWide: 0x1F600 leaves 0xF600, whose upper bits give D83D and
            // lower ten DE00. The trail then goes through the common append below.
            const char32_t offset = codePoint - kFirstSupplementary;
            wide += static_cast<char16_t>(kLeadSurrogate + (offset >> kSurrogateBits));
            codePoint = kTrailSurrogate + (offset & kSurrogateMask);
        }
        wide += static_cast<char16_t>(codePoint);
    }
    return wide;
}

std::u32string CUlString::ToUTF32() const
{
    std::u32string codePoints;
    const char* bytes = GetText();
    // The terminator decodes to 0 and ends the loop. So does a sequence that cannot be decoded,
    // and the text after it is left out.
    while (const char32_t codePoint = DecodeUTF8Char(bytes))
        codePoints += codePoint;
    return codePoints;
}
