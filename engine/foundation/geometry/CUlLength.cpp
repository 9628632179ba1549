/*
 * Compares, reads and writes single values; the percent flag counts, so 100 pixels and 100%
 * differ.
 */
#include "engine/foundation/geometry/CUlLength.h"

#include <cmath>

namespace {

bool IsNear(double a, double b)
{
    return std::abs(a - b) <= 1e-9;
}

} // namespace

bool CUlLength::IsEqual(const CUlLength& other) const
{
    // Two unset values have no difference, so they match if their percent flags do.
    return IsNear(value, other.value) && percent == other.percent;
}

bool CUlLength::IsUnsetOrZero() const
{
    return !IsSet() || IsNear(value, 0);
}

bool CUlLength::IsUnsetOrWhole() const
{
    return !IsSet() || (percent && IsNear(value, 100));
}

CUlLength::EParse CUlLength::Parse(CUlString text)
{
    percent = text.GetLastChar() == '%';
    if (percent)
        text.CutRight(1);
    // A "%" alone is a missing value, not a bad number.
    if (text.IsEmpty())
        return EParse::Missing;
    return text.ToDouble(value, 0, DBL_MAX) ? EParse::Done : EParse::NoNumber;
}

void CUlLength::AppendTo(CUlString& text, char letter) const
{
    if (IsSet())
        text += letter + CUlString::FromDouble(value, 15, false, true) + (percent ? "% " : " ");
}
