// UTF-16 text, in which the importer keeps paths and whatever a user reads.
#pragma once

#include <string>
#include <string_view>

namespace vodurav::utility {

/// A byte that is not UTF-8 becomes the lone surrogate U+DC00 + byte, which UTF16to8 turns back, so
/// that every file name survives the round trip.
std::u16string UTF8to16(std::string_view text);

/// Other lone surrogates become U+FFFD.
std::string UTF16to8(std::u16string_view text);

/// Lower case for comparing, whatever the locale: Latin-1, Greek and Cyrillic.
std::u16string FoldCase(std::u16string_view text);

/// With `precision` decimals when `fixed`, else significant digits. The point is always '.'.
std::u16string NumberToString(double value, bool fixed, int precision);

/// For a text that is meant to stay on one line, such as a file name in a message: each control
/// character becomes an escape that shows it ("\n", "\t", "\x1b"). Other bytes are kept as they
/// are, backslashes too, since the engine's paths are full of them.
std::string EscapeControls(std::string_view text);

} // namespace vodurav::utility
