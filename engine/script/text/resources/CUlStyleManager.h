// The style of the engine's user interface: its fonts and palette, the cached bitmaps of colour
// wheels, and the user's settings for interactive controls.
#pragma once

#include "engine/foundation/containers/CUlList.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

#include <list>

class CUlStorage;

class IUlStyleAwareObject
{
public:
    static constexpr uint32_t kColorWheelChanged = 258;
    static constexpr uint32_t kLutsChanged = 260;

    virtual void OnStyleChanged(uint32_t code) = 0;

protected:
    ~IUlStyleAwareObject() = default;
};

/// For the user-interface thread; only the fonts may be asked for by any.
class CUlStyleManager final : public IUlStyleAwareObject
{
public:
    /// Colours as 0xAARRGGBB, except for the two durations at 18 and 19.
    using Palette = std::array<uint32_t, 49>;

    static CUlStyleManager& Instance();
    explicit CUlStyleManager(const CUlStorage& settings);

    /// The object is borrowed, and must be unregistered before it is destroyed.
    void Register(IUlStyleAwareObject* object) { mObjects.AddTail(object); }
    void Unregister(IUlStyleAwareObject* object) { mObjects.RemoveNode(mObjects.Find(object)); }
    /// Tells the registered objects, in their order.
    void OnStyleChanged(uint32_t code) override;
    void NotifyLutsChanged();

    /// The fonts of the resource pack that is open now; null without one.
    CUlFont* GetRegularFont() const;
    CUlFont* GetBoldFont() const;
    CUlFont* GetObliqueFont() const;
    const Palette& GetPalette() const;

    /// Two bitmaps of the rectangle's size, kept for that rectangle and variant. When they were
    /// `created` the caller draws them. False when memory ran out.
    bool GetColorWheelBitmaps(const CUlRect& rect, uint8_t variant, CUlSimpleFrameBuffer*& first,
                              CUlSimpleFrameBuffer*& second, bool& created);
    bool IsRedPointsUp() const { return mRedPointsUp; }
    /// A change destroys the colour wheels' bitmaps.
    void SetRedPointsUp(bool up);

    // Printer lights. Channels are 0 red, 1 green and, from 2 on, blue.
    double GetPointsPerFStop(uint32_t channel, bool inCodeValues) const;
    double GetPointsNeutral(uint32_t channel) const { return Light(channel).pointsNeutral; }
    double GetCodeValuesPerFStop(uint32_t channel) const
    {
        return Light(channel).codeValuesPerFStop;
    }
    double GetMaxCodeValue() const { return mMaxCodeValue; }

    double GetTrackballSpeedRatio(bool shift) const
    {
        return shift ? mSpeedRatioShift : mSpeedRatio;
    }

private:
    struct SCWBitmaps
    {
        CUlRect rect;
        uint8_t variant = 0;
        CUlSimpleFrameBuffer first;
        CUlSimpleFrameBuffer second;
    };

    struct SPrinterLight
    {
        double pointsPerFStop;
        double pointsNeutral;
        double codeValuesPerFStop;
    };

    const SPrinterLight& Light(uint32_t channel) const { return mLights[std::min(channel, 2u)]; }

    CUlList<IUlStyleAwareObject> mObjects;
    std::list<SCWBitmaps> mColorWheels;
    bool mRedPointsUp;
    double mSpeedRatio;
    double mSpeedRatioShift;
    double mMaxCodeValue;
    std::array<SPrinterLight, 3> mLights;
};
