/*
 * Reads small documents through CUlXMLFile, writes one through CUlXMLWriter, and compares the text
 * that comes out. Read opens a document twice, copied and in place, and walks both readers with
 * Outline, so one string comparison covers either a tree or an error. The reader is a cursor
 * shared by its helpers: each call goes on from the tag where the last one stopped, which is why
 * the later tests can mix NextTag, SkipElement and the child loops on one object.
 */
#include "engine/foundation/hash/NameHash.h"
#include "engine/foundation/time/CUlTimeCode.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

namespace {

/// The tree as "name=value(children)".
CUlString Outline(CUlXMLFile& xml)
{
    CUlString outline;
    ForEachXMLChild(xml, [&] {
        // Name and value are taken before the nested call, which moves the same reader on to the
        // children's tags.
        outline += xml.GetTagName() + '=' + xml.GetValue();
        outline += '(' + Outline(xml) + ')';
    });
    return outline;
}

CUlString ReadOpened(CUlXMLFile& xml)
{
    // An error discards the outline built so far, so the caller gets a whole tree or the error
    // text, not a mix.
    try {
        return Outline(xml);
    } catch (const CUlXMLParseError& error) {
        return error.GetText();
    }
}

/// The outline, or the text of the error that ends the reading; the same whether the reader has a
/// copy of the document or reads it in place.
CUlString Read(const char* document)
{
    CUlXMLFile copied;
    copied.Open(document, false);
    CUlXMLFile inPlace;
    inPlace.OpenView(document, false);
    const CUlString outline = ReadOpened(copied);
    EXPECT_EQ(ReadOpened(inPlace), outline) << document;
    return outline;
}

TEST(XMLReader, ReadsValuesAsTheyStand)
{
    EXPECT_EQ(Read(""), "");
    EXPECT_EQ(Read("<?xml version=\"1.0\" ?>\n<a>\n <!-- c --> <b> x y\t</B><c>1</c></a>\n"),
              "a=(b=x y()c=1())");
    // Quotes keep blanks, line breaks and the less-than sign in the value, entities stay
    // undecoded, and the last element has an empty name.
    EXPECT_EQ(Read("<a>\" <&lt;\r\n\" </a><b>\"\"</b><></>"), "a= <&lt;\r\n()b=()=()");
    // A comment ends at its first closing bracket, so the rest of it becomes the value of a.
    EXPECT_EQ(Read("<a><!-- 1 > 2 --></a>"), "a=2 -->()");
    // An editor may save a byte order mark before the text.
    EXPECT_EQ(Read("\xEF\xBB\xBF<a>1</a>"), "a=1()");
}

TEST(XMLReader, ErrorsCarryTextLineAndColumn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  x", "Expected <\nLine: 1 Column: 2"},
        {"<a>\"1\r\n2\"x</a>", "Expected <\nLine: 2 Column: 2"},
        {"<a>\"1\n22\n333\"x</a>", "Expected <\nLine: 3 Column: 4"},
        {"<a>\"1\n22\r\n\n333\"x</a>", "Expected <\nLine: 4 Column: 4"},
        {"\r\n\n\r\n\n<a b>", "Whitespace unexpected in < > brackets.\nLine: 5 Column: 2"},
        {"<ab\n>", "Newline unexpected in < > brackets.\nLine: 1 Column: 3"},
        {"\n<a>1\n</a>", "Unexpected newline in value. Use \" \" to enclose values with newlines."
                         "\nLine: 2 Column: 4"},
        {"</a>", "Unexpected end tag at root level: </a>\nLine: 1 Column: 4"},
        {"<a><b/></a>", "Unexpected end tag at root level: </a>\nLine: 1 Column: 11"},
        {"<a><b></b>\n", "Unexpected end of file while looking for </a>\nLine: 2 Column: 0"},
        {"<a", "Unexpected end of file while looking for >\nLine: 1 Column: 2"},
        {"<!-- a\nb", "Unexpected end of file while looking for >\nLine: 2 Column: 1"},
        {"<a>1", "Unexpected end of file while looking for '<'\nLine: 1 Column: 4"},
        {"<a>\"1", "Unexpected end of file while looking for '\"'\nLine: 1 Column: 5"}};
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(Read(document), expected) << document;
}

