/*
 * Checks what the markup parser makes of a text: the tree of boxes and paragraphs, style runs,
 * flow breaks, decoration and embedded objects. Document derives from the renderer, parses in its
 * constructor and records what the hooks receive, so a test can build one and compare its outline
 * or its log. Outline writes the tree as a short string in which control characters become
 * visible. Later Parse calls continue the same document until Clear starts it afresh.
 */
#include "engine/script/text/markup/TextElements.h"
#include "engine/script/text/resources/CUlResourceFile.h"
#include "tests/engine/script/text/TestPack.h"

#include <gtest/gtest.h>

namespace {

using Box = CUlTextRenderer::CTextBox;
using Paragraph = CUlTextRenderer::CParagraph;
using Break = Paragraph::SFlowBreak;
using Command = CUlTextRenderer::SDrawCommand;

/// Paragraphs in square brackets and boxes in braces; the control characters as $ ^ / _.
std::string Outline(const Box& box)
{
    std::string text;
    for (const auto& child : box.GetChildren()) {
        if (child->IsTextBox()) {
            text += "{" + Outline(static_cast<const Box&>(*child)) + "}";
            continue;
        }
        text += "[";
        // The control characters 1 to 4 index the string, whose blank at 0 is a filler. The test
        // for c > 0 also lets bytes through that are negative where char is signed.
        for (const char c : static_cast<const Paragraph&>(*child).mText.View())
            text += c > 0 && c <= 4 ? " $^/_"[int{c}] : c;
        text += "]";
    }
    return text;
}

/// Takes the tag OWN, records scripts, and reads a condition from the attribute "is".
struct Document : CUlTextRenderer
{
    // The hooks already run during construction. The virtual calls reach the overrides here
    // because the base is complete by then, and the members below are initialised before this body
    // starts.
    explicit Document(const CUlString& markup) { Parse(markup); }

    bool HandleTag(const CTag& tag, CUlTextObject** object) override
    {
        if (tag.GetName() != "OWN")
            return false;
        log += tag.IsClosing() ? "/own;"
                               : tag.GetAttribute("a") + "|" + tag.GetAttribute("b", "none") + ";";
        // The object is a member of this struct, so it lives as long as the document that refers
        // to it.
        if (!tag.GetAttribute("align").IsEmpty())
            *object = &ownObject;
        return true;
    }
    bool HandleScript(const CTag&, const CUlString& script) override
    {
        log += script;
        return true;
    }
    bool EvaluateCondition(const CTag& tag) override
    {
        // A tag without the attribute counts as false, which the cases with a bare if tag rely on.
        return tag.GetAttribute("is").GetBoolValue();
    }
    void OnContentChanged() override { ++changes; }

    std::string Text() const { return Outline(GetRootBox()); }
    const Paragraph& At(size_t index) const
    {
        return dynamic_cast<const Paragraph&>(*GetRootBox().GetChildren().at(index));
    }

