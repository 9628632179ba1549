/*
 * Splits the text of a tag into an upper-case name, a closing flag and, for opening tags only, the
 * argument and its name and value pairs, which GetAttribute searches in order.
 */
#include "engine/script/text/markup/CUlTextRenderer.h"

CUlTextRenderer::CTag::CTag(CUlString text) : mClosing(text.RemovePrefix("/", true))
{
    text.ExtractToken(" \t\n", mName);
    mName.MakeUpper();
    if (mClosing)
        return;
    // Kept before the loop below, which eats the text as it extracts attributes.
    mArgument = TrimmedView(text);

    for (CUlString name; text.ExtractToken("=", name);) {
        name.Trim();
        if (name.IsEmpty())
            continue;
        CUlString value;
        // Allows spaces after the equals sign.
        text.Trim();
        text.ExtractToken(kWhiteSpace, value, true);
        value.Trim("\"");
        mAttributes.push_back({name, value});
    }
}

CUlString CUlTextRenderer::CTag::GetAttribute(std::string_view name,
                                              const CUlString& defaultValue) const
{
    for (const SAttribute& attribute : mAttributes) {
        if (attribute.name.EqualsNoCase(name))
            return attribute.value;
    }
    return defaultValue;
}
