// Looking keys up. CUlLocalizationFiles.cpp reads the translation file.
#include "engine/foundation/text/CUlLocalization.h"

#include "engine/foundation/log/CUlLog.h"
#include "engine/foundation/system/SettingsHooks.h"

#include <algorithm>

namespace {
constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kQuotedKeyStart = "\"$$$/";
/// For one quoted key and all keys within it: keys that quote one another multiply.
constexpr uint32_t kMostExpansionsPerKey = 64;

/// The text from each "%" on.
std::vector<std::string_view> FindPercentSigns(std::string_view text)
{
    std::vector<std::string_view> tails;
    for (size_t at = text.find('%'); at != kNone; at = text.find('%', at + 1))
        tails.push_back(text.substr(at));
    return tails;
}

/// The translation may leave out placeholders at the end, but neither change nor add any.
uint32_t CountPlaceholderMismatches(std::string_view defaultText, std::string_view translation)
{
    const auto expected = FindPercentSigns(defaultText);
    const auto found = FindPercentSigns(translation);
    uint32_t mismatches = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        const std::string_view spec = CUlLocalization::GetFormatSpec(found[i]);
        if (i < expected.size() && !expected[i].starts_with("% "))
            mismatches += !EqualIgnoringCase(spec, CUlLocalization::GetFormatSpec(expected[i]));
        else
            mismatches += !spec.empty() && !spec.starts_with("% ");
    }
    return mismatches;
}

/// The first quote from `from` on that does not follow exactly one backslash.
int32_t FindClosingQuote(const CUlString& text, uint32_t from)
{
    int32_t at = text.Find('"', from);
    while (at != CUlString::kNotFound && text.GetAt(at - 1) == '\\' && text.GetAt(at - 2) != '\\')
        at = text.Find('"', at + 1);
    return at;
}
} // namespace

std::string_view CUlLocalization::GetFormatSpec(std::string_view text)
{
    const auto letter = std::find_if(text.begin(), text.end(), IsAsciiLetter);
    return text.substr(0, letter == text.end() ? 0 : letter - text.begin() + 1);
}

bool CUlLocalization::SplitKey(const CUlString& key, CUlString& path, CUlString& text)
{
    const int32_t equals = key.Find('=');
    if (!key.StartsWith("$$$/", true) || equals == CUlString::kNotFound)
        return false;
    path = key.Left(equals);
    text = key.Mid(equals + 1);
    return true;
}

CUlString CUlLocalization::TranslateKeyString(const CUlString& key)
{
    CUlString path;
    CUlString answer;
    uint32_t mismatches = 0;
    {
        const CUlMutexGuard guard(mLock);
        if (const auto known = mAnswers.find(key); known != mAnswers.end())
            return known->second;
        if (!SplitKey(key, path, answer))
            return key;

        // A default text stands in for the translation from then on.
        path.MakeUpper();
        CUlString& translation = mTranslations.try_emplace(path, answer).first->second;
        mismatches = CountPlaceholderMismatches(answer, translation);
        if (mismatches > 0)
            translation = answer;
        answer = mAnswers[key] = translation;
    }
    // Outside the lock: the log's owner takes locks of its own and translates texts too.
    for (; mismatches > 0; --mismatches)
        if (CUlLog* log = GetEngineLog())
            log->Log("Localization", "Format string mismatch in: %s",
                     key.Left(path.GetLength()).GetText());
    return answer;
}

struct CUlLocalization::SExpansion
{
    /// False for a key that is being expanded already, and for one too many.
    bool Enter(const CUlString& key)
    {
        if (openKeys.empty())
            count = 0;
        if (count == kMostExpansionsPerKey || std::count(openKeys.begin(), openKeys.end(), key) > 0)
            return false;
        ++count;
        openKeys.push_back(key);
        return true;
    }
    void Leave() { openKeys.pop_back(); }

    std::vector<CUlString> openKeys;
    uint32_t count = 0;
};

void CUlLocalization::TranslateQuotedKeys(CUlString& text)
{
    SExpansion expansion;
    ExpandQuotedKeys(text, expansion);
}

/// A translation may quote further keys. One that may not be expanded stays as it is.
void CUlLocalization::ExpandQuotedKeys(CUlString& text, SExpansion& expansion)
{
    CUlString result;
    for (int32_t opening; (opening = text.Find(kQuotedKeyStart)) != CUlString::kNotFound;) {
        const int32_t closing = FindClosingQuote(text, opening + kQuotedKeyStart.size());
        if (closing == CUlString::kNotFound)
            break;
        CUlString key = text.Mid(opening + 1, closing - opening - 1);
        key.Replace("\\\"", "\"");
        if (expansion.Enter(key)) {
            CUlString translation = TranslateKeyString(key);
            ExpandQuotedKeys(translation, expansion);
            expansion.Leave();
            result += text.Left(opening) + translation;
        } else
            result += text.Left(closing + 1);
        text.CutLeft(closing + 1);
    }
    text = result + text;
}

CUlLocalization& GetLocalization()
{
    static CUlLocalization localization;
    return localization;
}

CUlString TranslateKeyString(const CUlString& key)
{
    return GetLocalization().TranslateKeyString(key);
}

void TranslateQuotedKeys(CUlString& text)
{
    GetLocalization().TranslateQuotedKeys(text);
}

CUlString GetFallbackLocale(const CUlString& locale)
{
    if (locale.EqualsNoCase("fr_CA") || locale.EqualsNoCase("fr_MA"))
        return "fr_FR";
    return locale.EqualsNoCase("es_MX") ? "es_ES" : "en_US";
}
