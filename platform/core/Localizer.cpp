/*
 * Get splits a key at its first '=', looks up the name before it in a table shared under one
 * mutex, and falls back to the text after it. Line breaks are expanded after that choice, so
 * translations may hold "^n" too.
 */
#include "platform/core/Localizer.h"

#include "platform/core/Text.h"

#include <boost/algorithm/string/replace.hpp>
#include <map>
#include <mutex>

namespace vodurav::config {
namespace {

std::mutex gMutex;
std::map<std::string, std::string, std::less<>> gTranslations;

std::string Translate(std::string_view name, std::string_view defaultText)
{
    const std::lock_guard lock(gMutex);
    const auto entry = gTranslations.find(name);
    const bool translated = entry != gTranslations.end() && !entry->second.empty();
    return translated ? entry->second : std::string(defaultText);
}

} // namespace

std::u16string Localizer::Get(std::string_view key)
{
    const size_t equals = key.find('=');
    if (!key.starts_with("$$$/") || equals == std::string_view::npos) {
        return utility::UTF8to16(key);
    }
    // "$$$/a/b=x=y" has the name "$$$/a/b" and the default text "x=y".
    const std::string text = Translate(key.substr(0, equals), key.substr(equals + 1));
    return utility::UTF8to16(boost::replace_all_copy(text, "^n", "\r\n"));
}

void Localizer::SetTranslation(std::string_view name, std::string_view text)
{
    const std::lock_guard lock(gMutex);
    gTranslations[std::string(name)] = text;
}

} // namespace vodurav::config
