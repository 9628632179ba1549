// What size to scale a frame to, in the user's terms, with its text form: "W50%", "fit 960 540".
#pragma once

#include "engine/foundation/geometry/CUlLength.h"

#include <memory>

struct CUlResampleDefinition
{
    /// An unset side keeps the input's size; a side of 0 follows from the other and the aspect.
    void Apply(uint32_t inputWidth, uint32_t inputHeight, uint32_t& width, uint32_t& height) const;

    /// Takes a definition off the front of the text, up to a word that starts with "-".
    bool Parse(CUlString& text, uint32_t& errorPosition, CUlString& errorMessage);
    static std::unique_ptr<CUlResampleDefinition>
    CreateFromText(CUlString text, uint32_t& errorPosition, CUlString& errorMessage);
    CUlString Format() const;

    bool IsIdentity() const { return mWidth.IsUnsetOrWhole() && mHeight.IsUnsetOrWhole(); }
    bool IsEqual(const CUlResampleDefinition& other) const;

    CUlLength mWidth, mHeight;
    bool mFit = false; ///< scale both sides by the smaller factor
};
