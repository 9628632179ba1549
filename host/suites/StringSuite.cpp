/*
 * Converts between HostString and plain UTF-8 or UTF-16 text. Incoming text goes through Make,
 * which allocates the units that Dispose later frees. Outgoing text goes through CopyOut into the
 * caller's buffer, or only its length is told. A HostString counts UTF-16 units and stores no NUL.
 */
#include "host/suites/HostServices.h"
#include "host/suites/TextBuffer.h"
#include "platform/core/Text.h"

#include <utility>

namespace Solvane {
namespace {

using vodurav::utility::UTF16to8;
using vodurav::utility::UTF8to16;

std::u16string_view View(const HostString& string)
{
    return {string.units, string.length};
}

SuiteResult Make(std::u16string_view text, HostString* string)
{
    auto* units = new char16_t[text.size()];
    *string = {units, text.copy(units, text.size())};
    return kSuiteOk;
}

template <class Unit>
SuiteResult CopyOut(std::basic_string_view<Unit> text, Unit* buffer, uint32_t* length)
{
    // Takes the capacity before the text's length replaces it. That length leaves out the NUL: 5
    // units need a capacity of 6.
    const uint32_t capacity = std::exchange(*length, uint32_t(text.size()));
    return buffer ? CopyText(text, buffer, capacity) : kSuiteOk;
}

SuiteResult Dispose(HostString* string)
{
    // Deleting null does nothing, so with the reset below a second call is harmless.
    delete[] string->units;
    *string = {};
    return kSuiteOk;
}

SuiteResult FromUTF8(const char* text, HostString* string)
{
    return text ? Make(UTF8to16(text), string) : kSuiteBadArgument;
}

SuiteResult CopyToUTF8(const HostString* string, char* buffer, uint32_t* length)
{
    // The unit type is named because it cannot be deduced from a std::string. The converted text
    // lives until CopyOut returns.
    return CopyOut<char>(UTF16to8(View(*string)), buffer, length);
}

SuiteResult FromUTF16(const char16_t* text, HostString* string)
{
    return text ? Make(text, string) : kSuiteBadArgument;
}

SuiteResult CopyToUTF16(const HostString* string, char16_t* buffer, uint32_t* length)
{
    return CopyOut(View(*string), buffer, length);
}

} // namespace

const StringSuite kStringSuite{Dispose, FromUTF8, CopyToUTF8, FromUTF16, CopyToUTF16};

std::string TakeHostString(HostString& string)
{
    // Converted before Dispose frees the units that the view points to; the caller's string ends
    // up empty.
    std::string text = UTF16to8(View(string));
    Dispose(&string);
    return text;
}

} // namespace Solvane
