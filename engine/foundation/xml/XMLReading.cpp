#include "engine/foundation/xml/XMLReading.h"

#include "engine/foundation/text/CUlLocalization.h"

#include <fmt/format.h>

bool ForEachXMLChild(CUlXMLFile& xml, const CUlXMLHandler& handler)
{
    const uint32_t depth = xml.GetDepth();
    for (bool isEndTag = false;;) {
        xml.NextTag(isEndTag);
        if (isEndTag || xml.IsEndOfFile())
            return true;
        if (!handler())
            return false;
        while (xml.GetDepth() > depth)
            xml.NextTag(isEndTag);
    }
}

bool ReadXMLChildren(CUlXMLFile& xml, std::initializer_list<SXMLChild> children)
{
    return ReadXMLChildren(xml, children, [] {});
}

bool ReadXMLChildren(CUlXMLFile& xml, std::initializer_list<SXMLChild> children,
                     const CUlXMLHandler& unknown)
{
    return ForEachXMLChild(xml, [&] {
        for (const SXMLChild& child : children)
            if (xml.IsTag(child.name))
                return child.handler();
        return unknown();
    });
}

std::unique_ptr<CUlError> MakeXMLError(const CUlXMLFile& xml, const CUlString& key)
{
    return MakeXMLError(xml,
                        CUlXMLParseError(TranslateKeyString(key), xml.GetLine(), xml.GetColumn()));
}

std::unique_ptr<CUlError> MakeXMLError(const CUlXMLFile& xml, const CUlXMLParseError& error)
{
    return std::make_unique<CUlError>(error.GetMessage(), xml.GetFileName(), error.GetLine(),
                                      error.GetColumn(), CUlError::kError);
}

std::string DescribeXMLError(const CUlError& error)
{
    if (error.GetLine() == 0)
        return std::string(error.GetMessage().View());
    return fmt::format("line {}: {}", error.GetLine(), error.GetMessage().View());
}
