/*
 * Holds the state that outlives a single parse: the box tree, the named styles, the stack of open
 * styles and the background. Parse hands the text to a temporary CMarkupReader, which adds to that
 * state, and marks the layout as stale. Render then lays out the root box if needed, draws the
 * background and reports the bounds. The order of the named styles carries meaning: the first is
 * the fallback for unknown tags and the last is the default.
 */
#include "engine/script/text/markup/CUlTextRenderer.h"

#include "engine/foundation/text/CUlLocalization.h"
#include "engine/script/text/markup/CMarkupReader.h"
#include "engine/script/text/resources/CUlResourceFile.h"
#include "engine/script/text/resources/CUlStyleManager.h"

namespace {

constexpr int32_t kQuoteIndent = 20;
constexpr uint32_t kLinkColor = 0xFFFF0000;

/// The start of the tile that holds `position`, on a grid that has a line at `origin`.
int64_t SnapToGrid(int64_t position, int64_t origin, int64_t step)
{
    // The remainder of a negative number is negative or zero, so the step is added and the
    // remainder taken again. For position 5, origin 20 and step 8 it goes from -7 to 1, giving 4,
    // which is 20 - 16. The step must be positive.
    return position - ((position - origin) % step + step) % step;
}

} // namespace

CUlTextRenderer::CUlTextRenderer(std::unique_ptr<CUlTextStyle> defaultStyle)
    : mRootBox(std::make_unique<CTextBox>(nullptr, CUlCropDefinition{}, 0, 0)),
      mCurrentBox(mRootBox.get())
{
    constexpr uint32_t kFlags =
        CUlTextStyle::kParagraph | CUlTextStyle::kFont | CUlTextStyle::kSize;
    CUlTextStyle style =
        defaultStyle ? *defaultStyle
                     : CUlTextStyle("p", kFlags, CUlStyleManager::Instance().GetRegularFont());
    style.Complete();
    AddBuiltInStyles();
    // Added after the built-in styles, because RemoveStyle protects whichever style is last.
    mStyles.push_back(style);
    mStyleStack.push_back(style);
}

// Defined here because the header only declares the box and object types that its unique_ptr
// members delete.
CUlTextRenderer::~CUlTextRenderer() = default;

void CUlTextRenderer::AddBuiltInStyles()
{
    using Style = CUlTextStyle;
    // The order matters: a tag that names no style takes the look of the first.
    for (const auto& [name, size] :
         {std::pair{"h4", 14.0f}, {"h3", 16.0f}, {"h2", 20.0f}, {"h1", 28.0f}})
        mStyles.emplace_back(name, Style::kParagraph | Style::kSize, nullptr, size);
    mStyles.emplace_back("a", Style::kUnderline | Style::kColor).mColor = kLinkColor;
    mStyles.emplace_back("u", Style::kUnderline);
    // Without a resource pack these two tags name no style and take the fallback look.
    if (GetResourcePack()) {
        mStyles.emplace_back("i", Style::kFont, CUlStyleManager::Instance().GetObliqueFont());
        mStyles.emplace_back("b", Style::kFont, CUlStyleManager::Instance().GetBoldFont());
    }
    mStyles.emplace_back("blockquote", Style::kIndent).mIndent = kQuoteIndent;
    mStyles.emplace_back("right", Style::kAlignment).mAlignment = CUlAlignment::Right;
    mStyles.emplace_back("center", Style::kAlignment).mAlignment = CUlAlignment::Centre;
    mStyles.emplace_back("left", Style::kAlignment).mAlignment = CUlAlignment::Left;
}

void CUlTextRenderer::RemoveStyle(const CUlString& name)
{
    const auto defaultStyle = mStyles.end() - 1;
    // The search stops short of the default and gives its position when nothing matches. Styles
    // already on the stack are copies, so open tags keep their look.
    const auto style = std::find_if(mStyles.begin(), defaultStyle, [&](const CUlTextStyle& named) {
        return named.mName.EqualsNoCase(name);
    });
    if (style != defaultStyle)
        mStyles.erase(style);
}

