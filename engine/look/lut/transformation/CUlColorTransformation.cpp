/*
 * Loads a colour transformation from a file or from text and applies it to pixels, or samples it
 * into a table. `mContent` holds one form at a time: a script, a set of curves or a cube. Load
 * fills it, trying the LUT layouts first when asked and then the older text formats, and Sample
 * and Apply choose their path by the form they find. Without any content both act as the identity.
 * ParseLutFile also calls this class for the older formats, so the two depend on each other, and
 * flags on both sides keep them from calling back and forth.
 */
#include "engine/look/lut/transformation/CUlColorTransformation.h"

#include "engine/foundation/files/FileSystem.h"
#include "engine/foundation/files/Paths.h"
#include "engine/foundation/text/CUlLocalization.h"
#include "engine/look/lut/readers/ParseLutFile.h"
#include "engine/settings/global/CUlGlobalSettings.h"
#include "platform/core/AllocationFailures.h"

#include <new>

using namespace CurveFormats;
using namespace Kestrine;

namespace {

constexpr const char* kFileNotFound = "$$$/Errors/LookUpTableCouldNotBeLoadedFileNotFound="
                                      "Lookup table \"%s\" could not be loaded: file not found.";
constexpr const char* kOutOfMemory = "$$$/Errors/LookUpTableCouldNotBeLoadedOutOfMemory="
                                     "Lookup table \"%s\" could not be loaded: out of memory.";
constexpr const char* kUnknownFormat = "$$$/Errors/LookUpTableCouldNotBeLoadedUnknownFormat="
                                       "Lookup table \"%s\" could not be loaded: unknown format.";

constexpr const char* kScriptInput = "in";
// In channel order: output c is read for channel c of a pixel or triple.
constexpr std::array kScriptOutputs = {"red", "green", "blue", "alpha"};
/// Far below the usual limit, as the script runs once for every entry of a table.
constexpr uint64_t kScriptStepLimit = 100'000;

// Answers false so that Load can report and fail in one statement; a caller that wants no message
// passes null.
bool Report(std::unique_ptr<CUlError>* error, const char* key, const CUlString& path)
{
    if (error) {
        CUlString message = TranslateKeyString(key);
        message.ReplaceFirst("%s", path, true);
        *error = std::make_unique<CUlError>(message, CUlError::kError);
    }
    return false;
}

CUlString ResolvePath(const CUlString& name)
{
    CUlString path = name;
    // A name that exists as given wins over the search, and an absolute path is never searched
    // for. Starting from `name` leaves something to show in the error message.
    if (!FileExists(name, true) && !IsAbsolutePath(name))
        CUlGlobalSettings::Instance().FindLUTFile(path, name);
    return path;
}

/// The content of what looks like an element; its start tag is not checked and its end tag
/// optional.
CUlString ScriptBody(std::string_view text)
{
    const size_t start = text.find('>');
    if (start == text.npos)
        return {};
    text.remove_prefix(start + 1);
    // The last "<" may be a comparison inside the script, so the text is cut there only if an end
    // tag in one of the two accepted spellings follows. "<a>red = in</ULVARAScript>" gives "red =
    // in".
    if (const size_t end = text.rfind('<'); end != text.npos) {
        const CUlString tag = text.substr(end);
        if (tag.StartsWith("</ULVARAcript", false) || tag.StartsWith("</ULVARAScript", false))
            text = text.substr(0, end);
    }
    return TrimmedView(text);
}

/// An output that the script does not set equals the input.
bool RunScript(CUlScriptParser& script, double input)
{
    // All the variables are set again before each run, so nothing that an earlier input left in an
    // output carries over.
    script.SetVariable(kScriptInput, input);
    for (const char* output : kScriptOutputs)
        script.SetVariable(output, input);
    return script.Execute();
}

Curves CurvesOfTable(const CUl3DLUT& table)
{
    Curves curves = CreateCurves();
    for (size_t c = 0; c < kColourChannels; ++c) {
        const double min = table.GetDomainMin()[c];
        // Spreads the entries evenly over the channel's own domain: 5 entries over 0 to 1 are 0.25
        // apart, and entry 3 gets its key at 0.75. The division needs at least two entries.
        const double spacing = (table.GetDomainMax()[c] - min) / (table.GetSize() - 1);
        for (uint32_t i = 0; i < table.GetSize(); ++i)
            curves[c].SetAnimationKey(table.GetTable()[i * CUl3DLUT::kChannels + c],
                                      i * spacing + min);
    }
    return curves;
}

} // namespace

