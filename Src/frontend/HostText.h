// Texts on their way to the host.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

std::u16string IntToUTF16String(int32_t value);

/// `key` has its default text after an equals sign.
std::u16string GetLocalizedString(std::string_view key);

/// Writes at most `limit` bytes of UTF-8 into a field of a host record, never half a character.
/// The rest of the field is cleared, so a limit below its size leaves a terminator.
void CopyRecordText(std::string_view text, std::span<char> field, size_t limit);

/// The same, always with a terminator.
inline void CopyRecordText(std::string_view text, std::span<char> field)
{
    CopyRecordText(text, field, field.size() - 1);
}
