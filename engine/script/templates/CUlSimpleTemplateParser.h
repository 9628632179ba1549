// Reads a shader template (docs/formats.md): markup whose tags declare the parameters, textures,
// lookup tables and passes of one shader, with a script that derives further values from them.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/script/lookup/CUlShaderLookupTable.h"
#include "engine/script/text/markup/CUlTextRenderer.h"

/// One thread at a time; any number of parsers may work at once.
class CUlSimpleTemplateParser : public CUlTextRenderer
{
public:
    /// Units count from 1: unit 0 is the picture's.
    static constexpr uint32_t kMaxTextureUnit = 15;

    struct STexture
    {
        bool operator==(const STexture&) const = default;

        CUlString value; ///< The name of the LUT to sample.
        uint32_t unit = 0;
        uint32_t target = 0; ///< As OpenGL numbers it; 0 for a texture list.
        bool clampX = true;
        bool clampY = true;
        bool clampZ = true;
        bool interpolate = true;
    };

    using TextureIndex = CUlDeletingIndex<STexture>;
    using LookupTableIndex = CUlDeletingIndex<CUlShaderLookupTable>;

    /// What the renderers keep of a template.
    struct SCachedTemplate
    {
        CUlString passes; ///< Preset to the shader's name, for a template without a SHADER tag.
        CUlString folder; ///< Where the textures' LUT files are looked for.
        TextureIndex textures;
        LookupTableIndex lookupTables;
        CUlScriptParser script;
        double minPixelSize = 0.0;
    };

    /// Only `script` may be null. Parameters that exist keep their values and get the template's
    /// defaults; all become variables of the script. Faulty tags are passed over, and a script that
    /// does not compile leaves none loaded.
    void Parse(const CUlString& text, Kestrine::CUlShaderParamStorage* parameters,
               TextureIndex* textures, LookupTableIndex* lookupTables, CUlScriptParser* script,
               CUlString* passes, double* minPixelSize);

protected:
    bool HandleTag(const CTag& tag, CUlTextObject** object) override;
    /// Keeps a template's first block. False when that is enciphered and cannot be deciphered.
    bool HandleScript(const CTag& tag, const CUlString& script) override;

private:
    using Triple = std::array<float, 3>;

    /// A template's first definition fixes the default. With `noop`, no value of the parameter
    /// makes the layer count as changed.
    void DefineParameter(const CUlString& name, double value, bool noop);
    void DefineTriple(const CUlString& name, const Triple& values, bool noop);
    void DefineVariables(CUlScriptParser& script) const;

    // The tags (TemplateTags.cpp). Each is false, and defines nothing, when it is faulty.

    bool ReadShader(const CTag& tag);
    bool ReadExtern(const CTag& tag);
    bool ReadCheckBox(const CTag& tag);
    bool ReadNothing(const CTag&) { return true; }
    bool ReadDropDown(const CTag& tag);
    bool ReadNumber(const CTag& tag);
    bool ReadTabBar(const CTag& tag);
    bool ReadColor(const CTag& tag);
    bool ReadPrinterLights(const CTag& tag);
    bool ReadVector(const CTag& tag);
    bool ReadCurveEditor(const CTag& tag);
    bool ReadRangeWheel(const CTag& tag);
    bool ReadRangeControl(const CTag& tag);
    bool DefineRange(const CTag& tag, const char* defaultCentre);
    bool ReadTexture(const CTag& tag);
    bool ReadTextureList(const CTag& tag);
    STexture* AddTexture(const CTag& tag);
    bool ReadLookupTable(const CTag& tag);
    bool ReadLookupFunction(const CTag& tag);

    // Borrowed for one parse
    Kestrine::CUlShaderParamStorage* mParameters = nullptr;
    TextureIndex* mTextures = nullptr;
    LookupTableIndex* mLookupTables = nullptr;
    CUlString* mPasses = nullptr;
    double* mMinPixelSize = nullptr;

    CUlDeletingIndex<CUlString> mDefaultsSeen;
    CUlString mScriptText;
};

/// Resolves "condition ? this : that", whose branches may hold further conditions, with the
/// script's variables. Empty when a condition is missing or does not evaluate.
CUlString EvaluateConditionalText(const CUlString& text, CUlScriptParser* script);
