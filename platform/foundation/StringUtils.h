// Between the host's UTF-16 and the platform's 8-bit text, which is UTF-8 here.
#pragma once

#include "platform/core/Text.h"

namespace KVL {

inline std::string MakeStdString(std::u16string_view text)
{
    return vodurav::utility::UTF16to8(text);
}

} // namespace KVL
