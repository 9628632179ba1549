/*
 * Reads and writes the text form of a crop. Parse cuts the text into words and gives each value to
 * a ValueReader, which fills the matching length. What numbers without letters mean is settled
 * only after the last word, when their count is known. Format walks the same table of letters, so
 * its text can be read back by Parse.
 */
#include "engine/foundation/geometry/CUlCropDefinition.h"

#include "engine/foundation/text/CUlLocalization.h"

namespace {

constexpr const char* kMissing =
    "$$$/Errors/CropResample/MissingParameterInCropCommandLine=Missing parameter in crop command "
    "line";
constexpr const char* kUnknownSpecifier =
    "$$$/Errors/CropResample/UnknownSpecifierInCropCommandLine=Unknown specifier in crop command "
    "line";
constexpr const char* kSpecifierNeeded =
    "$$$/Errors/CropResample/UseSpecifierTLRBWHOnNumberInCropParameter=Use specifier T L R B W H "
    "on number in crop parameter";
constexpr const char* kTooMany =
    "$$$/Errors/CropResample/TooManyParametersInCrop=Too many parameters in crop";
constexpr const char* kNoNumber =
    "$$$/Errors/CropResample/NumberExpectedInCropParameter=Number expected in crop parameter";
constexpr const char* kAspectNeedsSpecifiers =
    "$$$/Errors/CropResample/AspectRatioCropNeedsTLRBWHSpecifierOrNoMoreThanTwoParameters=Aspect "
    "ratio crop needs T L R B W H specifiers or no more than two parameters";

// Ties a letter to a member rather than to an object, so one table serves both reading and
// writing.
struct Field
{
    char letter;
    CUlLength CUlCropDefinition::*length;
};

/// In the order of writing. Numbers without a letter fill the first four.
constexpr Field kFields[] = {{'L', &CUlCropDefinition::mLeft},  {'T', &CUlCropDefinition::mTop},
                             {'W', &CUlCropDefinition::mWidth}, {'H', &CUlCropDefinition::mHeight},
                             {'R', &CUlCropDefinition::mRight}, {'B', &CUlCropDefinition::mBottom}};
constexpr int kMostPositional = 4;
/// The characters that begin a value without a letter. The second 0 does no harm.
constexpr std::string_view kNumberStart = "01234567890.";

// Carries the state of one Parse call from word to word. Plain numbers may come before values with
// letters, but not after them: "10 T20" is accepted, "T20 10" is not.
struct ValueReader
{
    /// Stores one lower-case word. Answers the error message, empty when there is none.
    CUlString Store(CUlString word)
    {
        const char letter = word.GetFirstChar();
        const bool positional = kNumberStart.find(letter) != std::string_view::npos;
        if (positional && usedSpecifier)
            return TranslateKeyString(kSpecifierNeeded);
        if (!positional)
            word.CutLeft(1);

        CUlLength length;
        // A letter alone, such as "w", is a missing parameter; "wx" has no number. This comes
        // before the letter is looked up, so a bad number behind an unknown letter is reported as
        // a bad number.
        if (const auto result = length.Parse(word); result != CUlLength::EParse::Done)
            return TranslateKeyString(result == CUlLength::EParse::Missing ? kMissing : kNoNumber);

        if (positional) {
            if (positionalCount == kMostPositional)
                return TranslateKeyString(kTooMany);
            // The check above keeps the index below four; a fifth plain number is refused.
            crop.*kFields[positionalCount++].length = length;
            return {};
        }
        usedSpecifier = true;
        for (const Field& field : kFields) {
            // The word is in lower case and the table in capitals. A letter given twice overwrites
            // the earlier value.
            if (CUlString(letter).EqualsNoCase({&field.letter, 1})) {
                crop.*field.length = length;
                return {};
            }
        }
        return TranslateKeyString(kUnknownSpecifier) + ": " + letter;
    }

    CUlCropDefinition& crop;
    int positionalCount = 0;
    bool usedSpecifier = false;
};

} // namespace

bool CUlCropDefinition::Parse(CUlString& text, uint32_t& errorPosition, CUlString& errorMessage)
{
    *this = {};
    // Makes the colon a word of its own: "16:9" becomes "16 : 9".
    text.Replace(":", " : ");
    const uint32_t length = text.GetLength();

    ValueReader reader{*this};
    for (CUlString word; text.ExtractToken(" ", word);) {
        // The colon only switches to a ratio; it does not matter between which values it stands.
        if (word == ":") {
            mAspectRatio = true;
            continue;
        }
        word.MakeLower();
        if (const CUlString error = reader.Store(word); !error.IsEmpty()) {
            errorMessage = error;
            errorPosition = length - text.GetLength();
            return false;
        }
        if (text.GetFirstChar() == '-')
            break;
    }
    // Without any value the parse fails but leaves the error message and position untouched.
    if (!reader.usedSpecifier && reader.positionalCount == 0)
        return false;

    errorPosition = 0;
    if (reader.usedSpecifier)
        return true;
    if (reader.positionalCount <= 2) {
        // One or two plain numbers are the size of a centred window.
        std::swap(mLeft, mWidth);
        std::swap(mTop, mHeight);
    } else if (mAspectRatio) {
        // With three or more plain numbers the terms of the ratio need letters, as in "L10
        // W16:H9".
        errorMessage = TranslateKeyString(kAspectNeedsSpecifiers);
        return false;
    }
    return true;
}

std::unique_ptr<CUlCropDefinition>
CUlCropDefinition::CreateFromText(CUlString text, uint32_t& errorPosition, CUlString& errorMessage)
{
    auto crop = std::make_unique<CUlCropDefinition>();
    // On failure the half-filled crop is destroyed and the caller gets null.
    return crop->Parse(text, errorPosition, errorMessage) ? std::move(crop) : nullptr;
}

CUlString CUlCropDefinition::Format() const
{
    CUlString text;
    for (const Field& field : kFields) {
        (this->*field.length).AppendTo(text, field.letter);
        // H follows W in the table, so the colon lands between the two terms: "W16 : H9".
        if (field.letter == 'W' && mAspectRatio && mWidth.IsSet() && mHeight.IsSet())
            text += ": ";
    }
    text.Trim();
    return text;
}
