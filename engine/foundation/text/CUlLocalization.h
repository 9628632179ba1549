// Turns the engine's text keys, "$$$/Path/Name=Default text", into the text to show.
#pragma once

#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/threads/CUlMutex.h"

#include <map>

/// Safe to use from any thread.
class CUlLocalization
{
public:
    /// Replaces all translations by those of a file (docs/formats.md). A file that cannot be read,
    /// or is too small or too large, gives false and changes nothing.
    bool LoadTranslations(const CUlString& path);

    /// The translation, or the default text when there is none or its printf placeholders differ
    /// from the default's. A text that is no key comes back unchanged.
    CUlString TranslateKeyString(const CUlString& key);
    /// Replaces each key in double quotes, quotes included, by its translation.
    void TranslateQuotedKeys(CUlString& text);

    /// The text from the "%" at its front up to the first letter; empty when there is no letter.
    static std::string_view GetFormatSpec(std::string_view text);

private:
    struct SExpansion;

    /// Splits "$$$/path=text" at its "="; false for anything else.
    static bool SplitKey(const CUlString& key, CUlString& path, CUlString& text);
    void ExpandQuotedKeys(CUlString& text, SExpansion& expansion);

    CUlMutex mLock;
    std::map<CUlString, CUlString> mAnswers;      ///< By whole key.
    std::map<CUlString, CUlString> mTranslations; ///< By upper-cased path.
};

CUlLocalization& GetLocalization();

/// These two ask the process-wide object.
CUlString TranslateKeyString(const CUlString& key);
void TranslateQuotedKeys(CUlString& text);

/// A quoted key whose default is the path's file name, or its last folder. Empty without one.
CUlString MakeLocalizedFileNameKey(const CUlString& path);
CUlString MakeLocalizedFolderNameKey(const CUlString& path);

/// The locale whose translations serve when there are none for this one.
CUlString GetFallbackLocale(const CUlString& locale);