    CUlString log;
    int changes = 0;
    CUlTextObjectSimpleFrameBuffer ownObject{"own", nullptr, false};
};

TEST(Markup, BecomesParagraphsAndBoxes)
{
    // An entity is decoded once, and an unknown one loses just its ampersand. An empty tag ends
    // the parse and leaves the paragraph unfinished, while a br tag cut off by the end of the text
    // still counts. Text after a nested box goes on in the paragraph before that box, and a
    // surplus closing textbox tag is ignored. A position that can't be read opens no box. An else
    // outside an if has no effect.
    const std::pair<const char*, const char*> cases[] = {
        {"a&LT;&gt;&amp;lt;&nbsp;&copy;\r\nb&", "[a<>&lt;_copy;b$]"},
        {"x</b>y", "[x$][y$]"},
        {"<p>x</p>", "[x$][]"},
        {"a<u>b</u><h1>c<unknown>d</unknown>e", "[ab$][c$][d$][e$]"},
        {"<settab><h1>a", "[^a$]"},
        {"a< >b", "[a]"},
        {"a</>b", "[a]"},
        {"a<", "[a$]"},
        {"a<br", "[a/$]"},
        {"a<tab><center><tab></center><right><tab>", "[a/$]"},
        {"a<textbox>b<textbox></textbox>c</textbox>d</textbox>e", "[ade$]{[bc$]{[]}}"},
        {"a<textbox position=Q5>b", "[ab$]"},
        {"\"$$$/Test/Key=Title\"", "[Title$]"},
        {"<if is=0>a<ELSE>b</IF>c", "[bc$]"},
        {"<if is=1>a<else>b</if>c", "[ac$]"},
        {"<if is=1>a</if><if>b</if>c<else>d", "[acd$]"},
        {"<if><if is=1>a<else>b</if>c</if>d", "[d$]"},
        {"<if is=1><if>a<else>b</if>c<else>d</if>e", "[bce$]"},
        {"<if>a<else>b<else>c</if>", "[c$]"},
        {"x<if>a<", "[x$]"},
        {"<if>a<else>b", "[b$]"},
        {"<if is=1>a<else>b", "[a$]"},
        {"a<img src=file.png><img src=res:none>b", "[ab$]"}};
    for (const auto& [markup, expected] : cases)
        EXPECT_EQ(Document(markup).Text(), expected) << markup;
}

TEST(Markup, ASecondParseGoesOnWhereTheFirstEnded)
{
    Document document("ab");
    // The empty tag ends this call only: the word after it is lost, but the next Parse adds its e
    // to the same paragraph.
    document.Parse("cd<>lost");
    document.Parse("e<textbox><h1>f");
    document.Parse("g");
    EXPECT_EQ(document.Text(), "[abcde$]{[fg$]}");
    // Four Parse calls, the constructor's included, give a count of three, so the count is not
    // simply one per call.
    EXPECT_EQ(document.changes, 3);

    document.Clear();
    document.Parse("h");
    EXPECT_EQ(document.Text(), "[h$]");
    // Clear also drops the open h1 style, so new text starts in p again.
    EXPECT_EQ(document.At(0).mStyleRuns.at(0).mName, "p");
    EXPECT_EQ(document.changes, 5);
}

TEST(Markup, HooksGetTagsAndScripts)
{
    // Names match regardless of case, and of two b attributes the first wins. An attribute without
    // a value is empty; the default is for a missing one. Script text arrives raw, with its entity
    // and newline. A script element must be closed by its own spelling and otherwise records
    // nothing. When a tag follows the opening one directly, the content is handled as tags.
    const std::pair<const char*, const char*> cases[] = {
        {"< own\tA = \"x y=z\"\r\n b=2 B=3 ></Own a=1>", "x y=z|2;/own;"},
        {"<own a=\"\" c=1><own b>", "|none;|;"},
        {"<ulvarascript>a<b &lt;\n</ULVARAscript><ulvaracript>c</ulvaracript>", "a<b &lt;\nc"},
        {"<ulvarascript><own></own></ulvarascript>", "|none;/own;"},
        {"<ulvarascript>a</ulvaracript><ulvarascript>b</ulv", ""}};
    for (const auto& [markup, expected] : cases)
        EXPECT_EQ(Document(markup).log, expected) << markup;
}

TEST(Markup, StylesNest)
{
    const TestPack pack(MakePack({{"FONT", "DejaVuSans", ReadFontFile("DejaVuSans")},
                                  {"FONT", "DejaVuSans-Bold", ReadFontFile("DejaVuSans-Bold")}}));
    Document document("a<b><blockquote><blockquote>b<a href=here>c<fg 1,2,3><bg 4,5,6,7>d</bg></fg>"
                      "<right><fg nonsense>e<odd>f");
    // A run begins where text does, not at a tag: the three tags before b lead to one run, and the
    // five letters to five.
    const auto& runs = document.At(0).mStyleRuns;
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].mFont, GetResourcePack()->GetFont("DejaVuSans"));
    EXPECT_EQ(runs[0].mColor, 0xFFFFFFFF);
    EXPECT_EQ(runs[1].mFont, GetResourcePack()->GetFont("DejaVuSans-Bold"));
    EXPECT_EQ(runs[1].mIndent, 40);
    EXPECT_EQ(runs[2].mLink, "here");
    EXPECT_TRUE(runs[2].Has(CUlTextStyle::kUnderline));
    EXPECT_EQ(runs[3].mStart, 3u);
    // The first component sits in the low byte, and three numbers get an opaque alpha. The fourth
    // number of the bg tag is its alpha.
    EXPECT_EQ(runs[3].mColor, 0xFF030201);
    EXPECT_EQ(runs[3].mBackground, 0x07060504u);
    EXPECT_EQ(runs[4].mColor, 0xFFFF0000);
    EXPECT_EQ(runs[4].mBackground, 0u);
    EXPECT_EQ(runs[4].mAlignment, CUlAlignment::Right);
    EXPECT_EQ(runs[4].mLink, "");
    EXPECT_EQ(document.At(1).mStyleRuns.at(0).mSize, 14);

    document.Clear();
    document.RemoveStyle("H4");
    document.RemoveStyle("p");
    document.Parse("<h4>a<p>b");
    EXPECT_EQ(document.At(0).mStyleRuns.at(0).mSize, 16);
    EXPECT_EQ(document.At(1).mStyleRuns.at(0).mSize, 10);
}