bool CUlColorTransformation::Load(const CUlString& source, std::unique_ptr<CUlError>* error,
                                  bool tryAsLut, bool fromText)
{
    // Text has no path, so its error messages carry an empty name.
    const CUlString path = fromText ? CUlString() : ResolvePath(source);
    try {
        // The last argument of ParseLutFile keeps it from trying the older curve formats, which
        // would lead back into Load through ParseColorTransformation.
        if (CUl3DLUT lut;
            tryAsLut && (fromText ? ParseLutFile(lut, source.GetText(), source.GetLength(), false,
                                                 ELutKind::Any, false)
                                  : lut.LoadFromFile(path, false, ELutKind::Any, false))) {
            AdoptLut(std::move(lut));
            return true;
        }
        CUlString fileText;
        if (!fromText && !fileText.LoadFromFile(path, false))
            return Report(error, kFileNotFound, path);
        // Until this point a failure such as a missing file leaves the former content in use.
        // After it the former content is gone, even if no format fits.
        ReleaseContent();
        return ReadText(fromText ? source : fileText) || Report(error, kUnknownFormat, path);
    } catch (const std::bad_alloc&) {
        vodurav::utility::NoteFailedAllocation();
        // Released before Report, which needs memory itself to build the message.
        ReleaseContent();
        return Report(error, kOutOfMemory, path);
    }
}

// A 1D table is turned into curves, so from then on it is evaluated like the older curve formats;
// a cube is kept as it is.
void CUlColorTransformation::AdoptLut(CUl3DLUT lut)
{
    if (lut.Is3D())
        mContent = std::move(lut);
    else
        mContent = CurvesOfTable(lut);
}

bool CUlColorTransformation::ReadText(std::string_view text)
{
    if (ReadScript(text))
        return true;
    using Reader = std::optional<Curves> (*)(std::string_view);
    // The first reader that accepts the text decides, so the order matters. The two lambdas are
    // there because those functions also take a `why`, and a function pointer cannot use a default
    // argument.
    const Reader readers[] = {
        [](std::string_view parameters) { return ReadParameterFile(parameters); },
        [](std::string_view table) { return ReadLutTable(table); }, ReadLookupCurves,
        ReadIntegerTable};
    for (const Reader read : readers) {
        if (std::optional<Curves> curves = read(text)) {
            mContent = std::move(*curves);
            return true;
        }
    }
    return false;
}

bool CUlColorTransformation::ReadScript(std::string_view text)
{
    const CUlString body = ScriptBody(text);
    CUlScriptParser script;
    script.SetStepLimit(kScriptStepLimit);
    script.DefineVariable(kScriptInput);
    for (const char* output : kScriptOutputs)
        script.DefineVariable(output);
    // An empty body is refused here, which leaves the text to the curve readers. `mContent`
    // changes only after a successful compile.
    if (body.IsEmpty() || !script.Compile(body.GetText()))
        return false;
    mContent = script;
    return true;
}

// Runs a grey ramp from 0 to 1 through the content: with a `count` of 5, point 3 is 0.75. When it
// fails, the triples before that point have already been written.
bool CUlColorTransformation::Sample(float* rgbTriples, uint32_t count)
{
    auto* script = std::get_if<CUlScriptParser>(&mContent);
    const auto* curves = std::get_if<Curves>(&mContent);
    const auto* lut = std::get_if<CUl3DLUT>(&mContent);
    for (uint32_t i = 0; i < count; ++i, rgbTriples += kColourChannels) {
        // The test for the first point also avoids 0 / 0 when `count` is 1.
        const double grey = i > 0 ? i / (count - 1.0) : 0.0;
        // Only the step limit ends the sampling. After any other script error the outputs are used
        // as the script left them.
        if (script && !RunScript(*script, grey) && script->HitStepLimit())
            return false;
        for (size_t c = 0; c < kColourChannels; ++c)
            rgbTriples[c] = static_cast<float>(script   ? script->GetVariable(kScriptOutputs[c])
                                               : curves ? (*curves)[c].EvaluateAnimation(grey)
                                                        : grey);
        // The triple holds the grey three times by now, and the cube replaces it in place.
        if (lut)
            lut->SampleChain(rgbTriples);
    }
    return true;
}

void CUlColorTransformation::Apply(float* rgbaPixels, uint32_t count)
{
    // Ends at the first pixel whose script run fails. The pixels after it stay as they were, and
    // the caller is not told.
    for (; count > 0 && ApplyToPixel(rgbaPixels); --count)
        rgbaPixels += CUl3DLUT::kChannels;
}

bool CUlColorTransformation::ApplyToPixel(float* rgba)
{
    if (const auto* lut = std::get_if<CUl3DLUT>(&mContent))
        lut->SampleChain(rgba);
    else if (const auto* curves = std::get_if<Curves>(&mContent)) {
        for (size_t c = 0; c < curves->size(); ++c)
            rgba[c] = static_cast<float>((*curves)[c].EvaluateAnimation(rgba[c]));
    } else if (auto* script = std::get_if<CUlScriptParser>(&mContent)) {
        // One run for each channel, with that channel's value as the input and only the output of
        // the same index kept: for (0.2, 0.5, 0.8, 1), green comes from the run with 0.5. A script
        // therefore cannot mix channels, and alpha goes through it too. If a later run fails, the
        // channels already written stay changed.
        for (size_t c = 0; c < kScriptOutputs.size(); ++c) {
            if (!RunScript(*script, rgba[c]))
                return false;
            rgba[c] = static_cast<float>(script->GetVariable(kScriptOutputs[c]));
        }
    }
    return true;
}
