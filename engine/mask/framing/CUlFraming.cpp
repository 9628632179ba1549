/*
 * Works out sizes, scales and layouts for a framed picture, and stores the settings as XML and
 * undo records. The path through a framing is crop, resample, then pixel aspect; the output size
 * is derived separately from the size that the caller passes. The size and transform methods test
 * mEnabled themselves, so callers can use them on a disabled framing. Reading builds a fresh
 * object and gives it out only if all went well.
 */
#include "engine/mask/framing/CUlFraming.h"

#include "engine/foundation/text/CUlLocalization.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/mask/geometry/PlaneMath.h"

#include <fmt/format.h>

namespace {

/// An empty side is not scaled.
CUlVector2 Ratio(CUlPoint to, CUlPoint from)
{
    // The conversion to double prevents integer division: 1920 over 1280 is 1.5, not 1.
    return {from.x ? double(to.x) / from.x : 1, from.y ? double(to.y) / from.y : 1};
}

CUlPoint Resampled(const CUlResampleDefinition& resample, CUlPoint size)
{
    uint32_t width = 0, height = 0;
    resample.Apply(size.x, size.y, width, height);
    // The definition works with unsigned sizes, while points are signed, so larger values stop at
    // the limit instead of turning negative.
    return {SaturateToInt32(width), SaturateToInt32(height)};
}

CUlRect ScaledRect(CUlPoint size, CUlVector2 scale)
{
    return {0, 0, RoundSaturated(size.x * scale.x), RoundSaturated(size.y * scale.y)};
}

/// An empty text leaves the definition unset.
template <class Definition>
bool ParseDefinition(CUlString text, Definition& definition)
{
    uint32_t position = 0;
    CUlString message;
    return text.IsEmpty() || definition.Parse(text, position, message);
}

bool ParsePixelAspect(const CUlString& text, CUlVector2& aspect)
{
    // Parsed into a temporary, so a bad text leaves the aspect as it was.
    std::array<double, 2> factors{};
    if (!text.ToDoublePair(factors))
        return false;
    aspect = {factors[0], factors[1]};
    return true;
}

bool ParseOutputFit(const CUlString& text, CUlFraming::EOutputFit& fit)
{
    uint32_t code = 0;
    // The last enumerator is the upper limit, so the cast below yields a declared value. A new
    // enumerator after Stretch would have to become the limit here.
    if (!text.ToUInt(code, 0, uint32_t(CUlFraming::EOutputFit::Stretch)))
        return false;
    fit = CUlFraming::EOutputFit(code);
    return true;
}

} // namespace

CUlVector2 CUlFraming::ChoosePixelAspect(const CUlVector2* given) const
{
    return given ? *given : mEnabled ? mPixelAspect : CUlVector2{1, 1};
}

CUlRect CUlFraming::GetCropRect(CUlPoint size) const
{
    CUlRect rect;
    mCrop.Apply(size.x, size.y, rect, true);
    return rect;
}

void CUlFraming::ApplyToTransform(CUlPoint size, CUl2DTransform& transform,
                                  const CUlVector2* pixelAspect) const
{
    if (mEnabled) {
        const CUlRect crop = GetCropRect(size);
        // Moves the centre of the crop to where the centre of the picture was. For a width of 100
        // and a crop from 20 to 100, that is (100 - 20 - 100) / 2 = -10. It must precede the
        // scale, which acts about the origin.
        transform.Translate({(double(size.x) - crop.left - crop.right) / 2,
                             (double(size.y) - crop.top - crop.bottom) / 2});
        // A crop 80 wide that is resampled to 160 is scaled by 2. An empty crop side keeps a
        // factor of 1.
        transform.Scale(Ratio(GetResampledSize(size), {crop.Width(), crop.Height()}));
    }
    transform.Scale(ChoosePixelAspect(pixelAspect));
}

CUlPoint CUlFraming::ApplyPixelAspect(CUlPoint size, const CUlVector2* pixelAspect) const
{
    const CUlVector2 aspect = ChoosePixelAspect(pixelAspect);
    // A negative aspect mirrors the picture in the transform, but a size has to stay positive: 720
    // by -1.5 gives 1080.
    return {RoundSaturated(std::abs(size.x * aspect.x)),
            RoundSaturated(std::abs(size.y * aspect.y))};
}

CUlPoint CUlFraming::GetResampledSize(CUlPoint size) const
{
    if (!mEnabled)
        return size;
    // The resample sees the cropped size, so a relative definition refers to what the crop leaves.
    const CUlRect crop = GetCropRect(size);
    return Resampled(mResample, {crop.Width(), crop.Height()});
}

CUlPoint CUlFraming::GetOutputSize(CUlPoint size) const
{
    return mEnabled ? Resampled(mOutputSize, size) : size;
}

CUlVector2 CUlFraming::GetOutputFitScale(CUlPoint sourceSize, CUlPoint outputSize) const
{
    if (!mEnabled || mOutputFit == EOutputFit::None)
        return {1, 1};
    const CUlVector2 ratio = Ratio(outputSize, sourceSize);
    if (mOutputFit == EOutputFit::Stretch)
        return ratio;
    // For a source of 1920 x 1080 and an output of 1280 x 1080 the ratios are about 0.667 and 1.
    // Fit takes 0.667, which leaves bars, and Fill takes 1, which cuts off the sides.
    const auto [smaller, larger] = std::minmax(ratio.x, ratio.y);
    return CUlVector2{1, 1} * (mOutputFit == EOutputFit::Fit ? smaller : larger);
}

