#include "engine/framebuffer/CUlFrameBuffer.h"

#include "engine/settings/global/CUlGlobalSettings.h"

namespace {

/// 1 unless the text is a number within the plausible range.
double ParseAspectTerm(CUlString text)
{
    double term = 1;
    text.Trim("\n\t \r");
    return text.ToDouble(term, 0.1, 10) ? term : 1;
}

} // namespace

const char* GetBayerPatternName(BayerPattern pattern)
{
    constexpr std::array kNames{"NONE", "GBRG", "BGGR", "RGGB", "GRBG"};
    const auto index = static_cast<uint32_t>(pattern);
    return kNames[index < kNames.size() ? index : 0];
}

CUlRect CUlFrameBuffer::GetExtent() const
{
    return {0, 0, SaturateToInt32(int64_t{GetWidth()}), SaturateToInt32(int64_t{GetHeight()})};
}

CUlRect CUlFrameBuffer::GetDrawableArea(const CUlRect* clip) const
{
    CUlRect area = GetExtent();
    if (clip)
        area.Intersect(*clip);
    return area;
}

void CUlFrameBuffer::CopyAttributes(const CUlFrameBuffer& source, bool copySourceDescription)
{
    if (&source == this)
        return;
    if (copySourceDescription)
        mSourceDescription = source.mSourceDescription;
    mCarriedValues = source.mCarriedValues;
    SetFullSize(source.mFullWidth, source.mFullHeight);
    mPixelAspect = source.mPixelAspect;
    mPixelAspectSet = source.mPixelAspectSet;
    MergeProperties(source);
    mPipeline.Clear();
    mPipeline.PrependCopy(source.mPipeline);
}

void CUlFrameBuffer::MergeProperties(const CUlFrameBuffer& source)
{
    mProperties.Merge(source.mProperties, true);
}

void CUlFrameBuffer::SwapBaseState(CUlFrameBuffer& other)
{
    if (&other == this)
        return;
    SwapID(other);
    std::swap(mTopToBottom, other.mTopToBottom);
    std::swap(mChannelOrder, other.mChannelOrder);
    std::swap(mPipeline, other.mPipeline);
    std::swap(mSourceDescription, other.mSourceDescription);
    std::swap(mCarriedValues, other.mCarriedValues);
    std::swap(mFullWidth, other.mFullWidth);
    std::swap(mFullHeight, other.mFullHeight);
    std::swap(mPixelAspect, other.mPixelAspect);
    std::swap(mPixelAspectSet, other.mPixelAspectSet);

    const CUlPropertyList ours(mProperties);
    mProperties.RemoveAll();
    MergeProperties(other);
    other.mProperties.RemoveAll();
    other.mProperties.Merge(ours, true);
}

void CUlFrameBuffer::SetPixelAspect(CUlVector2 aspect)
{
    mPixelAspect = aspect;
    mPixelAspectSet = true;
}

void CUlFrameBuffer::ResetPixelAspect()
{
    mPixelAspect = {1, 1};
    mPixelAspectSet = false;
}

void CUlFrameBuffer::ReadPixelAspectProperty()
{
    const CUlString text = mProperties.GetString("Internal.AspectRatioCorrection");
    const int32_t colon = text.Find(':');
    if (text.IsEmpty())
        ResetPixelAspect();
    else if (colon < 1)
        SetPixelAspect({1, 1});
    else
        SetPixelAspect({ParseAspectTerm(text.Left(colon)), ParseAspectTerm(text.Mid(colon + 1))});
}

void CUlFrameBuffer::SetFullSize(uint32_t width, uint32_t height)
{
    mFullWidth = width;
    mFullHeight = height;
}

void CUlFrameBuffer::SetYCbCrMatrixFromSettings()
{
    // In single precision, unlike the settings' own matrix: the last bits reach rendered frames.
    const auto [kr, kg, kb] = Kestrine::CUlGlobalSettings::Instance().GetYUVCoefficients();
    const float perGreen = 1 / kg;
    const float red = kr * (1 - kr);
    const float blue = kb * (1 - kb);
    auto& matrix = mSourceDescription.mColorMatrix;
    matrix[0] = {1, 0, 2 * (1 - kr), -(1 - kr)};
    matrix[1] = {(1 - kr - kb) * perGreen, -2 * blue * perGreen, -2 * red * perGreen,
                 (blue + red) * perGreen};
    matrix[2] = {1, 2 * (1 - kb), 0, -(1 - kb)};
    mSourceDescription.mHasColorMatrix = true;
}
