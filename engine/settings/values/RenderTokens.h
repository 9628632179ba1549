// Templates for the names of rendered output, such as "shot_{Src.FrameNumberPadded.6}.tif". A token
// in braces stands for a property of the render job or for a value made from the properties.
#pragma once

class CUlPropertyList;
class CUlString;

class IUlTokenListener
{
public:
    virtual ~IUlTokenListener() = default;

    /// Sees each token's value before it is inserted, and may change it. Date and time tokens
    /// have no name.
    virtual void OnToken(const CUlString& name, CUlString& value) = 0;
};

/// Replaces every token in the text by its value. Time codes are never drop-frame.
void ExpandRenderTokens(IUlTokenListener& listener, CUlString& text,
                        const CUlPropertyList& properties, double frameRate);

void StripTokens(CUlString& text);
