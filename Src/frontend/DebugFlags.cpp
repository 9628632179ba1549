/*
 * Reads flags as text from the debug database, passing the default as text too, so defaults and
 * stored values go through the same parsing.
 */
#include "Src/frontend/DebugFlags.h"

#include "platform/core/DebugDatabase.h"

#include <algorithm>
#include <cstdlib>

using vodurav::debug::DebugDatabase;

bool GetDebugDatabaseBool(std::string_view key, bool defaultValue)
{
    return DebugDatabase::Instance().GetEntry(key, defaultValue ? "true" : "false") == "true";
}

int32_t GetDebugDatabaseInt(std::string_view key, int32_t defaultValue)
{
    const std::string text =
        DebugDatabase::Instance().GetEntry(key, FormatDebugDatabaseInt(defaultValue));
    // Clamping keeps large numbers from wrapping: "3000000000" gives 2147483647.
    return int32_t(
        std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
}

std::string FormatDebugDatabaseInt(int32_t value)
{
    return std::to_string(value);
}
