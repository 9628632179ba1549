// Single UTF-8 sequences in NUL-terminated text. Whole texts convert through CUlString.
#pragma once

#include <cstdint>

/// The most bytes that EncodeUTF8Char writes.
inline constexpr uint32_t kMaxUTF8SequenceLength = 6;

/// The length that the lead byte announces; 0 for a continuation byte or when the text ends early.
uint32_t GetUTF8SequenceLength(const char* bytes);

/// Advances by the sequence's length. An invalid sequence, or one above four bytes, gives 0.
char32_t DecodeUTF8Char(const char*& bytes);

/// Writes the sequence and advances past it.
void EncodeUTF8Char(char32_t codePoint, char*& bytes);
