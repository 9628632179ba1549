// A colour transformation in one of the older lookup formats: four curves, a script, or a cube.
// The LUT file reader falls back on it, and samples it into a 1D table.
#pragma once

#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/object/CUlSharedObject.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/look/lut/transformation/CurveFormats.h"
#include "engine/script/language/CUlScriptParser.h"

#include <variant>

/// While it holds nothing, it leaves colours as they are.
class CUlColorTransformation : public Kestrine::CUlSharedObject
{
public:
    /// `source` is the text itself with `fromText`, else a path or a name that the LUT folders
    /// resolve. With `tryAsLut` the LUT formats come first. `error` may be null.
    bool Load(const CUlString& source, std::unique_ptr<CUlError>* error, bool tryAsLut,
              bool fromText);
    void SetIdentity() { mContent = CurveFormats::MakeIdentity(); }
    /// Drops the curves, script or cube. (Release gives up a reference.)
    void ReleaseContent() { mContent = std::monostate(); }
    bool HasLut() const { return std::holds_alternative<Kestrine::CUl3DLUT>(mContent); }

    /// Fills `count` RGB triples for the greys from 0 to 1. Where a script's run fails, what it had
    /// set until then is used; only a script that does not end gives false.
    bool Sample(float* rgbTriples, uint32_t count);
    /// Transforms RGBA pixels in place. A script's failed run ends the call.
    void Apply(float* rgbaPixels, uint32_t count);

private:
    void AdoptLut(Kestrine::CUl3DLUT lut);
    bool ReadText(std::string_view text);
    bool ReadScript(std::string_view text);
    bool ApplyToPixel(float* rgba);

    std::variant<std::monostate, CurveFormats::Curves, Kestrine::CUl3DLUT, CUlScriptParser>
        mContent;
};
