// The tags that the renderer interprets itself, before a derived class sees them.
#include "engine/script/text/markup/CMarkupReader.h"
#include "engine/script/text/resources/CUlResourceFile.h"

namespace {

using FlowBreak = CUlTextRenderer::CParagraph::SFlowBreak;

constexpr std::string_view kElseTag = "<else>";
constexpr std::string_view kEndIfTag = "</if>";

// A text shorter than `start` is compared whole and so does not match; substr cuts the length
// without failing.
bool BeginsWith(std::string_view text, std::string_view start)
{
    return EqualIgnoringCase(text.substr(0, start.size()), start);
}

/// Where the tags of an IF stand in the text that follows it.
struct SBranches
{
    // Finds the ELSE and the closing tag that belong to this IF, skipping those of nested IFs by
    // counting depth. For "a<else>b</if>" elseTag is 1 and endTag is 8.
    explicit SBranches(std::string_view text) : endTag(text.size())
    {
        size_t depth = 0;
        for (size_t tag = text.find('<'); tag != text.npos; tag = text.find('<', tag + 1)) {
            const bool closing = text.substr(tag + 1).starts_with('/');
            const std::string_view name = text.substr(tag + (closing ? 2 : 1));
            // The character after "if" is checked too, so a longer tag name that starts with these
            // letters does not change the depth.
            if (BeginsWith(name, "if ") || BeginsWith(name, "if>")) {
                if (closing && depth == 0) {
                    endTag = tag;
                    return;
                }
                closing ? --depth : ++depth;
            } else if (depth == 0 && BeginsWith(name, "else>")) {
                elseTag = tag;
            }
        }
    }

    std::optional<size_t> elseTag;
    size_t endTag; ///< The end of the text, when the IF is never closed.
};

/// An integer, with "%" after it for a percentage.
struct SMeasure
{
    // `percent` is set from the uncut text before the sign is removed, because ToInt gets only the
    // digits: "50%" gives 50 with `percent` true.
    explicit SMeasure(CUlString text) : percent(text.GetLastChar() == '%')
    {
        text.CutRight(percent ? 1 : 0);
        valid = text.ToInt(value);
    }

    bool percent;
    bool valid;
    int32_t value = 0;
};

// "4" gives 4, 4, 4, 4 and "4 2" gives 4, 2, 4, 2. Three values leave the bottom inset at 0, and
// tokens after the fourth are not read.
void ReadInsets(CUlString text, CUlTextRenderer::CTextBox& box)
{
    CUlTextRenderer::CTextBox::Insets values{};
    size_t count = 0;
    for (CUlString token; count < values.size() && text.ExtractToken(kWhiteSpace, token);)
        values[count++] = token.GetIntValue();
    // One value, or two, repeat around the box.
    for (size_t i = count; (count == 1 || count == 2) && i < values.size(); ++i)
        values[i] = values[i - count];
    box.SetInsets(values[0], values[1], values[2], values[3]);
}

} // namespace

bool CUlTextRenderer::CMarkupReader::ReadOpeningTag(const CTag& tag)
{
    using Reader = CMarkupReader;
    using Shape = SDrawCommand::EKind;
    // Tags with a shared reader differ only in the template argument. ELSE has no effect of its
    // own, since ChooseBranch has already skipped it or cut it out when its IF was read.
    static constexpr std::pair<std::string_view, void (Reader::*)(const CTag&)> kTags[] = {
        {"TEXTBOX", &Reader::OpenTextBox},
        {"IF", &Reader::ChooseBranch},
        {"ELSE", &Reader::Ignore},
        {"ULVARACRIPT", &Reader::ReadScript},
        {"ULVARASCRIPT", &Reader::ReadScript},
        {"BR", &Reader::AddLineBreak},
        {"TAB", &Reader::AddTab},
        {"X", &Reader::MovePen<FlowBreak::EKind::X>},
        {"Y", &Reader::MovePen<FlowBreak::EKind::Y>},
        {"SETTAB", &Reader::SetTab},
        {"RESETTABS", &Reader::ResetTabs},
        {"BORDER", &Reader::SetBorder},
        {"FG", &Reader::PushColor<&CUlTextStyle::mColor>},
        {"BG", &Reader::PushColor<&CUlTextStyle::mBackground>},
        {"LINE", &Reader::AddDrawCommand<Shape::Line>},
        {"RECT", &Reader::AddDrawCommand<Shape::Rectangle>},
        {"FILLRECT", &Reader::AddDrawCommand<Shape::FilledRectangle>},
        {"IMG", &Reader::AddImage}};
    for (const auto& [name, read] : kTags) {
        if (tag.GetName() == name) {
            (this->*read)(tag);
            return true;
        }
    }
    // Lets the caller offer the tag elsewhere.
    return false;
}

