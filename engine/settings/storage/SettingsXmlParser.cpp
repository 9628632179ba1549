#include "engine/settings/storage/SettingsXml.h"

#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/foundation/xml/IUlXMLObject.h"
#include "engine/settings/storage/CUlStorageXMLFile.h"

#include <algorithm>
#include <optional>

// Recursive descent. Every Parse function consumes what it reads and gives false on a syntax error.
class CSettingsXmlParser
{
public:
    CSettingsXmlParser(CUlStorageXMLFile& store, std::string_view text)
        : mStore(store), mRootPrefix(store.mRootName + "."), mRest(text)
    {}

    bool ParseDocument()
    {
        for (SkipSettingsMarkup(); !mRest.empty(); SkipSettingsMarkup()) {
            if (!ParseElement({}))
                return false;
        }
        return true;
    }

private:
    struct SElement
    {
        CUlString path; ///< from the top level, the root's name included
        uint32_t depth = 0;
        /// Inside an element that a factory will read, where we only look for the end.
        bool inObject = false;
    };

    bool ParseElement(const SElement& parent)
    {
        if (parent.depth == kDeepestSettingsElement || !Skip("<"))
            return false;
        SkipSettingsWhitespace();
        const CUlString name = Take(MeasureSettingsName(mRest, parent.inObject));
        // Attributes are passed over, and so is the slash of a self-closing tag.
        if (name.IsEmpty() || !TakeUpTo('>') || !Skip(">"))
            return false;
        SkipSettingsMarkup();

        const SElement element{parent.depth == 0 ? name : parent.path + "." + name,
                               parent.depth + 1, parent.inObject};
        const bool contentIsValid =
            mRest.starts_with('<') ? ParseChildren(element, name) : ParseValue(element);
        return contentIsValid && ParseEndTag(name);
    }

    bool ParseChildren(SElement element, const CUlString& name)
    {
        IUlXMLObjectFactory* factory = element.inObject ? nullptr : mStore.mFactories.Find(name);
        if (factory)
            element.inObject = true;

        const std::string_view content = mRest;
        for (; mRest.starts_with('<') && !mRest.starts_with("</"); SkipSettingsMarkup()) {
            if (!ParseElement(element))
                return false;
        }
        if (!factory || !element.path.RemovePrefix(mRootPrefix, false))
            return true;
        return CreateObject(*factory, element.path,
                            content.substr(0, content.size() - mRest.size()));
    }

    bool CreateObject(IUlXMLObjectFactory& factory, const CUlString& path, std::string_view content)
    {
        try {
            CUlXMLFile xml;
            if (!xml.Open(kSettingsXmlDeclaration + CUlString(content), false))
                return false;
            IUlXMLObject* object = factory.CreateFromXML(xml);
            return object && mStore.AddXMLObject(path, object);
        } catch (const CUlXMLParseError&) {
            return false;
        }
    }

    bool ParseValue(SElement element)
    {
        const bool quoted = Skip("\"");
        const auto text = TakeUpTo(quoted ? '"' : '<');
        if (!text)
            return false;
        if (quoted)
            Skip("\"");
        SkipSettingsWhitespace();

        if (!element.inObject && element.path.RemovePrefix(mRootPrefix, false))
            mStore.mValues.Adopt(element.path, std::make_unique<CUlValue>("", CUlString(*text)));
        return true;
    }

    bool ParseEndTag(const CUlString& name)
    {
        if (!Skip("</") || !name.EqualsNoCase(Take(name.GetLength())))
            return false;
        SkipSettingsWhitespace();
        return Skip(">");
    }

    std::string_view Take(size_t count)
    {
        const std::string_view taken = mRest.substr(0, count);
        mRest.remove_prefix(taken.size());
        return taken;
    }

    std::optional<std::string_view> TakeUpTo(char terminator)
    {
        const size_t end = mRest.find(terminator);
        return end == std::string_view::npos ? std::nullopt : std::optional(Take(end));
    }

    bool Skip(std::string_view expected)
    {
        const bool found = mRest.starts_with(expected);
        if (found)
            Take(expected.size());
        return found;
    }

    void SkipSettingsWhitespace() { Take(mRest.find_first_not_of(kWhiteSpace)); }

    // Also passes declarations and comments, which end at their first '>'.
    void SkipSettingsMarkup()
    {
        for (SkipSettingsWhitespace(); Skip("<!") || Skip("<?"); SkipSettingsWhitespace()) {
            Take(mRest.find('>'));
            Skip(">");
        }
    }

    CUlStorageXMLFile& mStore;
    const CUlString mRootPrefix;
    std::string_view mRest;
};

size_t MeasureSettingsName(std::string_view text, bool allowDots)
{
    const auto canBegin = [](char c) { return c == '_' || IsAsciiLetter(c); };
    const auto canFollow = [&](char c) {
        return canBegin(c) || IsAsciiDigit(c) || c == '-' || (c == '.' && allowDots);
    };
    if (text.empty() || !canBegin(text.front()))
        return 0;
    return static_cast<size_t>(std::find_if_not(text.begin(), text.end(), canFollow) -
                               text.begin());
}

bool ParseSettingsXml(CUlStorageXMLFile& store, std::string_view text)
{
    return CSettingsXmlParser(store, text).ParseDocument();
}
