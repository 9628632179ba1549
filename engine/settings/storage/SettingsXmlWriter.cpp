#include "engine/settings/storage/SettingsXml.h"

#include "engine/foundation/xml/IUlXMLObject.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/settings/storage/CValueTreeNode.h"
#include "engine/settings/values/CUlValue.h"

namespace {

bool IsElementName(const CUlString& name)
{
    return !name.IsEmpty() && MeasureSettingsName(name, false) == name.GetLength();
}

bool WriteLeaf(const CValueTreeNode& node, CUlString& out, uint32_t indent, bool writeEmptyValues)
{
    const CUlValue* value = node.GetValue();
    if (value && (writeEmptyValues || !value->GetString().IsEmpty())) {
        if (!IsElementName(node.GetName()) || value->GetString().Contains('"'))
            return false;
        out += MakeXMLValueLine(node.GetName(), indent, value->GetString());
    } else if (const IUlXMLObject* object = node.GetXMLObject()) {
        object->WriteXML(out, indent);
    }
    return true;
}

} // namespace

bool WriteSettingsNodeToText(const CValueTreeNode& node, CUlString& out, uint32_t indent,
                             bool writeEmptyValues, bool sorted)
{
    const CUlString& name = node.GetName();
    if (IsAsciiDigit(name.GetFirstChar()))
        return true;

    const std::vector<const CValueTreeNode*> children = node.GetChildren(sorted);
    if (children.empty())
        return WriteLeaf(node, out, indent, writeEmptyValues);
    if (!IsElementName(name))
        return false;

    // An element holds either children or a text, so this node's own value is not written.
    bool complete = true;
    out += CUlString::Spaces(indent) + "<" + name + ">\n";
    for (const CValueTreeNode* child : children)
        complete &=
            WriteSettingsNodeToText(*child, out, indent + kXMLIndentStep, writeEmptyValues, sorted);
    out += CUlString::Spaces(indent) + "</" + name + ">\n";
    return complete;
}

CUlString WithFileLineEnds(const CUlString& text)
{
    CUlString converted;
    bool inQuotes = false;
    for (const char c : text.View()) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == '\n' && !inQuotes)
            converted += '\r';
        converted += c;
    }
    return converted;
}
