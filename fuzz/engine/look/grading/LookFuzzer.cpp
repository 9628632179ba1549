// Reads any text as a look document, a ".look" file and a colour decision list, and then edits,
// saves and loads whatever was accepted.
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/xml/Cdl.h"

#include <cstdlib>
#include <string>
#include <utility>

using namespace Kestrine;

/// Saving loads the LUT files that a look names, and the fuzzer must not read the machine's files.
static void ForgetLutNames(CGrading& look)
{
    for (const auto& key : look.mGrading->EditKeys())
        for (uint32_t index = 0; index < key->GetShaderCount(); ++index)
            if (key->GetShader(index)->FindText("LUT").FindOneOf("/\\~") != CUlString::kNotFound)
                key->EditShader(index)->RemoveValues("LUT");
}

static bool HasMask(const CGrading& look)
{
    for (const auto& key : look.mGrading->GetKeys())
        for (const CUlShaderParamStorage& layer : key->GetShaders())
            if (const CUlShadingMask* mask = layer.FindShadingMask(); mask && !mask->IsEmpty())
                return true;
    return false;
}

static void Use(const std::unique_ptr<CGrading>& look, double percent)
{
    if (!look)
        return;
    ForgetLutNames(*look);
    // What was written reads back and is written again byte for byte. A mask point that holds no
    // key is written as its current value, which reads back as a key: such texts must settle.
    std::string text = look->GetLookXml();
    for (int rewrites = HasMask(*look) ? 3 : 1;;) {
        const auto again = CGrading::ReadLookXml(text);
        if (!again)
            std::abort();
        std::string rewritten = again->GetLookXml();
        if (rewritten == text)
            break;
        if (--rewrites == 0)
            std::abort();
        text = std::move(rewritten);
    }

    look->IsBypassedAt(1);
    for (const CUlShaderParamStorage& layer : look->mGrading->GetCurrentKey()->GetShaders())
        layer.IsBypassed(false);
    look->ConvertLoadedPreset();
    look->GetParameterValue(kParamFeather);
    look->SetParameterValue(kParamIntensity, percent);
    look->GetLookExportXml(1);
    if (!CGrading::ReadLookXml(look->GetSelfContainedLookXml()))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CUlString text(reinterpret_cast<const char*>(data), size);
    const double percent = size % 200;
    Use(CGrading::ReadLookXml(text), percent);
    Use(CGrading::CreateFromLookText(text, size % 2 ? "a.look" : ""), percent);
    std::string why;
    if (!IsCdlPath(text))
        Use(CGrading::CreateFromCdl(text, &why), percent);
    return 0;
}
