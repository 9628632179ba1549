// The ".look" file: one stack of layers, and perhaps a baked LUT for programs that know no layers.
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/look/grading/xml/StackXml.h"

namespace Kestrine {
namespace {

constexpr const char* kEmptyLookFile =
    "$$$/Errors/LookFileHoldsNothing=The look file's root element holds nothing";
constexpr const char* kTextAfterRoot =
    "$$$/Errors/LookFileHoldsMoreAfterRoot=The look file holds more after its root element ends";
constexpr const char* kUnreadableLayer =
    "$$$/Errors/LookFileLayerCannotBeRead=A <shader> element holds no layer that can be read";

// `size` is written as given and is not the byte count. The bytes follow 32 to a line: 70 of them
// make lines of 32, 32 and 6.
void WriteNamedArray(CUlXMLWriter& xml, const char* name, uint32_t size,
                     std::span<const std::byte> bytes)
{
    constexpr size_t kBytesPerLine = 32;
    xml.Element(name, [&] {
        xml.Value("size", size);
        const CUlString margin = CUlString::Spaces(xml.GetIndent());
        const CUlString lineStart = '\n' + margin + CUlString::Spaces(kXMLIndentStep);
        CUlString& out = xml.GetText();
        out += margin + "<data>\"";
        CUlString line;
        for (size_t done = 0; done < bytes.size(); done += kBytesPerLine) {
            line.EncodeBinaryText(&bytes[done], std::min(kBytesPerLine, bytes.size() - done), true);
            out += lineStart;
            out += line;
        }
        out += "\"\n" + margin + "</data>\n";
    });
}

bool ReadRoot(CUlGradingParamStorage& stack, CUlXMLFile& xml, uint32_t& lutSize,
              bool keepColorSpace, std::unique_ptr<CUlError>& error)
{
    // Held until the layers are read, since its element may stand before them.
    CUlSharedRef<CUlShadingMask> mask;
    bool hasChildren = false;
    const auto readShader = [&] {
        if (ReadShaderElement(stack, xml, error, keepColorSpace))
            return true;
        // ReadShaderElement can fail without a cause, as it does for an element without children.
        if (!error)
            error = MakeXMLError(xml, kUnreadableLayer);
        return false;
    };
    const bool read = ForEachXMLChild(xml, [&] {
        hasChildren = true;
        if (xml.IsTag("shaders"))
            return ReadXMLChildren(xml, {{"shader", readShader},
                                         {"base", [&] { return ReportOldBaseElement(error); }}});
        // The table's data is not used; just its size goes to the caller.
        if (xml.IsTag("LUT"))
            return ReadXMLChildren(xml, {{"size", [&] { xml.GetValue().ToUInt(lutSize); }}});
        // The first mask that can be used is taken. An empty or unreadable one leaves this null,
        // so a later one still has its turn.
        if (xml.IsTag("mask") && !mask)
            mask = ReadUsableMask(xml, error);
        return true;
    });
    if (read && !hasChildren)
        error = MakeXMLError(xml, kEmptyLookFile);
    if (!read || !hasChildren)
        return false;
    // Asked after the children, when the reader has passed the end of the root; earlier there
    // would still be text to come.
    if (!xml.IsAtEndOfDocument()) {
        error = MakeXMLError(xml, kTextAfterRoot);
        return false;
    }
    if (mask)
        stack.ShareMaskAmongLayers(mask.Get());
    stack.NormalizeLayers();
    return true;
}

} // namespace

// Layers read before a failure stay in the stack, so on false the caller should discard it, as
// CreateFromLookText does.
bool CUlGradingParamStorage::ReadLookText(const CUlString& text, uint32_t& lutSize,
                                          bool keepColorSpace, std::unique_ptr<CUlError>* error)
{
    std::unique_ptr<CUlError> unwanted;
    // Gives the readers a place to report to even when the caller passes no `error`.
    std::unique_ptr<CUlError>& report = error ? *error : unwanted;
    CUlXMLFile xml;
    xml.OpenView(text.View());
    try {
        bool isEndTag = false;
        xml.NextTag(isEndTag);
        return ReadRoot(*this, xml, lutSize, keepColorSpace, report);
    } catch (const CUlXMLParseError& fault) {
        report = MakeXMLError(xml, fault);
        return false;
    }
}

void CUlGradingParamStorage::WriteLookExport(CUlString& out, CUlShadingMask* mask,
                                             const SBakedLut& lut)
{
    // Changes this stack and not just the text: the mask is set on the selected layer, so that it
    // is written as part of that layer.
    if (mask && !mask->IsEmpty() && GetShaderCount() > 0) {
        mask->MakeDataUnique();
        EditShader(GetSelectedLayer())->SetShadingMask(mask);
    }
    // Replaces what `out` held. The writer and the layers then append to this same string, so
    // their calls must stay in document order.
    out = "<?xml version=\"1.0\" ?>\n";
    CUlXMLWriter xml(out, 0);
    xml.Element("look", [&] {
        xml.Element("shaders", [&] {
            for (const CUlShaderParamStorage& layer : GetShaders())
                layer.WriteXml(out, xml.GetIndent(), false);
        });
        if (!lut.triples.empty())
            WriteNamedArray(xml, "LUT", lut.size, std::as_bytes(lut.triples));
    });
}

} // namespace Kestrine
