// The two documents that a ".look" may hold, told apart before either reader is given the text:
// the reader of look files takes a root of any name, and so would take any document for an empty
// look.
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/look/grading/CGrading.h"

#include <fmt/format.h>

namespace Kestrine {
namespace {

constexpr std::string_view kDocumentRoot = "Kestrine";
constexpr std::string_view kLookFileRoot = "look";

} // namespace

std::unique_ptr<CGrading> CGrading::ReadLookOfEitherKind(std::string_view text,
                                                         const CUlString& path, std::string* why)
{
    CUlString root;
    std::string cause;
    try {
        CUlXMLFile xml;
        xml.OpenView(text, false);
        bool isEndTag = false;
        xml.NextTag(isEndTag);
        root = xml.GetTagName();
        if (root.IsEmpty())
            cause = "holds no look: it holds no XML element";
    } catch (const CUlXMLParseError& error) {
        cause = fmt::format("holds no look: it is not XML (line {}: {})", error.GetLine(),
                            error.GetMessage().View());
    }
    if (cause.empty() && root.EqualsNoCase(kDocumentRoot))
        return ReadLookXml(text, why);
    if (cause.empty() && root.EqualsNoCase(kLookFileRoot))
        return CreateFromLookText(CUlString(text), path, nullptr, why);
    if (why)
        *why = !cause.empty() ? cause
                              : fmt::format("holds no look: its root element is <{}>, where a look "
                                            "document has <{}> and a look file <{}>",
                                            root.View(), kDocumentRoot, kLookFileRoot);
    return nullptr;
}

} // namespace Kestrine
