/*
 * Writes the object as child elements and reads them back. The curves go into one text with a
 * common list of times, so missing keys are first filled in on a copy. One list of names and
 * fields serves both directions for the options. Reading collects the first fatal failure as a
 * message key and turns it into an error at the end, while a bad crop is reported without giving
 * up the object.
 */
#include "engine/mask/framing/CUlPanAndScan.h"

#include "engine/foundation/text/CUlLocalization.h"
#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"

using Kestrine::CUlSharedRef;

namespace {

using Curves = Kestrine::CUlKeyedCurves<5>;

/// Calls visit(element name, field), in the order of the file.
template <class Options, class Visit>
void ForEachOption(Options& options, Visit visit)
{
    // A new option needs only a line here to be both written and read. Reading goes by name, so
    // the order matters only for writing.
    visit("panconstraint", options.panConstraint);
    visit("scaleconstraint", options.scaleConstraint);
    visit("rotationconstraint", options.rotationConstraint);
    visit("panxpercent", options.panXPercent);
    visit("panypercent", options.panYPercent);
    visit("mirrorrighteyepan", options.mirrorRightEyePan);
    visit("mirrorrighteyepanv", options.mirrorRightEyePanV);
    visit("mirrorrighteyerotation", options.mirrorRightEyeRotation);
    visit("mirrorrighteyescale", options.mirrorRightEyeScale);
}

void ReadOption(const CUlString& text, bool& flag)
{
    text.ToBool(flag);
}

template <class Constraint>
void ReadOption(const CUlString& text, Constraint& constraint)
{
    // Locked has to stay the last enumerator, because it is the upper bound: 3 for the pan, 4 for
    // the scale, 1 for the rotation. Text that is refused leaves the constraint as it was.
    if (uint32_t code = 0; text.ToUInt(code, 0, uint32_t(Constraint::Locked)))
        constraint = Constraint(code);
}

// In the order of ECurve. The pointers are borrowed, so the curves must outlive their use.
std::array<CUlAnimation*, 5> Pointers(Curves& curves)
{
    return {&curves[0], &curves[1], &curves[2], &curves[3], &curves[4]};
}

/// The text has one list of times, so each curve needs a key wherever any of them has one.
Curves WithCommonKeyTimes(const Curves& curves)
{
    Curves filled = curves;
    for (size_t index = 0; index < curves.size(); ++index) {
        const CUlAnimation& curve = curves[index];
        for (const CUlAnimation& other : curves) {
            for (const CUlAnimation::SKey& key : other.GetKeys()) {
                // Also skips times already added on behalf of another curve, so no time is filled
                // twice.
                if (Kestrine::KeyAt(filled[index], key.mTime))
                    continue;
                // A key's flag describes the stretch that leads up to it, so a new key takes the
                // flag of the next original one. If a curve holds from 0 to 10, a key added at 5
                // must hold too, or the stretch would be split into two kinds. Values come from
                // the original curve, so added keys cannot influence each other.
                const uint32_t next = curve.FindKey(key.mTime, CUlAnimation::EFindMode::AtOrAfter);
                filled[index].SetAnimationKey(curve.EvaluateAnimation(key.mTime), key.mTime,
                                              next == CUlAnimation::kNoKey ||
                                                  curve.GetKey(next).mInterpolate);
            }
        }
    }
    return filled;
}

void ReadCrop(const CUlString& text, std::unique_ptr<CUlCropDefinition>& crop,
              std::unique_ptr<CUlError>& error)
{
    uint32_t position = 0;
    CUlString message;
    if (auto parsed = CUlCropDefinition::CreateFromText(text, position, message)) {
        crop = std::move(parsed);
        return;
    }
    // The crop passed in stays as it was.
    error = std::make_unique<CUlError>(
        TranslateKeyString("$$$/Errors/InvalidCropDefinitionInPanAndScan="
                           "Invalid crop definition in pan & scan") +
        ": " + message);
}

/// Gives the key of the error, or null.
const char* ReadFloatingWindow(CUlXMLFile& xml, CUlSharedRef<CUlFloatingWindow>& window)
{
    // The caller has to pass an empty reference, since one that is already filled counts as a
    // duplicate.
    if (window)
        return "$$$/Errors/DuplicateFloatingwindowTag=Duplicate <floatingwindow> tag";
    window = CUlFloatingWindow::ReadXML(xml, true);
    return window
               ? nullptr
               : "$$$/Errors/InvalidFloatingwindowDefinition=Invalid <floatingwindow> definition";
}

} // namespace

void CUlPanAndScan::WriteXML(CUlString& out, uint32_t indent, bool full,
                             const CUlCropDefinition* crop) const
{
    CUlXMLWriter xml(out, indent);
    Curves curves = WithCommonKeyTimes(mCurves);
    xml.Value("transformation", CUlAnimation::CurvesToString(Pointers(curves)));
    if (crop)
        xml.Value("crop", crop->Format());
    // Flags and constraints are both written as numbers, such as 1 for true and 3 for a locked
    // pan.
    if (full)
        ForEachOption(mOptions,
                      [&](const char* name, auto value) { xml.Value(name, uint32_t(value)); });
}

CUlSharedRef<CUlPanAndScan> CUlPanAndScan::ReadXML(CUlXMLFile& xml,
                                                   CUlSharedRef<CUlFloatingWindow>* floatingWindow,
                                                   std::unique_ptr<CUlCropDefinition>* crop,
                                                   std::unique_ptr<CUlError>& error)
{
    CUlSharedRef<CUlPanAndScan> result;
    bool complete = false;
    const char* failure = nullptr;
    ForEachXMLChild(xml, [&] {
        // Created at the first child, which is why an empty element gives no object.
        if (!result)
            result = Kestrine::MakeSharedRef<CUlPanAndScan>();
        ForEachOption(result->mOptions, [&](const char* name, auto& option) {
            if (xml.IsTag(name))
                ReadOption(xml.GetValue(), option);
        });
        if (xml.IsTag("transformation"))
            complete = CUlAnimation::CurvesFromString(xml.GetValue(), Pointers(result->mCurves));
        else if (xml.IsTag("crop") && crop && !xml.GetValue().IsEmpty())
            ReadCrop(xml.GetValue(), *crop, error);
        else if (xml.IsTag("floatingwindow") && floatingWindow)
            failure = ReadFloatingWindow(xml, *floatingWindow);
        return !failure;
    });
    if (!result)
        return nullptr;
    // Covers both an absent transformation and one that could not be read. An earlier failure
    // keeps its own message.
    if (!failure && !complete)
        failure = "$$$/Errors/IncompletePanAndScanDefinition=Incomplete pan & scan definition";
    // Replaces a crop error, if there was one. A crop or floating window that was already read
    // stays with the caller.
    if (failure) {
        error = std::make_unique<CUlError>(TranslateKeyString(failure));
        return nullptr;
    }
    // An object read with neutral values thus leaves the transform alone, like a new one.
    result->mUntouched = result->HasOnlyNeutralValues();
    return result;
}
