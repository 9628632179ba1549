/*
 * Pins down the string class at its edges: cut fronts, arguments that point into the string
 * itself, ranges past the end and malformed Unicode. Many cases sit in tables that are run through
 * one loop. Where an outside authority exists it supplies the answers: fnmatch for wildcards and
 * the compiler's own literals for Unicode conversion.
 */
#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/text/HTMLPage.h"
#include "engine/foundation/text/Unicode.h"

#include <fnmatch.h>
#include <gmock/gmock.h>

#include <cstring>
#include <random>

namespace {

using testing::ElementsAre;
using ECompare = CUlString::ECompare;

// ExtractToken takes the token off the front of its string, so the loop works on a by-value copy,
// which has to be empty when no token is left.
std::vector<CUlString> Tokens(CUlString text, const char* delimiters, bool quotes = false,
                              char escape = 0)
{
    std::vector<CUlString> tokens;
    for (CUlString token; text.ExtractToken(delimiters, token, quotes, escape);)
        tokens.push_back(token);
    EXPECT_EQ(text, "");
    return tokens;
}

TEST(String, CopiesStopAtNulAndTolerateNull)
{
    EXPECT_EQ(CUlString("ab\0cd", 5).GetLength(), 2u);
    EXPECT_EQ(CUlString(std::string("ab\0cd", 5)).GetLength(), 2u);
    EXPECT_EQ(CUlString("abcd", 3), "abc");
    // Neither a NUL character nor a null pointer adds anything to the text.
    EXPECT_EQ(CUlString('x', 3) + '\0' + static_cast<const char*>(nullptr), "xxx");
    EXPECT_TRUE(CUlString(200).IsEmpty());

    CUlString text = "a-b";
    // A NUL put in the middle ends the text there, so the length drops from 3 to 1.
    text.ReplaceChar('-', '\0');
    EXPECT_EQ(text.GetLength(), 1u);
    text.Assign(nullptr, 3);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(String, TakesItsOwnTextAsAnArgument)
{
    CUlString text = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Leaves the ten letters from q to z behind a cut front. The calls below pass pointers into
    // this same text, so its storage must not be overwritten or freed before they have been read.
    text.CutLeft(26);
    text += text;
    EXPECT_EQ(text, "qrstuvwxyzqrstuvwxyz");
    text.Assign(text.GetText() + 7, 5);
    EXPECT_EQ(text, "xyzqr");
    text.Format("%s|%s", text.GetText(), text.GetText() + 3);
    EXPECT_EQ(text, "xyzqr|qr");
    // The inserted copy contains a bar itself. It survives, so replaced text is not searched
    // again.
    text.Replace("|", text);
    EXPECT_EQ(text, "xyzqrxyzqr|qrqr");
}

TEST(String, ACutFrontStaysCutThroughCopiesMovesAndBuffers)
{
    CUlString text = "abcdefgh";
    text.CutLeft(5);
    EXPECT_EQ(CUlString(text), "fgh");
    EXPECT_EQ(text.GetAt(3), '\0');
    // Overwrites the old terminator without writing a new one. The length of 5 is found only if
    // the buffer already holds a NUL after the j.
    std::memcpy(text.GetBuffer(100) + 3, "ij", 2);
    EXPECT_EQ(text.ReleaseBuffer(), 5u);
    text.Reserve(1000);

    const CUlString moved = std::move(text);
    EXPECT_EQ(moved, "fghij");
    // A moved-from string must be empty and ready for use, hence "new" with nothing before it.
    text += "new";
    EXPECT_EQ(text, "new");
}

TEST(String, RangesAreClamped)
{
    CUlString text = "abc";
    EXPECT_EQ(text.Mid(3), "");
    EXPECT_EQ(text.Mid(9, 1), "");
    EXPECT_EQ(text.Mid(1, 100), "bc");
    EXPECT_EQ(text.Right(10), "abc");
    EXPECT_EQ(text.Right(2), "bc");
    text.CutRight(10);
    // The text is already empty here, so cutting more than is left must be harmless at both ends.
    text.CutLeft(10);
    EXPECT_EQ(text.GetLastChar(), '\0');
    // Asks for 3000 characters from a five-character format, so the result's size cannot be taken
    // from the format's length.
    text.Format("%3000d", 7);
    EXPECT_EQ(text, CUlString::Spaces(2999) + '7');
}

TEST(String, Searches)
{
    const CUlString text = "baNana";
    // An empty needle is not found, even though it would match at 0 by the usual convention.
    EXPECT_EQ(text.Find(""), -1);
    EXPECT_EQ(text.Find('b', 9), -1);
    EXPECT_EQ(text.Find("na"), 4);
    EXPECT_EQ(text.Find("NA", 0, false), 2);
    EXPECT_EQ(text.Find("NA", 3, false), 4);
    EXPECT_EQ(text.FindOneOf("nN", 3), 4);
    EXPECT_EQ(text.ReverseFind('a'), 5);
    EXPECT_EQ(text.ReverseFind("ana", CUlString::kAll, false), 3);
    // The limit applies to where a match starts, not where it ends: "aNa" starts at 1 and runs to
    // 3, past the limit of 2.
    EXPECT_EQ(text.ReverseFind("ana", 2, false), 1);
    EXPECT_EQ(text.ReverseFind("ana", 2, true), -1);
    EXPECT_EQ(text.ReverseFindOneOf("bN", 1), 0);

    EXPECT_TRUE(text.StartsWith("BAN", false) && text.EndsWith("ana", true));
    // An empty prefix does not match a text that has characters, yet it does match an empty one,
    // as the next line shows.
    EXPECT_FALSE(text.StartsWith("", true) || text.EndsWith("xbaNana", false));
    EXPECT_TRUE(CUlString().StartsWith("", true));
    EXPECT_TRUE(text.ConsistsOf("abnN"));
    // Bytes beyond ASCII are refused even when the set lists them.
    EXPECT_FALSE(CUlString("ä").ConsistsOf("ä"));
}

TEST(String, Compares)
{
    // Numeric mode ranks take9 below take10 and ignores the zero in a01, but a9b still sorts above
    // a10b1, as plain characters would. Bytes compare unsigned, so "ä" follows "z". An underscore
    // lies between the upper and lower case letters, so its case shows folding to lower case. Path
    // mode treats both slashes alike and drops a trailing one, but not a lone one.
    const struct
    {
        CUlString a, b;
        ECompare mode;
        bool numeric;
        int sign;
    } cases[] = {{"take9", "take10", ECompare::Exact, true, -1},
                 {"take9", "take10", ECompare::Exact, false, 1},
                 {"a01", "A1", ECompare::IgnoreCase, true, 0},
                 {"a9b", "a10b1", ECompare::Exact, true, 1},
                 {"z", "ä", ECompare::Exact, false, -1},
                 {"_", "A", ECompare::IgnoreCase, false, -1},
                 {"C:/Media/", "c:\\media", ECompare::Path, false, 0},
                 {"", "\\", ECompare::Path, false, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::clamp(c.a.Compare(c.b, c.mode, c.numeric), -1, 1), c.sign) << c.a;
        // Swapping the operands must flip the sign, which catches an order that is not symmetric.
        EXPECT_EQ(std::clamp(c.b.Compare(c.a, c.mode, c.numeric), -1, 1), -c.sign) << c.a;
    }
}

// Replace ignores case unless its third argument is true, and works from the left: "aaa" with "aa"
// replaced gives "ba". RemoveChars respects case while EraseChars does not, so "a1" also erases
// the A.
TEST(String, Edits)
{
    // For line ends, \r\n and \n\r count as one, but \r\r\n counts as two. A tab fills up to the
    // next stop: after five characters at width 4 it becomes three spaces, to column 8.
    // WhitespaceToCommas keeps a single space, turns a longer run into one comma and an existing
    // comma into a space.
    const struct
    {
        CUlString text;
        void (*edit)(CUlString&);
        // Unescaping is a single pass, so &amp;lt; ends as &lt; and not as a bracket. Entity names
        // respect case, whereas element names do not. Of tokens that differ only in case, the
        // first spelling survives.
        const char* expected;
    } cases[] = {
        {"AaA", [](CUlString& s) { s.Replace("a", "b"); }, "bbb"},
        {"AaA", [](CUlString& s) { s.Replace("a", "", true); }, "AA"},
        {"aaa", [](CUlString& s) { s.Replace("aa", "b"); }, "ba"},
        {"xAxa", [](CUlString& s) { s.ReplaceFirst("a", "--", false); }, "x--xa"},
        {"xaxA", [](CUlString& s) { s.ReplaceLast("a", "--", false); }, "xax--"},
        {"\t a b\r\n", [](CUlString& s) { s.Trim(); }, "a b"},
        {"   ", [](CUlString& s) { s.Trim(); }, ""},
        {"aAbB", [](CUlString& s) { s.RemoveChars("aB"); }, "Ab"},
        {"aAbB1", [](CUlString& s) { s.EraseChars("a1"); }, "bB"},
        {"äz[", [](CUlString& s) { s.MakeUpper(); }, "äZ["},
        {"hELLO", [](CUlString& s) { s.MatchCase("1b"); }, "Hello"},
        {"a_1_12", [](CUlString& s) { s.StripNumberSuffix('_'); }, "a_1"},
        {"a_12b", [](CUlString& s) { s.StripNumberSuffix('_'); }, "a_12b"},
        {"a_", [](CUlString& s) { s.StripNumberSuffix('_'); }, "a_"},
        {"a\nb\rc\r\nd\n\re\n\n", [](CUlString& s) { s.NormalizeLineEnds(1); },
         "a\nb\nc\nd\ne\n\n"},
        {"a\nb\r\r\nd\n\re", [](CUlString& s) { s.NormalizeLineEnds(2); }, "a\r\nb\r\n\r\nd\r\ne"},
        {"\tx\n\nabcde\ty", [](CUlString& s) { s.ExpandTabs(4); }, "    x\nabcde   y\n"},
        {"a b    1,5\t\tc\r\n", [](CUlString& s) { s.WhitespaceToCommas(); }, "a b,1 5,c\n"},
        {"a\nb\n", [](CUlString& s) { s.Indent(2); }, "  a\n  b\n  "},
        {"\"a<b\nc", [](CUlString& s) { s.ToHTMLParagraphs(); }, "<p>\"a&lt;b</p><p>c</p>"},
        {"a\n", [](CUlString& s) { s.ToHTMLParagraphs(); }, "<p>a</p></p>"},
        {"<&lt;\"'>", [](CUlString& s) { s = s.EscapeXML(); }, "&lt;&amp;lt;&quot;'&gt;"},
        {"&amp;lt;&LT;&apos;&gt;", [](CUlString& s) { s = s.UnescapeXML(); }, "&lt;&LT;&apos;>"},
        {"x\n \t<A>1</a> \r\ny", [](CUlString& s) { s.ExtractElement("a", nullptr); }, "x\ny"},
        {"</a><a>1", [](CUlString& s) { s.ExtractElement("a", nullptr); }, "</a><a>1"},
        // The registers of "A", "B" and "C" are 0x2C266174, 0xB52F30CE and 0xC2280058.
        {"c;b,A;B;a", [](CUlString& s) { s.RemoveDuplicateTokens(";,"); }, "A;,b;,c;,"}};
    for (const auto& c : cases) {
        // With a cut front, so that an edit which forgets the offset shows.
        CUlString text = "a_<\t" + c.text;
        // The four characters cut here are ones that several of the edits would change, so they
        // would turn up in the result if the offset were lost.
        text.CutLeft(4);
        c.edit(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(String, AReportPageOpensWithItsTitleAndStyleSheet)
{
    // The title goes into the page unescaped, and an empty style sheet name leaves out the link
    // line.
    EXPECT_EQ(MakeHTMLHeader("A & B", ""),
              "<HTML><HEAD><TITLE>A & B</TITLE>\n"
              "<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n");
    EXPECT_EQ(MakeHTMLHeader("T", "s.css"),
              "<HTML><HEAD><TITLE>T</TITLE>\n"
              "<link REL=\"stylesheet\" HREF=\"s.css\" TYPE=\"text/css\">\n"
              "<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n");
    const CUlString sheet = GetHTMLStyleSheet();
    std::vector<std::string> lines;
    for (std::string text(sheet.View()); !text.empty();) {
        const size_t end = text.find('\n');
        // Must stop the test: npos + 1 wraps to 0, so the erase below would remove nothing and the
        // loop would not end.
        ASSERT_NE(end, std::string::npos) << "every line ends";
        lines.push_back(text.substr(0, end));
        text.erase(0, end + 1);
    }
    // Also guards the indexing below, which goes up to lines[20].
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[3], "a:hover     { color: #000000; text-decoration:underline }");
    EXPECT_EQ(lines[9], "li    \t\t\t{ list-style-type:disc;font-size:10pt; }");
    EXPECT_EQ(lines[19], "\t\tscrollbar-3dlight-color : #FFFFFF;");
    EXPECT_EQ(lines[20], "\t}");
}

TEST(String, Tokenises)
{
    // Delimiters at the front and in a row yield no empty tokens.
    EXPECT_THAT(Tokens(",,a,;b;", ",;"), ElementsAre("a", "b"));
    EXPECT_THAT(Tokens(",,,", ","), ElementsAre());
    // The escape keeps the comma inside the token but is not removed from it. Quotes likewise stay
    // in the token, and an unclosed one runs to the end of the text.
    EXPECT_THAT(Tokens("a\\,b,c", ",", false, '\\'), ElementsAre("a\\,b", "c"));
    EXPECT_THAT(Tokens("x \"a b\"y c", " ", true), ElementsAre("x", "\"a b\"y", "c"));
    EXPECT_THAT(Tokens("\"a\" \"b c", " ", true), ElementsAre("\"a\"", "\"b c"));
    EXPECT_THAT(Tokens("\"a b\"", " "), ElementsAre("\"a", "b\""));

    CUlString token = "kept";
    // With no token to give, the output argument keeps its old content.
    EXPECT_FALSE(CUlString().ExtractToken(",", token));
    EXPECT_EQ(token, "kept");
}

TEST(String, WildcardsAgreeWithFnmatch)
{
    // The first ".look" is not at the end, so the matcher has to go back and let the star take
    // more.
    EXPECT_TRUE(CUlString("a.look.look").MatchesWildcards("*.look"));
    // Both semicolons and commas separate patterns, and empty ones between them match nothing.
    EXPECT_TRUE(CUlString("a.CIN").MatchesWildcards("*.dpx;,*.cin"));
    EXPECT_TRUE(CUlString("no-dot").MatchesWildcards("*.*"));
    EXPECT_FALSE(CUlString("").MatchesWildcards(";"));

    // The fixed seed makes a failing pair come up again on the next run.
    std::mt19937 random(1);
    const auto draw = [&random](std::string_view alphabet, size_t length) {
        std::string text;
        while (text.size() < length)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 5000; ++i) {
        const std::string text = draw("abA", random() % 7);
        // The alphabet has no dot or separator, because "*.*" and pattern lists follow rules that
        // fnmatch does not share.
        const std::string pattern = draw("aB*?", 1 + random() % 5);
        ASSERT_EQ(CUlString(text).MatchesWildcards(pattern),
                  fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0)
            << text << " against " << pattern;
    }
}

TEST(String, ConvertsUnicodeLikeTheCompiler)
{
// Pasting the prefix compiles the same characters as UTF-8, UTF-16 and UTF-32. They sit on the
// limits of the encoded lengths: 7F is the last of one byte, 80 and 7FF the ends of two, 800 the
// first of three, and 10000 the first of four.
#define SAMPLE(prefix) prefix##"\x7F\u0080\u07FF\u0800\uFFFD\U00010000\U0001F600\U0010FFFF"
    const CUlString expected = reinterpret_cast<const char*>(SAMPLE(u8));
    CUlString text;
    text.AssignWide(SAMPLE(u));
    EXPECT_EQ(text, expected);
    text.AssignUTF32(SAMPLE(U));
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(expected.ToWide() == SAMPLE(u));
    EXPECT_TRUE(expected.ToUTF32() == SAMPLE(U));
#undef SAMPLE
}

TEST(String, MalformedUnicodeEndsTheText)
{
    CUlString text;
    // 0xD83D is the first half of a surrogate pair and the A cannot complete it, so the text stops
    // before it.
    const char16_t unpaired[] = {'a', 0xD83D, 'A', 0};
    text.AssignWide(unpaired);
    EXPECT_EQ(text, "a");
    // The literal has three units, so a count of 2 splits the pair and drops it.
    text.AssignWide(u"b\U0001F600", 2);
    EXPECT_EQ(text, "b");
    EXPECT_TRUE(CUlString("a\x80z").ToWide() == u"a");
    // 0xE2 announces three bytes but two are there, so the reader must stop at the NUL and not
    // step over it.
    EXPECT_TRUE(CUlString("a\xE2\x82").ToWide() == u"a");

    const char32_t beyondUnicode[] = {0x7FFFFFFF, 0x80000000, 0};
    text.AssignUTF32(beyondUnicode);
    EXPECT_EQ(text, "\xFD\xBF\xBF\xBF\xBF\xBF\xBD");
    // 0x7FFFFFFF uses all 31 bits of the old six-byte form: one in the lead byte 0xFD and six in
    // each of the five bytes after it.
    EXPECT_EQ(GetUTF8SequenceLength(text.GetText()), 6u);
}

} // namespace
