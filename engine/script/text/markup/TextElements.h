// The document of a text renderer: boxes that hold paragraphs and further boxes. Insets, positions
// and sizes are at display scale 1; bounds and layout rectangles are in the target's pixels.
#pragma once

#include "engine/foundation/geometry/CUlCropDefinition.h"
#include "engine/script/text/markup/CUlTextObject.h"
#include "engine/script/text/markup/CUlTextRenderer.h"

#include <optional>
#include <set>

struct CUlTextRenderer::SCaretMove
{
    uint32_t position;
    CUlPoint point;
};

struct CUlTextRenderer::SObjectInstance
{
    uint32_t position; ///< Of the blank that stands for the object in the text.
    CUlTextObject* object;
    uint32_t border;
    CUlAlignment verticalAlignment;
    int32_t elevation;
};

struct CUlTextRenderer::SDrawCommand
{
    enum class EKind : uint32_t
    {
        Line,
        Rectangle,
        FilledRectangle
    };

    bool operator==(const SDrawCommand&) const = default;

    EKind kind;
    uint32_t color;
    std::array<int32_t, 4> coordinates; ///< x0, y0, x1, y1
    std::array<bool, 4> percent;
};

class CUlTextRenderer::CTextElement
{
public:
    using TabStops = std::set<int32_t>;

    explicit CTextElement(CTextBox* parent) : mParent(parent) {}
    virtual ~CTextElement() = default;

    virtual bool IsTextBox() const = 0;
    /// `y` ends below the paragraphs. `scale` is 2 on a high-resolution target, else 1.
    virtual void Layout(const CUlRect& rect, int32_t& y, TabStops* tabStops, bool force,
                        int32_t scale) = 0;
    virtual void Move(int64_t dx, int64_t dy) = 0;
    virtual CUlActiveElement* FindActiveElementAt(CUlPoint point) const = 0;

    /// Null for the root box.
    CTextBox* GetParent() const { return mParent; }
    const CUlRect& GetBounds() const { return mBounds; }

protected:
    CTextBox* mParent;
    CUlRect mBounds = CUlRect::Invalid();
};

class CUlTextRenderer::CParagraph : public CTextElement
{
public:
    // The control characters of the text
    static constexpr char kEndMarker = 1;
    static constexpr char kSettingMarker = 2;
    static constexpr char kBreakMarker = 3;
    static constexpr char kNonBreakingSpace = 4;

    struct SFlowBreak
    {
        enum class EKind : uint32_t
        {
            Line,
            Tab,
            X,
            Y,
            SetTab,
            ResetTabs
        };

        static constexpr uint32_t kMoveInPercent = 1;
        static constexpr uint32_t kTabHasValue = 1;
        static constexpr uint32_t kTabInPercent = 2;

        bool operator==(const SFlowBreak&) const = default;

        uint32_t position; ///< Of its marker in the text.
        EKind kind;
        int32_t value;
        uint32_t flags;
    };

    CParagraph(CTextBox* parent, const CUlTextStyle& style);

    bool IsTextBox() const override { return false; }
    /// Text is not flowed into lines, so a paragraph's bounds stay empty.
    void Layout(const CUlRect&, int32_t&, TabStops*, bool, int32_t) override {}
    void Move(int64_t dx, int64_t dy) override;
    CUlActiveElement* FindActiveElementAt(CUlPoint point) const override;

    /// Settings alone are no content.
    bool IsEmpty() const;
    /// Makes the style current at the end of the text.
    void ApplyStyle(const CUlTextStyle& style);
    void AddFlowBreak(SFlowBreak::EKind kind, int32_t value = 0, uint32_t flags = 0);
    void AddObject(CUlTextObject* object, uint32_t border, CUlAlignment verticalAlignment,
                   int32_t elevation);
    /// Appends the end marker, unless the paragraph is empty.
    void Close();
    /// Takes the end marker off again, so that the text can go on.
    void Reopen();

    CUlString mText;
    std::vector<CUlTextStyle> mStyleRuns; ///< Never empty.
    std::vector<SCaretMove> mCaretMoves;
    std::vector<SFlowBreak> mFlowBreaks;
    CUlActiveElementsContainer mActiveElements;
    std::vector<SObjectInstance> mObjects;
};

