// Hands a text to a plug-in through the plug-in's own buffer.
#pragma once

#include "platform/abi/Suites.h"

#include <string_view>

namespace Solvane {

/// Writes the whole text and its NUL, or nothing.
template <class Unit>
SuiteResult CopyText(std::basic_string_view<Unit> text, Unit* buffer, int64_t capacity)
{
    if (int64_t(text.size()) >= capacity) {
        return kSuiteBufferTooSmall;
    }
    buffer[text.copy(buffer, text.size())] = 0;
    return kSuiteOk;
}

} // namespace Solvane