bool CUlTextRenderer::CMarkupReader::ReadClosingTag(const CTag& tag)
{
    // The closing tag of an IF is reached after the chosen branch has been read. It is consumed
    // without effect, because ChooseBranch did the work at the opening tag. Other names, FG and BG
    // among them, are refused here.
    if (tag.GetName() != "TEXTBOX")
        return tag.GetName() == "IF";
    // The root box has no parent, so a stray closing tag leaves it current. Otherwise the order
    // matters: Close must act on the inner box's paragraph, and Reopen on the parent's, where it
    // takes off the marker that OpenTextBox appended.
    if (CTextBox* parent = Box().GetParent()) {
        Paragraph().Close();
        mRenderer.mCurrentBox = parent;
        Paragraph().Reopen();
    }
    return true;
}

void CUlTextRenderer::CMarkupReader::OpenTextBox(const CTag& tag)
{
    uint32_t errorPosition = 0;
    CUlString error;
    const auto position = CUlCropDefinition::CreateFromText(
        tag.GetAttribute("position", "W100% H100%"), errorPosition, error);
    // Without a valid position, or at the depth limit, the tag adds no box and the text after it
    // goes on in the current one.
    if (!position || Box().GetDepth() == kMaxBoxDepth)
        return;

    // Appended directly, not through Close, which leaves an empty paragraph unmarked. The marker
    // is thus there for Reopen even when the box opens at the very start of a paragraph.
    Paragraph().mText += CParagraph::kEndMarker;
    CTextBox& box = Box().AddTextBox(*position, tag.GetAttribute("fill").GetColorValue(),
                                     tag.GetAttribute("stroke").GetColorValue());
    const CUlString horizontal = tag.GetAttribute("halign");
    box.SetHorizontalAlignment(horizontal.EqualsNoCase("center")  ? CUlAlignment::Centre
                               : horizontal.EqualsNoCase("right") ? CUlAlignment::Right
                                                                  : CUlAlignment::Left);
    const CUlString vertical = tag.GetAttribute("valign");
    box.SetVerticalAlignment(vertical.EqualsNoCase("center")   ? CUlAlignment::Centre
                             : vertical.EqualsNoCase("bottom") ? CUlAlignment::Bottom
                                                               : CUlAlignment::Top);
    ReadInsets(tag.GetAttribute("border"), box);
    // The box gets its first paragraph, in the style in force, before it becomes current, since
    // the text that follows needs a paragraph to go to.
    box.NewParagraph(Style());
    mRenderer.mCurrentBox = &box;
    mRenderer.mRootBox->SetHeightDependent();
}

// Picks a branch by moving past or erasing markup, so the rest is read as usual. With
// "a<else>b</if>c" after the tag, a false condition skips 7 characters and leaves "b</if>c"; a
// true one erases from 1 up to 13 and leaves "ac".
void CUlTextRenderer::CMarkupReader::ChooseBranch(const CTag& tag)
{
    const bool condition = mRenderer.EvaluateCondition(tag);
    const SBranches branches(Rest());
    const size_t end = branches.endTag + kEndIfTag.size();
    // Skipping stops right behind the ELSE, so the chosen branch may hold nested IFs, which are
    // resolved when the reader gets to them.
    if (!condition)
        Skip(branches.elseTag ? *branches.elseTag + kElseTag.size() : end);
    else if (branches.elseTag)
        mMarkup.erase(mPosition + *branches.elseTag, end - *branches.elseTag);
}

// The closing tag is built from the opening one's name, so each of the two accepted spellings must
// be closed by itself.
void CUlTextRenderer::CMarkupReader::ReadScript(const CTag& tag)
{
    const CUlString closingTag = "</" + tag.GetName() + ">";
    const size_t end = Rest().find("</");
    // The first "</" after the tag has to begin the closing tag. If it does not, no script is run
    // and the body is read on as ordinary markup.
    if (end == std::string_view::npos || !BeginsWith(Rest().substr(end), closingTag))
        return;
    // Must come before Skip, because Rest() starts at the read position.
    mRenderer.HandleScript(tag, Rest().substr(0, end));
    Skip(end + closingTag.GetLength());
}

void CUlTextRenderer::CMarkupReader::AddLineBreak(const CTag&)
{
    Paragraph().AddFlowBreak(FlowBreak::EKind::Line);
}

