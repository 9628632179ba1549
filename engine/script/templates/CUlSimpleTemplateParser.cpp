/*
 * Parses a template while filling the caller's parameters and indexes, then compiles the script
 * block found in it. Parse stores the caller's pointers first, because the handlers write through
 * them, and afterwards declares the numeric parameters as script variables so that the script can
 * use them. The held script text is shared state: once it is not empty, further blocks are
 * ignored. EvaluateConditionalText stands apart and reduces a nested conditional text to the
 * branch its conditions select.
 */
#include "engine/script/templates/CUlSimpleTemplateParser.h"

#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/settings/global/DataFileKey.h"

#include <cmath>

namespace {

constexpr uint32_t kDefaultDecimals = 15;
constexpr const char* kNoopMark = "N";
// Only results this close to zero are false; negative ones are true.
constexpr double kLeastTrue = 1e-9;

/// The ":" of a "?" that stands just before the text.
size_t FindMatchingColon(std::string_view branches)
{
    // Each "?" found before the current ":" claims that colon, so both searches move on. In "b ? 1
    // : 2 : 3" the inner question takes the first colon and the second is returned. With too few
    // colons the result is npos.
    size_t question = branches.find('?');
    size_t colon = branches.find(':');
    while (question < colon && colon != branches.npos) {
        question = branches.find('?', question + 1);
        colon = branches.find(':', colon + 1);
    }
    return colon;
}

} // namespace

void CUlSimpleTemplateParser::Parse(const CUlString& text,
                                    Kestrine::CUlShaderParamStorage* parameters,
                                    TextureIndex* textures, LookupTableIndex* lookupTables,
                                    CUlScriptParser* script, CUlString* passes,
                                    double* minPixelSize)
{
    mParameters = parameters;
    mTextures = textures;
    mLookupTables = lookupTables;
    mPasses = passes;
    mMinPixelSize = minPixelSize;
    // While a text is held, script blocks are passed over.
    mScriptText = script ? "" : "Ignore";
    *minPixelSize = 0.0;

    Clear();
    CUlTextRenderer::Parse(text);
    if (script) {
        // This must follow the parsing, which can add parameters, and precede Compile.
        DefineVariables(*script);
        if (!mScriptText.IsEmpty())
            script->Compile(mScriptText.GetText());
    }
    // Defaults count for one template only, so the next starts afresh.
    mDefaultsSeen.DeleteAll();
}

void CUlSimpleTemplateParser::DefineVariables(CUlScriptParser& script) const
{
    for (const auto& entry : mParameters->GetValues()) {
        const CUlString& name = entry.item->GetName();
        // A name that belongs to a texture does not become a number in the script.
        if (!mTextures->Find(name) && script.DefineVariable(name))
            script.SetVariable(name, entry.item->GetDouble());
    }
}

void CUlSimpleTemplateParser::DefineParameter(const CUlString& name, double value, bool noop)
{
    const CUlString key = Kestrine::CUlShaderParamStorage::NormalizeName(name);
    const CUlString* valueText = mDefaultsSeen.Find(key);
    // The first default seen for a normalized name wins: after 0.5, a later 0.7 for the same name
    // still yields 0.5.
    if (!valueText) {
        valueText = &mDefaultsSeen.Adopt(key, std::make_unique<CUlString>(CUlString::FromDouble(
                                                  value, kDefaultDecimals, false, true)));
    }
    // The mark goes into the default text alone; a newly created parameter gets the bare number as
    // its value.
    const CUlString defaultText = (noop ? kNoopMark : "") + *valueText;
    if (CUlValue* existing = mParameters->FindOrAddValue(name))
        existing->SetDefault(defaultText);
    else
        mParameters->SetText(name, *valueText, defaultText);
}

void CUlSimpleTemplateParser::DefineTriple(const CUlString& name, const Triple& values, bool noop)
{
    DefineParameter(name + ".X", values[0], noop);
    DefineParameter(name + ".Y", values[1], noop);
    DefineParameter(name + ".Z", values[2], noop);
}

bool CUlSimpleTemplateParser::HandleScript(const CTag&, const CUlString& script)
{
    if (!mScriptText.IsEmpty())
        return true;
    // A plain script may begin with an "X" too, but byte text never holds a semicolon.
    if (!script.IsBinaryText() || script.Contains(';')) {
        mScriptText = script;
        return true;
    }
    std::vector<uint8_t> bytes(script.GetBinaryTextSize());
    if (!script.DecodeBinaryText(bytes.data(), bytes.size()) || !DecipherData(bytes))
        return false;
    // Set only after both decoding steps succeed, so a failure leaves the held text empty.
    mScriptText = std::string(bytes.begin(), bytes.end());
    return true;
}

CUlString EvaluateConditionalText(const CUlString& text, CUlScriptParser* script)
{
    // A view into the caller's text that shrinks to the chosen branch each round. Conditions in
    // the branches not taken are never evaluated.
    std::string_view kept = text;
    do {
        const size_t question = kept.find('?');
        if (question == kept.npos)
            return {};
        const CUlString condition = TrimmedView(kept.substr(0, question));
        const std::string_view branches = TrimmedView(kept.substr(question + 1));
        const size_t colon = FindMatchingColon(branches);
        double result = 0.0;
        // An empty first branch counts as malformed, but an empty second branch is allowed and
        // gives an empty result.
        if (colon == 0 || colon == branches.npos || condition.IsEmpty() ||
            !script->EvaluateExpression(condition.GetText(), &result))
            return {};
        kept = TrimmedView(std::abs(result) > kLeastTrue ? branches.substr(0, colon)
                                                         : branches.substr(colon + 1));
    } while (kept.find('?') != kept.npos);
    return kept;
}
