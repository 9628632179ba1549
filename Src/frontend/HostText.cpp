/*
 * Turns numbers, localized strings and UTF-8 text into the forms that the host takes.
 */
#include "Src/frontend/HostText.h"

#include "platform/core/Localizer.h"
#include "platform/core/Text.h"

#include <algorithm>

std::u16string IntToUTF16String(int32_t value)
{
    return vodurav::utility::UTF8to16(std::to_string(value));
}

std::u16string GetLocalizedString(std::string_view key)
{
    return vodurav::config::Localizer::Get(key);
}

void CopyRecordText(std::string_view text, std::span<char> field, size_t limit)
{
    const auto continuesCharacter = [](char byte) { return (byte & 0xC0) == 0x80; };
    size_t length = std::min({text.size(), field.size(), limit});
    // With "aé" (61 C3 A9) and a limit of 2, the cut would fall before A9, so length drops to 1.
    while (length > 0 && length < text.size() && continuesCharacter(text[length])) {
        --length;
    }
    std::fill(std::copy_n(text.begin(), length, field.begin()), field.end(), '\0');
}
