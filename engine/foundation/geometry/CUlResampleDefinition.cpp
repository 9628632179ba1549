/*
 * Turns a typed scale definition into two optional lengths and a fit flag, and those into output
 * pixels. Parse hands its words one at a time to a ValueReader, which writes straight into the
 * definition being parsed. Apply then reads the result without changing it. Error texts are held
 * as keys and translated only when a word is refused.
 */
#include "engine/foundation/geometry/CUlResampleDefinition.h"

#include "engine/foundation/geometry/Rounding.h"
#include "engine/foundation/text/CUlLocalization.h"

#include <algorithm>

namespace {

// The capital S of "USe" is part of the key that translation files hold.
constexpr const char* kSpecifierNeeded =
    "$$$/Errors/CropResample/USeSpecifierWHOnNumberInScaleParameter=Use specifier W H on number in "
    "scale parameter";
constexpr const char* kMissing =
    "$$$/Errors/CropResample/MissingParameterInScaleCommandLine=Missing parameter in scale command "
    "line";
constexpr const char* kNoNumber =
    "$$$/Errors/CropResample/NumberExpectedInScaleParameters=Number expected in scale parameters";
constexpr const char* kTooMany = "$$$/Errors/CropResample/TooManyParameterInScaleCommandLine=Too "
                                 "many parameter in scale command line";

// At or below this a fit has no usable factor and Apply keeps the input's size, so "fit 0" does
// not shrink a frame to nothing.
constexpr double kLeastFactor = 1e-9;

uint32_t Pixels(double size)
{
    return RoundSaturated<uint32_t>(size);
}

// An unset side gives 1, so a fit with one side set can shrink but not enlarge: "fit 960" halves a
// width of 1920 but leaves one of 480, where the smaller of 2 and 1 wins.
double Factor(const CUlLength& length, uint32_t input)
{
    if (!length.IsSet())
        return 1;
    return length.percent ? length.value * 0.01 : length.value / std::max(input, 1u);
}

uint32_t Side(const CUlLength& length, uint32_t input)
{
    if (!length.IsSet())
        return input;
    return Pixels(length.percent ? length.value * 0.01 * input : length.value);
}

// The 64-bit side makes the product 64-bit, which two 32-bit sides cannot overflow. For a height
// of 540 from 1920 x 1080, the width is 540 * 1920 / 1080 = 960.
uint32_t SideByAspect(uint64_t otherSide, uint32_t input, uint32_t otherInput)
{
    return otherInput == 0 ? input : Pixels(double(otherSide * input) / otherInput);
}

struct ValueReader
{
    /// Stores one word. Answers the key of the error message, null when there is none.
    const char* Store(CUlString word)
    {
        // A plain number goes to the first side still unset. Null means that both are taken, which
        // matters only without a specifier, since W or H picks its side below and replaces what
        // was there.
        CUlLength* side = !size.mWidth.IsSet()    ? &size.mWidth
                          : !size.mHeight.IsSet() ? &size.mHeight
                                                  : nullptr;
        word.MakeLower();
        if (const char letter = word.GetFirstChar(); letter == 'w' || letter == 'h') {
            // "960 H540" is refused, while in "H540 960" the plain number goes to the width.
            if (storedNumber && !usedSpecifier)
                return kSpecifierNeeded;
            usedSpecifier = true;
            side = letter == 'w' ? &size.mWidth : &size.mHeight;
            word.CutLeft(1);
        }

        CUlLength length;
        if (const auto result = length.Parse(word); result != CUlLength::EParse::Done)
            return result == CUlLength::EParse::Missing ? kMissing : kNoNumber;
        // Tested after parsing, so a surplus word that is no number is reported as such and not as
        // one too many.
        if (!side)
            return kTooMany;
        *side = length;
        storedNumber = true;
        return nullptr;
    }

    CUlResampleDefinition& size;
    bool storedNumber = false;
    bool usedSpecifier = false;
};

} // namespace

void CUlResampleDefinition::Apply(uint32_t inputWidth, uint32_t inputHeight, uint32_t& width,
                                  uint32_t& height) const
{
    if (mFit) {
        const double factor = std::min(Factor(mWidth, inputWidth), Factor(mHeight, inputHeight));
        width = factor > kLeastFactor ? Pixels(inputWidth * factor) : inputWidth;
        height = factor > kLeastFactor ? Pixels(inputHeight * factor) : inputHeight;
        return;
    }

    width = Side(mWidth, inputWidth);
    height = Side(mHeight, inputHeight);
    // Zero is tested after rounding, so 10% of 4 pixels, 0.4, counts as 0 too and follows from the
    // other side.
    if (width == 0 && height == 0) {
        width = inputWidth;
        height = inputHeight;
    } else if (width == 0) {
        width = SideByAspect(height, inputWidth, inputHeight);
    } else if (height == 0) {
        height = SideByAspect(width, inputHeight, inputWidth);
    }
}

// Starts from an empty definition. A refused word leaves in it whatever the words before it
// stored.
bool CUlResampleDefinition::Parse(CUlString& text, uint32_t& errorPosition, CUlString& errorMessage)
{
    *this = {};
    const uint32_t length = text.GetLength();

    ValueReader reader{*this};
    for (CUlString word; text.ExtractToken(" \t\n\r", word);) {
        if (word.EqualsNoCase("fit")) {
            mFit = true;
        } else if (const char* error = reader.Store(word)) {
            errorMessage = TranslateKeyString(error);
            // The number of characters taken off the text so far, including the refused word.
            errorPosition = length - text.GetLength();
            return false;
        }
        // Only looks ahead, so that the option stays in the text for the caller.
        if (text.GetFirstChar() == '-')
            break;
    }
    errorPosition = 0;
    // Empty text or "fit" alone is also false, but with position 0 and the message untouched.
    return reader.storedNumber;
}

std::unique_ptr<CUlResampleDefinition>
CUlResampleDefinition::CreateFromText(CUlString text, uint32_t& errorPosition,
                                      CUlString& errorMessage)
{
    auto size = std::make_unique<CUlResampleDefinition>();
    return size->Parse(text, errorPosition, errorMessage) ? std::move(size) : nullptr;
}

CUlString CUlResampleDefinition::Format() const
{
    CUlString text = mFit ? "fit " : "";
    mWidth.AppendTo(text, 'W');
    mHeight.AppendTo(text, 'H');
    text.Trim();
    return text;
}

bool CUlResampleDefinition::IsEqual(const CUlResampleDefinition& other) const
{
    return mWidth.IsEqual(other.mWidth) && mHeight.IsEqual(other.mHeight) && mFit == other.mFit;
}
