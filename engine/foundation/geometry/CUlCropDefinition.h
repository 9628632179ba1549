// Which part of a frame to keep, in the user's terms, with its text form: "L10 T20%", "960 540" for
// a centred window, or "16:9" for an aspect ratio.
#pragma once

#include "engine/foundation/geometry/CUlLength.h"
#include "engine/foundation/geometry/CUlRect.h"

#include <memory>

struct CUlCropDefinition
{
    /// What Validate objects to: the first six are over-determined values.
    struct SFaults
    {
        bool left = false, top = false, right = false, bottom = false, width = false,
             height = false;
        bool widthMissing = false, heightMissing = false;
    };

    /// A crop that leaves nothing gives the whole frame.
    void Apply(uint32_t frameWidth, uint32_t frameHeight, CUlRect& rect, bool noClamp) const;

    /// Takes a definition off the front of the text, up to a word that starts with "-".
    bool Parse(CUlString& text, uint32_t& errorPosition, CUlString& errorMessage);
    static std::unique_ptr<CUlCropDefinition>
    CreateFromText(CUlString text, uint32_t& errorPosition, CUlString& errorMessage);
    /// Without the chain.
    CUlString Format() const;

    /// Whether some crop of the chain holds a value and is valid.
    bool IsSet() const;
    bool Validate(SFaults& faults) const;
    bool IsIdentity() const;
    /// Without the chain.
    bool IsEqual(const CUlCropDefinition& other) const;

    CUlLength mLeft, mTop, mRight, mBottom, mWidth, mHeight;
    bool mAspectRatio = false; ///< width and height are a ratio to crop to, not a size
    const CUlCropDefinition* mNext = nullptr; ///< applied inside this crop's result; not owned
};
