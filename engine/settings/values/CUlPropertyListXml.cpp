// The XML form of a property list, as it stands inside a look.
#include "engine/settings/values/CUlPropertyList.h"

#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"

namespace {

constexpr const char* kUnknownListTag =
    "$$$/Errors/UnknownTagInPropertyListDefinition=Unknown tag in property list definition";
constexpr const char* kUnknownPropertyTag =
    "$$$/Errors/UnknownTagInPropertyDefinition=Unknown tag in property definition";

CUlXMLHandler RefuseTag(const CUlXMLFile& xml, const char* message,
                        std::unique_ptr<CUlError>* error)
{
    return [&xml, message, error] {
        if (error)
            *error = MakeXMLError(xml, message);
        return false;
    };
}

// A property that lacks its name or its value is passed over.
bool ReadProperty(CUlXMLFile& xml, CUlPropertyList& list, std::unique_ptr<CUlError>* error)
{
    CUlString name;
    CUlString text;
    bool weak = false;
    if (!ReadXMLChildren(xml,
                         {{"name", [&] { name = xml.GetValue().UnescapeXML(); }},
                          {"value", [&] { text = xml.GetValue().UnescapeXML(); }},
                          {"weak", [&] { weak = xml.GetValue().GetBoolValue(); }}},
                         RefuseTag(xml, kUnknownPropertyTag, error)))
        return false;

    if (!name.IsEmpty() && !text.IsEmpty()) {
        CUlValue value(name, text);
        value.SetWeak(weak);
        list.SetValue(std::move(value));
    }
    return true;
}

} // namespace

void CUlPropertyList::WriteXml(CUlString& out, uint32_t indent) const
{
    CUlXMLWriter xml(out, indent);
    for (const CUlValue& value : GetValues()) {
        xml.Element("property", [&] {
            xml.Value("name", value.GetName().EscapeXML());
            xml.Value("value", value.GetString().EscapeXML());
            if (value.IsWeak())
                xml.Value("weak", true);
        });
    }
}

std::unique_ptr<CUlPropertyList> CUlPropertyList::ReadXml(CUlXMLFile& xml,
                                                          std::unique_ptr<CUlError>* error)
{
    auto list = std::make_unique<CUlPropertyList>();
    if (!ReadXMLChildren(xml, {{"property", [&] { return ReadProperty(xml, *list, error); }}},
                         RefuseTag(xml, kUnknownListTag, error)))
        return nullptr;
    return list;
}