class CUlTextRenderer::CTextBox : public CTextElement
{
public:
    using Insets = std::array<int32_t, 4>; ///< left, top, right, bottom

    CTextBox(CTextBox* parent, const CUlCropDefinition& position, uint32_t fill, uint32_t stroke);

    bool IsTextBox() const override { return true; }
    /// Unless forced, a rectangle of the last one's size only moves the box.
    void Layout(const CUlRect& rect, int32_t& y, TabStops* tabStops, bool force,
                int32_t scale) override;
    void Move(int64_t dx, int64_t dy) override;
    CUlActiveElement* FindActiveElementAt(CUlPoint point) const override;
    /// Gives the bounds that the box has in `rect`, without moving it there if the size is the
    /// same.
    void LayoutAt(CUlRect& bounds, const CUlRect& rect, bool force, int32_t scale);

    void Clear();
    /// The new paragraph becomes the current one.
    CParagraph& NewParagraph(const CUlTextStyle& style);
    CTextBox& AddTextBox(const CUlCropDefinition& position, uint32_t fill, uint32_t stroke);
    void AddDrawCommand(SDrawCommand::EKind kind, uint32_t color,
                        const std::array<int32_t, 4>& coordinates,
                        const std::array<bool, 4>& percent, bool overText);
    void SetInsets(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetHorizontalAlignment(CUlAlignment alignment) { mHorizontalAlignment = alignment; }
    void SetVerticalAlignment(CUlAlignment alignment) { mVerticalAlignment = alignment; }
    void SetHeightDependent() { mHeightDependent = true; }
    void AddTabStop(int32_t x) { mTabStops.insert(x); }
    /// The first stop to the right of x.
    std::optional<int32_t> FindNextTabStop(int32_t x) const;

    const std::vector<std::unique_ptr<CTextElement>>& GetChildren() const { return mChildren; }
    /// Null before the first.
    CParagraph* GetCurrentParagraph() const { return mCurrentParagraph; }
    /// How many boxes lie around this one.
    uint32_t GetDepth() const { return mParent ? mParent->GetDepth() + 1 : 0; }
    const Insets& GetInsets() const { return mInsets; }
    CUlAlignment GetHorizontalAlignment() const { return mHorizontalAlignment; }
    CUlAlignment GetVerticalAlignment() const { return mVerticalAlignment; }
    uint32_t GetFillColor() const { return mFill; }
    uint32_t GetStrokeColor() const { return mStroke; }
    const std::vector<SDrawCommand>& GetDrawCommands(bool overText) const
    {
        return overText ? mCommandsOver : mCommandsUnder;
    }
    const CUlRect& GetLastLayoutRect() const { return mLastLayout; }

private:
    /// Of a size that no rectangle to lay out in has.
    static constexpr CUlRect kNeverLaidOut{INT32_MAX, INT32_MAX, INT32_MAX - 1, INT32_MAX - 1};

    bool NeedsLayout(const CUlRect& rect) const;
    /// The box's own rectangle inside its parent's; empty when there is no room.
    CUlRect Place(const CUlRect& rect, int32_t scale) const;
    /// A negative factor shrinks.
    CUlRect GrownByInsets(const CUlRect& rect, int64_t factor) const;
    void LayOutParagraphs(const CUlRect& content, int32_t& y, bool force, int32_t scale);

    std::vector<std::unique_ptr<CTextElement>> mChildren;
    TabStops mTabStops;
    CUlCropDefinition mPosition;
    CUlAlignment mHorizontalAlignment = CUlAlignment::Left;
    CUlAlignment mVerticalAlignment = CUlAlignment::Top;
    CParagraph* mCurrentParagraph = nullptr;
    Insets mInsets{};
    CUlRect mLastLayout = kNeverLaidOut;
    bool mHeightDependent;
    uint32_t mFill;
    uint32_t mStroke;
    std::vector<SDrawCommand> mCommandsOver;
    std::vector<SDrawCommand> mCommandsUnder;
};
