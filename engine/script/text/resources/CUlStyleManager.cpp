/*
 * Supplies the colours, fonts, control settings and colour wheel bitmaps that the interface
 * shares, and tells registered objects when some of them change. The one instance is created on
 * first use and copies its settings from the user's storage. Fonts are not kept but fetched from
 * the open resource pack on each call. Colour wheel bitmaps are cached until the wheel's
 * orientation changes.
 */
#include "engine/script/text/resources/CUlStyleManager.h"

#include "engine/script/text/resources/CUlResourceFile.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace {

constexpr CUlStyleManager::Palette kPalette = {
    0xFF262626, 0xFF262626, 0xFFFFFFFF, 0xFF1A1A1A, 0xFF191919, 0xFF373737, 0xFF646464,
    0xFF646464, 0xFFFFFFFF, 0xFF808080, 0xFFC8C8C8, 0xFF1E1E1E, 0xFF323232, 0xFFFFFFFF,
    0xFF000000, 0xFF808080, 0xDCCCCCCC, 0xFF000000, 2000,       5000,       0xFF009AD2,
    0xCFE090A6, 0xCFCC9A72, 0xCF98D629, 0xCFE384E3, 0xCFDEBF2F, 0xCF58B851, 0xCFA46FF7,
    0xCF3BA6ED, 0xFFAEAEAE, 0xC88299AD, 0xFF576672, 0xFF1F1F1F, 0xFF141414, 0xFFA5A5A5,
    0xFFCCCCCC, 0xFF4D4D4D, 0xFFFFBB33, 0xFFB37700, 0xFF805500, 0xFFCCCCCC, 0xFF000000,
    0xFF424242, 0xFF262626, 0xFF2E2E2E, 0xFF262626, 0xFF1A1A1A, 0xFF000000, 0xA0B37700};

// Looked up anew each time, because a font dies with its pack and the pack can be replaced. Null
// while none is open.
CUlFont* FindFont(const char* name)
{
    CUlResourceFile* pack = GetResourcePack();
    return pack ? pack->GetFont(name) : nullptr;
}

} // namespace

CUlStyleManager& CUlStyleManager::Instance()
{
    static CUlStyleManager instance(Kestrine::CUlGlobalSettings::Instance().GetUserSettings());
    return instance;
}

CUlStyleManager::CUlStyleManager(const CUlStorage& settings)
    : mRedPointsUp(settings.GetBool("Application.ColorWheel.RedPointsUp", true)),
      mSpeedRatio(settings.GetDouble("UserInteraction.VTrackball.SpeedRatio", 0.01)),
      mSpeedRatioShift(settings.GetDouble("UserInteraction.VTrackball.SpeedRatioShift", 0.1)),
      mMaxCodeValue(settings.GetDouble("ColorTransforms.PrinterLights.MaxCodeValue", 1023.0))
{
    // Fills the lights in the order red, green, blue, so mLights needs room for at least three.
    auto light = mLights.begin();
    for (const CUlString channel : {"Red", "Green", "Blue"}) {
        *light++ = {
            settings.GetDouble("ColorTransforms.PrinterLights.PointsPerFStop." + channel, 8.0),
            settings.GetDouble("ColorTransforms.PrinterLights.PointsNeutral." + channel, 25.0),
            settings.GetDouble("ColorTransforms.PrinterLights.CodeValuesPerFStop." + channel,
                               90.0)};
    }
}

void CUlStyleManager::OnStyleChanged(uint32_t code)
{
    // Over a copy, because a listener may unregister itself or others.
    for (IUlStyleAwareObject* object : CUlList(mObjects)) {
        // An object that an earlier listener has unregistered may no longer exist, so it is
        // skipped. One registered during the loop is not in the copy and first hears of the next
        // change.
        if (mObjects.Find(object))
            object->OnStyleChanged(code);
    }
}

void CUlStyleManager::NotifyLutsChanged()
{
    // Cleared before the listeners run, so that they do not find the old index when they react.
    Kestrine::CUlGlobalSettings::Instance().ClearLutIndex();
    OnStyleChanged(kLutsChanged);
}

CUlFont* CUlStyleManager::GetRegularFont() const
{
    return FindFont(CUlResourceFile::kDefaultFont);
}

CUlFont* CUlStyleManager::GetBoldFont() const
{
    return FindFont("DejaVuSans-Bold");
}

CUlFont* CUlStyleManager::GetObliqueFont() const
{
    return FindFont("DejaVuSans-Oblique");
}

const CUlStyleManager::Palette& CUlStyleManager::GetPalette() const
{
    return kPalette;
}

// Finds or allocates the pair of bitmaps for a size and variant. `created` tells the caller that
// they are new and still have to be painted. The cache owns them, so the pointers must not be used
// after SetRedPointsUp clears it.
bool CUlStyleManager::GetColorWheelBitmaps(const CUlRect& rect, uint8_t variant,
                                           CUlSimpleFrameBuffer*& first,
                                           CUlSimpleFrameBuffer*& second, bool& created)
{
    auto entry = std::ranges::find_if(mColorWheels, [&](const SCWBitmaps& bitmaps) {
        return bitmaps.rect == rect && bitmaps.variant == variant;
    });
    created = entry == mColorWheels.end();
    if (created) {
        entry = mColorWheels.emplace(entry);
        entry->rect = rect;
        entry->variant = variant;
        const auto allocate = [&](CUlSimpleFrameBuffer& bitmap) {
            return bitmap.Allocate(rect.Width(), rect.Height(), 4, false);
        };
        if (rect.Width() < 0 || rect.Height() < 0 || !allocate(entry->first) ||
            !allocate(entry->second)) {
            // Without this, the next call would find the half-made entry and return it as ready.
            // The output pointers stay untouched on failure.
            mColorWheels.erase(entry);
            created = false;
            return false;
        }
    }
    first = &entry->first;
    second = &entry->second;
    return true;
}

void CUlStyleManager::SetRedPointsUp(bool up)
{
    // Stores the new value and compares the old one in a single step; setting the same value again
    // keeps the bitmaps.
    if (std::exchange(mRedPointsUp, up) == up)
        return;
    // The orientation is not part of the cache key, so the bitmaps must go before listeners ask
    // for them again.
    mColorWheels.clear();
    OnStyleChanged(kColorWheelChanged);
}

// With the default settings this is 8 points, or 8 * 1023 / 90, about 90.9, in code values.
double CUlStyleManager::GetPointsPerFStop(uint32_t channel, bool inCodeValues) const
{
    const SPrinterLight& light = Light(channel);
    return inCodeValues ? light.pointsPerFStop * mMaxCodeValue / light.codeValuesPerFStop
                        : light.pointsPerFStop;
}
