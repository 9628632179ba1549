// One value of a crop or resample definition: unset, in pixels, or in percent of the frame.
#pragma once

#include "engine/foundation/text/CUlString.h"

struct CUlLength
{
    static constexpr double kUnset = DBL_MAX;

    bool IsSet() const { return value != kUnset; }
    bool IsEqual(const CUlLength& other) const;
    bool IsUnsetOrZero() const;
    bool IsUnsetOrWhole() const;

    enum class EParse
    {
        Done,
        Missing,
        NoNumber
    };
    /// Reads a number that is not negative, with "%" after it for a percentage.
    EParse Parse(CUlString text);
    /// Appends an entry like "W50%", with a blank after it; nothing when unset.
    void AppendTo(CUlString& text, char letter) const;

    double value = kUnset;
    bool percent = false;
};