TEST(XMLReader, RefusesElementsNestedMoreThan256Deep)
{
    // A start tag has three characters, so the 257th ends at column 257 * 3 = 771.
    const auto nested = [](int depth) {
        std::string document;
        for (int i = 0; i < depth; ++i)
            document += "<a>";
        for (int i = 0; i < depth; ++i)
            document += "</a>";
        return document;
    };
    EXPECT_TRUE(Read(nested(256).c_str()).StartsWith("a=(a=(", true));
    // At the start tag that goes too deep, so that a document of nothing else takes no memory.
    EXPECT_EQ(Read(nested(257).c_str()),
              "Elements are nested more than 256 deep\nLine: 1 Column: 771");
}

TEST(XMLReader, StartsAfreshWithEachFile)
{
    const Testing::ScratchFolder folder;
    Testing::WriteFile(folder / "empty", "");
    Testing::WriteFile(folder / "look", "<a>\r\n<Size><b>1</b></Size></a>");
    CUlXMLFile xml;
    bool isEndTag = false;
    // Left half read on purpose: the next Open fails, and NextTag must then throw instead of going
    // on to the second tag here.
    xml.Open("<left><open>", false);
    xml.NextTag(isEndTag);
    EXPECT_FALSE(xml.Open((folder / "empty").string(), true));
    EXPECT_THROW(xml.NextTag(isEndTag), CUlXMLParseError);

    ASSERT_TRUE(xml.Open((folder / "look").string(), true));
    xml.NextTag(isEndTag);
    xml.NextTag(isEndTag);
    // The tag is written Size, so the hash doesn't depend on case.
    EXPECT_EQ(xml.GetTagHash(), NameHash("size"));
    EXPECT_EQ(MakeXMLError(xml, "$$$/Errors/Test=Bad")->FormatText(),
              "Error\nBad\nFile: " + (folder / "look").string() + "\nLine: 2 Column: 6\n\n\n");
    // Skips the rest of Size with its child b. The second call leaves a, and the third finds
    // nothing more to skip.
    EXPECT_TRUE(xml.SkipElement());
    EXPECT_EQ(xml.GetTagName(), "a");
    EXPECT_TRUE(xml.SkipElement());
    EXPECT_FALSE(xml.SkipElement());
}

TEST(XMLReader, HandlersMayReadAnyPartOfTheirElement)
{
    // A 9 stands where number must not be called: in other, which has no handler; in the part of
    // half that its handler leaves unread; and after bad, whose integer value of 0 makes number
    // return false and ends the loop.
    CUlXMLFile xml;
    xml.Open("<other><n>9</n></other><half><x><y></y></x><n>9</n></half><all><n>1</n></all>"
             "<N>2</N><n>bad</n><n>9</n>",
             false);
    CUlString seen;
    bool isEndTag = false;
    const auto number = [&] {
        seen += xml.GetValue();
        return xml.GetValue().GetIntValue() != 0;
    };
    EXPECT_FALSE(ReadXMLChildren(xml, {{"half", [&] { xml.NextTag(isEndTag); }},
                                       {"all", [&] { return ForEachXMLChild(xml, number); }},
                                       {"n", number}}));
    EXPECT_EQ(seen, "12bad");
}

TEST(XMLWriter, WritesEachKindOfValue)
{
    CUlString text;
    CUlXMLWriter xml(text, 1);
    xml.Element("a", [&] {
        xml.Value("text", "x");
        xml.Value("flag", true);
        xml.Value("byte", uint8_t(65));
        xml.Value("third", 1.0 / 3);
        // Three digits give 0.200; the trailing zeros and the zero before the point are dropped.
        xml.Value("short", 0.20004, 3u, true);
        xml.Element("b", [&] {
            xml.Value("pair", std::array{-1, 2});
            xml.Value("quad", std::array{0.1f, 2.f, 3.f, 1e-5f});
            // The lowest byte is written first, and the highest, 0xFF, is left out.
            xml.Value("color", SXMLColor{0xFF030201});
            // At 25 frames a second, 26 frames are one second and one frame.
            xml.Value("time", CUlTimeCode(26, 25.0, false));
        });
    });
    EXPECT_EQ(text, R"( <a>
   <text>"x"</text>
   <flag>"1"</flag>
   <byte>"65"</byte>
   <third>"0.333333333333333"</third>
   <short>".2"</short>
   <b>
     <pair>"-1,2"</pair>
     <quad>"0.1, 2, 3, 1e-05"</quad>
     <color>"1,2,3"</color>
     <time>"00:00:01:01"</time>
   </b>
 </a>
)");
}

} // namespace
