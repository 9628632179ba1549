// Texts as movies store them.
#pragma once

#include "platform/container/atoms/ByteReader.h"

#include <string>

namespace QT {

/// UTF-8, up to the first NUL. Writers disagree about encodings, so the bytes decide: UTF-16 after
/// a byte-order mark, UTF-8 when they are valid as such, Mac Roman otherwise.
std::string DecodeStoredText(Bytes text);

/// The first text of a user-data item, without the length and language that precede it.
Bytes UserDataText(Bytes item);

} // namespace QT
