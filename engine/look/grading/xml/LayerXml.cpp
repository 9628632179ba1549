// The <shader> element. A file has no room for defaults, so a letter in front of a number keeps
// what the bypass test needs of them.
#include "engine/foundation/xml/XMLQuotes.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/grading/model/Bypass.h"
#include "engine/look/grading/xml/StackXml.h"

namespace Kestrine {
namespace {

constexpr char kAtDefaultMark = 'D';

/// A file may be called "007" or "D65", and is still no number.
bool NamesFile(const CUlString& parameterName)
{
    return parameterName.EqualsNoCase(ValueName::kLut) ||
           parameterName.EqualsNoCase(ValueName::kPreset);
}

// A number at its default of 1 is written as D1, one at a default that begins with kNoopMark gets
// that mark, and one away from its default stays bare. ReadParameter undoes this, so the two must
// change together.
CUlString GetMarkedText(const CUlValue& parameter)
{
    const CUlString& text = parameter.GetString();
    double number = 0;
    if (NamesFile(parameter.GetName()) || !text.ToDouble(number) || !IsAtDefault(parameter))
        return text;
    return (parameter.GetDefault().GetFirstChar() == kNoopMark ? kNoopMark : kAtDefaultMark) + text;
}

void WriteParameters(CUlXMLWriter& xml, const CUlShaderParamStorage& layer)
{
    // For an unknown shader the values go out unmarked, so a plain number comes back with an empty
    // default.
    const bool isKnown = IsKnownShader(layer.GetShaderName());
    for (const auto& entry : layer.GetValues()) {
        const CUlValue& value = *entry.item;
        if (!value.GetName().EqualsNoCase(ValueName::kGrayOut))
            xml.Value(value.GetName(),
                      EscapeXMLQuotes(isKnown ? GetMarkedText(value) : value.GetString()));
    }
}

void ReadParameter(CUlShaderParamStorage& layer, const CUlString& name, const CUlString& text)
{
    const char mark = text.GetFirstChar();
    const CUlString digits = text.Mid(mark == kAtDefaultMark || mark == kNoopMark ? 1 : 0);
    double number = 0;
    // The mark comes off for the test alone: Dark gives ark, which is no number, so the whole word
    // is stored as text. D0.5 gives the number 0.5 with 0.5 as its default.
    if (NamesFile(name) || !digits.ToDouble(number))
        layer.SetText(name, UnescapeXMLQuotes(text));
    else if (mark == kAtDefaultMark)
        layer.SetNumber(name, number, digits);
    else
        layer.SetNumber(name, number, mark == kNoopMark ? CUlString(kNoopMark) : CUlString());
}

} // namespace

void CUlShaderParamStorage::WriteXml(CUlString& out, uint32_t indent, bool maskKeys) const
{
    // ReadShaderElement would drop a layer without a name in any case.
    if (GetShaderName().IsEmpty() || IsShader("__RiVodezPlaceholder"))
        return;
    CUlXMLWriter xml(out, indent);
    xml.Element("shader", [&] {
        xml.Value("name", EscapeXMLQuotes(GetShaderName()));
        // A layer without a custom name gets its shader name here, and so has a custom name after
        // reading. This text is escaped by EscapeXML, the shader name by EscapeXMLQuotes; ReadXml
        // has to undo each with its counterpart.
        xml.Value("customname",
                  (GetCustomName().IsEmpty() ? GetShaderName() : GetCustomName()).EscapeXML());
        xml.Value("visible", IsVisible());
        xml.Value("lockedvisible", IsLockedVisible());
        xml.Value("opacity", double{GetOpacity()});
        xml.Value("mask", GetMaskIndex());
        xml.Value("vectormask", GetVectorMask());
        xml.Value("linked", IsLinked());
        // An empty mask is left out; ReadUsableMask would turn it into null on reading.
        if (const CUlShadingMask* mask = FindShadingMask(); mask && !mask->IsEmpty())
            xml.Element("shadermask",
                        [&] { mask->WriteXMLBody(out, indent + kXMLIndentStep, maskKeys); });
        xml.Element("parameters", [&] { WriteParameters(xml, *this); });
    });
}

std::unique_ptr<CUlShaderParamStorage>
CUlShaderParamStorage::ReadXml(CUlXMLFile& xml, std::unique_ptr<CUlError>& error)
{
    auto layer = std::make_unique<CUlShaderParamStorage>();
    CShaderData& data = layer->Edit();
    // Refers to the reader's current value, so it changes with each child and also serves the
    // inner loop over the parameters.
    const CUlString& text = xml.GetValue();
    bool hasChildren = false;
    ForEachXMLChild(xml, [&] {
        hasChildren = true;
        if (xml.IsTag("name")) {
            data.shaderName = UnescapeXMLQuotes(text);
        } else if (xml.IsTag("customname")) {
            data.customName = text.UnescapeXML();
        } else if (xml.IsTag("visible")) {
            text.ToBool(data.visible);
        } else if (xml.IsTag("lockedvisible")) {
            text.ToBool(data.lockedVisible);
        } else if (bool linked = false; xml.IsTag("linked") && text.ToBool(linked)) {
            layer->SetLinked(linked);
        } else if (double opacity = 0;
                   xml.IsTag("opacity") && text.ToDouble(opacity, -FLT_MAX, FLT_MAX)) {
            data.opacity = static_cast<float>(opacity);
        } else if (xml.IsTag("mask")) {
            text.ToUInt(data.maskIndex, 0, kMaxMaskChoice);
            // Follows the index, where 0 stands for no mask.
            data.hasMask = data.maskIndex != 0;
        } else if (xml.IsTag("vectormask")) {
            text.ToUInt(data.vectorMask, 0, kMaxMaskChoice);
        } else if (xml.IsTag("shadermask")) {
            // A mask that cannot be read leaves its cause in `error`, but the layer is still
            // returned, without that mask.
            layer->SetShadingMask(ReadUsableMask(xml, error).Get());
        } else if (xml.IsTag("parameters")) {
            ForEachXMLChild(xml, [&] { ReadParameter(*layer, xml.GetTagName(), text); });
        }
    });
    // An element without children gives null, and no error is set for it here.
    return hasChildren ? std::move(layer) : nullptr;
}

CUlSharedRef<CUlShadingMask> ReadUsableMask(CUlXMLFile& xml, std::unique_ptr<CUlError>& error)
{
    // Kept apart from `error`, so that a mask that reads well does not touch a report already
    // there.
    std::unique_ptr<CUlError> fault;
    CUlSharedRef<CUlShadingMask> mask = CUlShadingMask::ReadXML(xml, fault);
    if (!fault)
        return mask && !mask->IsEmpty() ? mask : nullptr;
    error = std::move(fault);
    return nullptr;
}

} // namespace Kestrine