void CUlTextRenderer::CMarkupReader::AddTab(const CTag&)
{
    // Tabs in centred or right-aligned text are dropped.
    if (Style().mAlignment == CUlAlignment::Left)
        Paragraph().AddFlowBreak(FlowBreak::EKind::Tab);
}

template <FlowBreak::EKind kAxis>
void CUlTextRenderer::CMarkupReader::MovePen(const CTag& tag)
{
    // An argument that is no number adds no break. "50%" adds one with the value 50 and
    // kMoveInPercent.
    if (const SMeasure to(tag.GetArgument()); to.valid)
        Paragraph().AddFlowBreak(kAxis, to.value, to.percent ? FlowBreak::kMoveInPercent : 0);
    if (kAxis == FlowBreak::EKind::Y)
        mRenderer.mRootBox->SetHeightDependent();
}

// Unlike MovePen, this adds a break even for an unreadable argument, and the missing kTabHasValue
// then marks it as a stop without a value. "30%" gives the value 30 and the flags 1 | 2 = 3.
void CUlTextRenderer::CMarkupReader::SetTab(const CTag& tag)
{
    const SMeasure stop(tag.GetArgument());
    Paragraph().AddFlowBreak(FlowBreak::EKind::SetTab, stop.value,
                             (stop.valid ? FlowBreak::kTabHasValue : 0) |
                                 (stop.percent ? FlowBreak::kTabInPercent : 0));
}

void CUlTextRenderer::CMarkupReader::ResetTabs(const CTag&)
{
    Paragraph().AddFlowBreak(FlowBreak::EKind::ResetTabs);
}

void CUlTextRenderer::CMarkupReader::SetBorder(const CTag& tag)
{
    ReadInsets(tag.GetArgument(), Box());
}

template <uint32_t CUlTextStyle::*kColor>
void CUlTextRenderer::CMarkupReader::PushColor(const CTag& tag)
{
    // A style is pushed even when the argument is no colour; it then keeps the colour that
    // PushStyle gave it.
    CUlTextStyle& style = PushStyle();
    style.mName = tag.GetName();
    style.mName.MakeLower();
    if (uint32_t color = 0; tag.GetArgument().ParseColor(color))
        style.*kColor = color;
    Paragraph().ApplyStyle(style);
}

// Reads "[over] x0 y0 x1 y1 colour". "over 0 0 100% 20 red" gives the coordinates 0, 0, 100, 20,
// of which only the third is a percentage, and draws over the text. A malformed argument adds no
// command.
template <CUlTextRenderer::SDrawCommand::EKind kKind>
void CUlTextRenderer::CMarkupReader::AddDrawCommand(const CTag& tag)
{
    CUlString rest = tag.GetArgument();
    CUlString token;
    const auto next = [&] { return rest.ExtractToken(kWhiteSpace, token); };
    if (!next())
        return;
    const bool overText = token.EqualsNoCase("over");
    if (overText && !next())
        return;

    std::array<int32_t, 4> coordinates{};
    std::array<bool, 4> percent{};
    for (size_t i = 0; i < coordinates.size(); ++i) {
        const SMeasure coordinate(token);
        // Each pass also fetches the token after its number, so that the loop ends with the start
        // of the colour in `token`. A command without a colour therefore fails here.
        if (!coordinate.valid || !next())
            return;
        coordinates[i] = coordinate.value;
        percent[i] = coordinate.percent;
    }
    // The colour is whatever remains, so its first token is joined to the rest again.
    Box().AddDrawCommand(kKind, (token + rest).GetColorValue(), coordinates, percent, overText);
}

void CUlTextRenderer::CMarkupReader::AddImage(const CTag& tag)
{
    const CUlString source = tag.GetAttribute("src");
    auto& objects = mRenderer.mObjects;
    // Objects are looked up by the full source first, so a repeated image shares one object, and
    // objects that are already registered take precedence over the pack.
    for (const auto& object : objects) {
        if (object->GetName() == source)
            return Embed(object.get(), tag);
    }

    CUlString name = source;
    CUlResourceFile* pack = GetResourcePack();
    // Only sources with the "res:" prefix come from the pack, and the prefix is cut off for the
    // lookup there.
    if (!pack || !name.RemovePrefix("res:", false))
        return;
    if (CUlSimpleFrameBuffer* image = pack->GetImageOrNotFound(name)) {
        // Registered under the source with its prefix, which is what the search above compares, so
        // the next such tag finds it.
        objects.push_back(std::make_unique<CUlTextObjectSimpleFrameBuffer>(source, image, false));
        Embed(objects.back().get(), tag);
    }
}