CUlFraming::SOutputLayout CUlFraming::GetOutputLayout(CUlPoint contentSize, CUlPoint referenceSize,
                                                      CUlPoint outputSize) const
{
    // A disabled framing stretches here, although GetOutputFitScale gives 1 for it. With None the
    // shape is kept at a scale of 1.
    const bool keepsShape = mEnabled && mOutputFit != EOutputFit::Stretch;
    const CUlVector2 scale = keepsShape ? GetOutputFitScale(referenceSize, outputSize)
                                        : Ratio(outputSize, referenceSize);
    const CUlRect output = CUlRect::FromPoints({}, outputSize);
    // All three rectangles start at the origin. When stretching, the reference is the output
    // itself, so no rounding can make them differ.
    SOutputLayout layout{ScaledRect(contentSize, scale),
                         keepsShape ? ScaledRect(referenceSize, scale) : output, output};

    const CUlRect& reference = layout.reference;
    // Half the excess of the reference goes to either side: at 1000 against 800 the window starts
    // at 100. A smaller reference gives a negative offset, with the window reaching beyond it. The
    // wider type keeps the subtraction from overflowing.
    layout.window.Offset((int64_t{reference.right} - outputSize.x) / 2,
                         (int64_t{reference.bottom} - outputSize.y) / 2);
    layout.content.Align({reference.right / 2, reference.bottom / 2}, CUlAlignment::Centre,
                         CUlAlignment::Centre);
    return layout;
}

bool CUlFraming::IsIdentity() const
{
    return mCrop.IsIdentity() && mResample.IsIdentity() &&
           std::abs(mPixelAspect.x - 1) <= kGeometryTolerance &&
           std::abs(mPixelAspect.y - 1) <= kGeometryTolerance;
}

void CUlFraming::WriteXML(CUlString& out, uint32_t indent) const
{
    CUlXMLWriter xml(out, indent);
    xml.Element("framing", [&] {
        xml.Value("enable", mEnabled);
        xml.Value("crop", mCrop.Format());
        xml.Value("resample", mResample.Format());
        // Six significant digits are written, so 1.0666667 is stored as 1.06667.
        xml.Value("pixelaspect",
                  CUlString(fmt::format("{:g},{:g}", mPixelAspect.x, mPixelAspect.y)));
        // Stored as a number, so reordering the enumerators would change the meaning of saved
        // files.
        xml.Value("outputfit", uint32_t(mOutputFit));
        xml.Value("outputsize", mOutputSize.Format());
    });
}

Kestrine::CUlSharedRef<CUlFraming> CUlFraming::ReadXML(CUlXMLFile& xml,
                                                       std::unique_ptr<CUlError>& error)
{
    auto framing = Kestrine::MakeSharedRef<CUlFraming>();
    const auto read = [&](auto parse, auto& field, const char* failure) {
        // Parser and message are captured by value, since these parameters are gone when the
        // handler runs. The error and the field outlive it and are captured by reference.
        return [&xml, &error, &field, parse, failure] {
            // Lets the free parsers and the member function ToBool go through the same handler.
            const bool parsed = std::invoke(parse, xml.GetValue(), field);
            if (!parsed)
                error = std::make_unique<CUlError>(TranslateKeyString(failure));
            return parsed;
        };
    };
    const bool good = ReadXMLChildren(
        xml, {{"outputfit", read(ParseOutputFit, framing->mOutputFit,
                                 "$$$/Errors/InvalidOutputFitValueInFramingSection="
                                 "Invalid output fit value in <framing> section")},
              {"pixelaspect", read(ParsePixelAspect, framing->mPixelAspect,
                                   "$$$/Errors/InvalidPixelAspectRationInFramingSection="
                                   "Invalid pixel aspect ratio in <framing> section")},
              {"crop", read(ParseDefinition<CUlCropDefinition>, framing->mCrop,
                            "$$$/Errors/InvalidCropDefinitionInFramingSection="
                            "Invalid crop definition in <framing> section")},
              {"resample", read(ParseDefinition<CUlResampleDefinition>, framing->mResample,
                                "$$$/Errors/InvalidResampleDefinitionInFramingSection="
                                "Invalid resample definition in <framing> section")},
              {"outputsize", read(ParseDefinition<CUlResampleDefinition>, framing->mOutputSize,
                                  "$$$/Errors/InvalidOutputSizeDefinitionInFramingSection="
                                  "Invalid output size definition in <framing> section")},
              {"enable", read(&CUlString::ToBool, framing->mEnabled,
                              "$$$/Errors/InvalidEnableValueInFramingSection="
                              "Invalid enable value in <framing> section")}});
    // A setting without an element keeps its default, so a section that lacks "enable" reads as
    // disabled.
    return good ? framing : nullptr;
}

CUlUndoData* CUlFraming::GetUndoData()
{
    // The record is a full copy of the framing, which is why the class is also its own kind of
    // undo data.
    return Kestrine::MakeSharedRef<CUlFraming>(*this).Detach();
}

void CUlFraming::RestoreUndoData(CUlUndoData* record)
{
    // The kind has to be checked before the cast. A null record or one of another kind changes
    // nothing.
    if (record && record->IsKindOf(GetTypeID()))
        CopyFrom(static_cast<const CUlFraming&>(*record));
}
