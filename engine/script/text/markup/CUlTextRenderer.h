// Reads a small HTML-like markup language (docs/formats.md) into a tree of text boxes and
// paragraphs, lays the boxes out and draws their background. The paragraphs' text is recorded but
// not drawn. A derived class adds tags of its own through the hooks.
#pragma once

#include "engine/script/text/markup/CUlTextStyle.h"

#include <memory>

class CUlSimpleFrameBuffer;
class CUlTextObject;

/// One thread at a time.
class CUlTextRenderer
{
public:
    class CTag;
    // Defined in TextElements.h
    class CTextElement;
    class CParagraph;
    class CTextBox;
    struct SCaretMove;
    struct SObjectInstance;
    struct SDrawCommand;

    enum class EBackgroundMode : uint32_t
    {
        Tiled,
        AtOrigin,
        Centred
    };

    /// Text boxes that would lie deeper are not opened.
    static constexpr uint32_t kMaxBoxDepth = 256;

    /// Without a style, the default is "p" in the regular font at 10 pixels.
    explicit CUlTextRenderer(std::unique_ptr<CUlTextStyle> defaultStyle = nullptr);
    virtual ~CUlTextRenderer();

    /// Appends to the document; tags that are still open stay in force for the next call. No markup
    /// is an error, but a tag without a name ends it.
    void Parse(const CUlString& markup);
    /// Keeps the named styles and the background.
    void Clear();
    /// The default style cannot be removed.
    void RemoveStyle(const CUlString& name);
    CTextBox& GetRootBox() const { return *mRootBox; }

    /// The image is borrowed; null for none.
    void SetBackground(const CUlSimpleFrameBuffer* image, EBackgroundMode mode, CUlPoint offset);
    /// `clip` and `bounds` may be null; `bounds` grows by the document's.
    void Render(CUlSimpleFrameBuffer& target, const CUlRect& rect, const CUlRect* clip,
                CUlRect* bounds, bool forceLayout, bool centre);

protected:
    /// Is offered every tag that the renderer does not know, opening and closing; one that it does
    /// not take is a style tag. An object stored here is embedded, and stays the derived class's.
    virtual bool HandleTag(const CTag& /*tag*/, CUlTextObject** /*object*/) { return false; }
    virtual bool HandleScript(const CTag& /*tag*/, const CUlString& /*script*/) { return false; }
    /// Decides an IF tag.
    virtual bool EvaluateCondition(const CTag& /*tag*/) { return false; }
    virtual void OnContentChanged() {}

private:
    class CMarkupReader;

    void AddBuiltInStyles();
    /// False when nothing of `rect` is visible.
    bool DrawBackground(CUlSimpleFrameBuffer& target, const CUlRect& rect, CUlRect clip) const;

    std::vector<CUlTextStyle> mStyles;     ///< The named styles; the last is the default.
    std::vector<CUlTextStyle> mStyleStack; ///< The first is the default, and is never popped.
    std::vector<std::unique_ptr<CUlTextObject>> mObjects;
    std::unique_ptr<CTextBox> mRootBox;
    CTextBox* mCurrentBox;
    bool mLayoutNeeded = false;

    const CUlSimpleFrameBuffer* mBackground = nullptr;
    EBackgroundMode mBackgroundMode = EBackgroundMode::Tiled;
    CUlPoint mBackgroundOffset;
};

class CUlTextRenderer::CTag
{
public:
    struct SAttribute
    {
        CUlString name;
        CUlString value;
    };

    /// From the trimmed text between the angle brackets.
    explicit CTag(CUlString text);

    /// In upper case; empty for a tag that is not valid.
    const CUlString& GetName() const { return mName; }
    bool IsClosing() const { return mClosing; }
    /// All that follows the name of an opening tag, trimmed.
    const CUlString& GetArgument() const { return mArgument; }
    /// The first attribute of that name, in any case.
    CUlString GetAttribute(std::string_view name, const CUlString& defaultValue = {}) const;

private:
    CUlString mName;
    bool mClosing;
    CUlString mArgument;
    std::vector<SAttribute> mAttributes;
};