void CUlTextRenderer::Parse(const CUlString& markup)
{
    CUlString translated = markup;
    TranslateQuotedKeys(translated);
    // Set before reading, so text added ahead of a nameless tag is laid out too.
    mLayoutNeeded = true;
    if (CMarkupReader(*this, translated).Read())
        OnContentChanged();
}

void CUlTextRenderer::Clear()
{
    mRootBox->Clear();
    // The box that was current may just have been destroyed with the root's children.
    mCurrentBox = mRootBox.get();
    mStyleStack.erase(mStyleStack.begin() + 1, mStyleStack.end());
    // Cleared after the paragraphs, which hold plain pointers to embedded objects.
    mObjects.clear();
    OnContentChanged();
}

void CUlTextRenderer::SetBackground(const CUlSimpleFrameBuffer* image, EBackgroundMode mode,
                                    CUlPoint offset)
{
    mBackground = image;
    mBackgroundMode = mode;
    mBackgroundOffset = offset;
}

void CUlTextRenderer::Render(CUlSimpleFrameBuffer& target, const CUlRect& rect, const CUlRect* clip,
                             CUlRect* bounds, bool forceLayout, bool centre)
{
    const CUlRect visible = target.GetDrawableArea(clip ? clip : &rect);
    // Returns before the flag below is cleared, so a pending layout waits for a call that can show
    // something.
    if (rect.IsEmpty() || visible.IsEmpty() || mRootBox->GetChildren().empty())
        return;
    int32_t y = rect.top;
    // The exchange comes first so that it runs even when forceLayout is true; the other way round,
    // the flag would stay set and cause a second layout.
    const bool force = std::exchange(mLayoutNeeded, false) || forceLayout;
    mRootBox->Layout(rect, y, nullptr, force, target.IsHighResolution() ? 2 : 1);
    if (mBackground && !DrawBackground(target, rect, visible))
        return;

    const CUlRect& content = mRootBox->GetBounds();
    // Move also shifts the stored layout rectangle, so the next Layout at the same place undoes
    // the centring before it is applied afresh. Content of width 100 in a rectangle of width 400
    // moves by 150, and by -150 at the start of the next call.
    if (centre && content.left == rect.left && content.Width() < rect.Width())
        mRootBox->Move((int64_t{rect.Width()} - content.Width()) / 2, 0);
    if (bounds)
        bounds->Union(content);
}

bool CUlTextRenderer::DrawBackground(CUlSimpleFrameBuffer& target, const CUlRect& rect,
                                     CUlRect clip) const
{
    // Blit doubles an ordinary image on a high-resolution target.
    const int64_t scale = target.IsHighResolution() && !mBackground->IsHighResolution() ? 2 : 1;
    const int64_t width = scale * mBackground->GetWidth();
    const int64_t height = scale * mBackground->GetHeight();
    // The clip is captured by reference, so tiles are also cut to the narrower clip that Intersect
    // leaves.
    const auto drawAt = [&](int64_t x, int64_t y) {
        target.Blit(*mBackground, mBackground->GetExtent(),
                    {SaturateToInt32(x), SaturateToInt32(y)}, &clip, true);
    };

    const auto [dx, dy] = CUlPair<int64_t>{mBackgroundOffset.x, mBackgroundOffset.y};
    if (mBackgroundMode == EBackgroundMode::AtOrigin) {
        drawAt(rect.left + dx, rect.top + dy);
    } else if (mBackgroundMode != EBackgroundMode::Tiled) {
        drawAt((int64_t{rect.left} + rect.right) / 2 - width / 2 + dx,
               (int64_t{rect.top} + rect.bottom) / 2 - height / 2 + dy);
    } else if (!clip.Intersect(rect)) {
        return false;
    } else if (width > 0 && height > 0) {
        // Starts at the tile that covers the corner of the clip, not at the corner of the
        // rectangle: with tiles of 100 from 0 and a clip from 250, the first is drawn at 200. The
        // size check above keeps the step from being zero, which would divide by zero in
        // SnapToGrid.
        for (int64_t y = SnapToGrid(clip.top, rect.top + dy, height); y < clip.bottom; y += height)
            for (int64_t x = SnapToGrid(clip.left, rect.left + dx, width); x < clip.right;
                 x += width)
                drawAt(x, y);
    }
    return true;
}
