/*
 * Turns stored text of uncertain encoding into UTF-8 by trying the byte-order mark, then UTF-8,
 * then Mac Roman, which accepts any byte and so must come last.
 */
#include "platform/container/atoms/StoredText.h"

#include "platform/core/Text.h"

#include <string_view>

namespace QT {
namespace {

using vodurav::utility::UTF16to8;
using vodurav::utility::UTF8to16;

constexpr uint16_t kByteOrderMark = 0xFEFF;

/// The characters 0x80 to 0xFF.
constexpr std::u16string_view kMacRoman = u"ÄÅÇÉÑÖÜáàâäãåçéèêëíìîïñóòôöõúùûü"
                                          u"†°¢£§•¶ß®©™´¨≠ÆØ∞±≤≥¥µ∂∑∏π∫ªºΩæø"
                                          u"¿¡¬√ƒ≈∆«»…\u00A0ÀÃÕŒœ–—“”‘’÷◊ÿŸ⁄€‹›ﬁﬂ"
                                          u"‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ\uF8FFÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ";
static_assert(kMacRoman.size() == 0x80);

/// The conversion turns each stray byte into a low surrogate without its partner.
bool IsUtf8(std::string_view text)
{
    const std::u16string wide = UTF8to16(text);
    const auto count = [&](char16_t first) {
        return std::ranges::count_if(wide, [&](char16_t unit) { return (unit & 0xFC00) == first; });
    };
    // A character beyond U+FFFF adds one to both counts, so stray bytes alone upset the balance.
    return count(0xD800) == count(0xDC00);
}

} // namespace

std::string DecodeStoredText(Bytes text)
{
    std::u16string wide;
    if (ByteReader reader(text); reader.U16() == kByteOrderMark) {
        // Reads past the end give 0, so text without a terminating NUL ends the loop as well.
        while (const char16_t unit = reader.U16())
            wide += unit;
        return UTF16to8(wide);
    }

    std::string narrow(text.begin(), std::find(text.begin(), text.end(), 0));
    if (IsUtf8(narrow))
        return narrow;
    // The table starts at 0x80, so byte 0x8A takes entry 10, 'ä'.
    for (const uint8_t byte : narrow)
        wide += byte < 0x80 ? char16_t{byte} : kMacRoman[byte - 0x80];
    return UTF16to8(wide);
}

Bytes UserDataText(Bytes item)
{
    ByteReader reader(item);
    const size_t length = reader.U16();
    reader.Skip(2); // language
    // Take would return nothing for a length beyond the item, so a stored 20 with 12 bytes left is
    // cut to 12.
    return reader.Take(std::min(length, reader.Left()));
}

} // namespace QT
