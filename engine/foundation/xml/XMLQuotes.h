// A quoted XML value can hold any character but the double quote. Looks escape that one alone, so
// that every other text reads as it always has.
#pragma once

#include "engine/foundation/text/CUlString.h"

[[nodiscard]] inline CUlString EscapeXMLQuotes(CUlString text)
{
    text.Replace("\"", "&quot;", true);
    return text;
}

[[nodiscard]] inline CUlString UnescapeXMLQuotes(CUlString text)
{
    text.Replace("&quot;", "\"", true);
    return text;
}