TEST(Markup, RecordsFlowBreaks)
{
    using enum Break::EKind;
    const Document document(
        "a<br><tab><x -5><y 30%><x q><settab 50%><settab><settab 7><resettabs>");
    EXPECT_EQ(document.Text(), "[a////^^^^$]");
    // The x tag with an unreadable value leaves neither a character nor a break. In the last
    // column, Y has 1 for a percentage. SetTab has 0 for a bare tag, 1 with a number and 3 with a
    // percentage.
    EXPECT_EQ(document.At(0).mFlowBreaks, (std::vector<Break>{{1, Line, 0, 0},
                                                              {2, Tab, 0, 0},
                                                              {3, X, -5, 0},
                                                              {4, Y, 30, 1},
                                                              {5, SetTab, 50, 3},
                                                              {6, SetTab, 0, 0},
                                                              {7, SetTab, 7, 1},
                                                              {8, ResetTabs, 0, 0}}));
}

TEST(Markup, RecordsTheDecorationOfBoxes)
{
    // Insets run left, top, right, bottom. One number sets all four and two repeat on the opposite
    // sides. An unreadable one becomes 0, a fifth is dropped, and a bare tag takes back an earlier
    // border.
    const std::pair<const char*, Box::Insets> borders[] = {{"<border 3>", {3, 3, 3, 3}},
                                                           {"<border 5 7>", {5, 7, 5, 7}},
                                                           {"<border 1 q 3>", {1, 0, 3, 0}},
                                                           {"<border 1 2 3 4 5>", {1, 2, 3, 4}},
                                                           {"<border 3><border>", {}}};
    for (const auto& [markup, insets] : borders)
        EXPECT_EQ(Document(markup).GetRootBox().GetInsets(), insets) << markup;

    // None of the line tags is kept: the first has no colour, the second an unreadable coordinate
    // and the third no coordinates at all. A colour that is present but unreadable counts as 0, so
    // the last command stays.
    const Document document(
        "<textbox fill=1,2,3 stroke=nonsense halign=Right valign=center border=\"1 2\">"
        "<line 0 0 100% 10><line 0 q 1 1 red><line over><rect OVER 1 2 3 4 9, 8, 7>"
        "<fillrect 1% -2 3 4% nonsense>");
    const auto& box = dynamic_cast<const Box&>(*document.GetRootBox().GetChildren().at(1));
    EXPECT_EQ(box.GetFillColor(), 0xFF030201);
    EXPECT_EQ(box.GetStrokeColor(), 0u);
    EXPECT_EQ(box.GetHorizontalAlignment(), CUlAlignment::Right);
    EXPECT_EQ(box.GetVerticalAlignment(), CUlAlignment::Centre);
    EXPECT_EQ(box.GetInsets(), (Box::Insets{1, 2, 1, 2}));
    EXPECT_EQ(box.GetDrawCommands(true),
              (std::vector<Command>{{Command::EKind::Rectangle, 0xFF070809, {1, 2, 3, 4}, {}}}));
    EXPECT_EQ(
        box.GetDrawCommands(false),
        (std::vector<Command>{
            {Command::EKind::FilledRectangle, 0, {1, -2, 3, 4}, {true, false, false, true}}}));
}

TEST(Markup, EmbedsImagesAndTheObjectsOfHooks)
{
    const TestPack pack(MakePack({{"SBMP", "icon", MakePackImage(2, 1, 4, "abcdefgh")}}));
    // An image source needs the res: prefix, so the last tag adds nothing. The unreadable border
    // falls back to 4, as in a tag that names none.
    const Document document(
        "a<img src=res:icon><img src=\"res:icon\" border=1 elevation=-2 align=top>"
        "<own align=center border=wide><img src=icon>");
    const auto& objects = document.At(0).mObjects;
    EXPECT_EQ(document.Text(), "[a   $]");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].object->GetName(), "res:icon");
    EXPECT_EQ(objects[0].object->GetWidth(), 2u);
    const auto fields = [&](size_t i) {
        const auto& o = objects[i];
        return std::tuple<int, const CUlTextObject*, int, CUlAlignment, int>(
            o.position, o.object, o.border, o.verticalAlignment, o.elevation);
    };
    // Checking each image against the other's pointer shows that two tags with the same source
    // share one object.
    EXPECT_EQ(fields(0), std::tuple(1, objects[1].object, 4, CUlAlignment::Bottom, 0));
    EXPECT_EQ(fields(1), std::tuple(2, objects[0].object, 1, CUlAlignment::Top, -2));
    EXPECT_EQ(fields(2), std::tuple(3, &document.ownObject, 4, CUlAlignment::Centre, 0));
}

TEST(Markup, EndlessNestingDoesNotExhaustTheStack)
{
    CUlString markup;
    for (int i = 0; i < 100'000; ++i)
        markup += "<textbox>";
    // Past the limit an opening tag adds no further box. Outline recurses once per level, so the
    // limit bounds the test's own stack as well.
    EXPECT_EQ(std::ranges::count(Document(markup).Text(), '{'), CUlTextRenderer::kMaxBoxDepth);
}

} // namespace
