// Texts for the user, looked up by keys of the form "$$$/path/name=default text".
#pragma once

#include <string>
#include <string_view>

namespace vodurav::config {

class Localizer
{
public:
    /// The key's translation, else its default text, with each "^n" turned into CR LF. Text that is
    /// no key comes back unchanged.
    static std::u16string Get(std::string_view key);

    /// `name` is a key up to its '='. An empty text removes the translation.
    static void SetTranslation(std::string_view name, std::string_view text);
};

} // namespace vodurav::config
