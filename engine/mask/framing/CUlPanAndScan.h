// An animated repositioning of the picture: scale, rotation and pan. It has constraints for editing
// by hand, and can mirror each movement for the right eye of a stereo pair.
#pragma once

#include "engine/mask/framing/CUl2DTransform.h"
#include "engine/mask/framing/CUlFloatingWindow.h"
#include "engine/mask/widget/CUlTransformationWidget.h"

class CUlError;

class CUlPanAndScan : public CUlKeyedObject<CUlPanAndScan, 5>
{
public:
    enum ECurve : uint32_t
    {
        kScaleX,
        kScaleY,
        kRotation, // degrees
        kPanX,
        kPanY // upward
    };
    enum class EPanConstraint : uint32_t
    {
        Free,
        Horizontal,
        Vertical,
        Locked
    };
    enum class EScaleConstraint : uint32_t
    {
        Free,
        Uniform,
        XOnly,
        YOnly,
        Locked
    };
    enum class ERotationConstraint : uint32_t
    {
        Free,
        Locked
    };

    struct SOptions
    {
        EPanConstraint panConstraint = EPanConstraint::Free;
        EScaleConstraint scaleConstraint = EScaleConstraint::Free;
        ERotationConstraint rotationConstraint = ERotationConstraint::Free;
        /// The pan is in percent of the frame.
        bool panXPercent = false;
        bool panYPercent = false;
        /// Each eye takes half of the pan, the right one in the other direction.
        bool mirrorRightEyePan = false;
        bool mirrorRightEyePanV = false;
        bool mirrorRightEyeRotation = false;
        bool mirrorRightEyeScale = false;
    };

    /// Marks the pivot of scale and rotation. It stands at the centre for a pan of zero.
    class CWidget : public CUlTransformationWidget
    {
    public:
        explicit CWidget(CUlPanAndScan& owner);
        CWidget(CUlPanAndScan& owner, const CWidget& other);

        bool IsActive() const override { return mOwner.HasKeyAtCurrentTime(); }
        void Translate(CUlVector2& delta, SEditFlags) override;
        void Scale(CUlVector2& factors, SEditFlags) override;
        void Rotate(double& radians, SEditFlags) override;
        bool ResetHandle(EOperation operation, bool resetX, bool resetY, SEditFlags) override;

    private:
        /// In the pan's coordinates.
        CUlVector2 GetPivot() const;
        void SetPan(CUlVector2 pan);
        void ResetPan(bool resetX, bool resetY);
        void ResetScale(bool resetX, bool resetY);

        CUlPanAndScan& mOwner;
    };

    /// Each curve has one key, at that frame.
    explicit CUlPanAndScan(uint32_t frame = 0);
    CUlPanAndScan(const CUlPanAndScan& other);
    /// All but the id and the names.
    void CopyFrom(const CUlPanAndScan& other);

    /// Its two steps in a compositing program.
    CUlString GetName() const { return "*panscan" + CUlString::FromUInt(GetID()); }
    CUlString GetTransformName() const { return "*xform" + CUlString::FromUInt(GetID()); }

    /// Does nothing until the object has been given values. `panFactor` scales a pan in pixels.
    void ApplyToTransform(CUl2DTransform& transform, int32_t frame, CUlPoint size, double panFactor,
                          bool rightEye) const;

    void SetValueAtCurrentTime(ECurve curve, double value);
    /// With `skipDefault`, an object that was never animated keeps its key at time 0.
    void ShiftKeys(double offset, bool skipDefault);
    /// Rewrites the curves as the right eye sees them, and clears the mirror flags.
    void BakeMirrorFlags();

    EPanConstraint GetPanConstraint() const { return mOptions.panConstraint; }
    EScaleConstraint GetScaleConstraint() const { return mOptions.scaleConstraint; }
    ERotationConstraint GetRotationConstraint() const { return mOptions.rotationConstraint; }

    CWidget& GetWidget() { return *mWidget; }
    /// The frame's centre, in image coordinates.
    void SetCentre(CUlVector2 centre) { mCentre = centre; }
    CUlVector2 GetCentre() const { return mCentre; }
    /// A widget that is in place follows the centre and the pan, and then counts as out of place.
    void SetTimeAndCentre(double time, CUlVector2 centre);
    /// Puts a widget that is out of place at the centre.
    void PlaceWidget();

    /// Children only: the caller writes the enclosing element. `full` adds the options.
    void WriteXML(CUlString& out, uint32_t indent, bool full, const CUlCropDefinition* crop) const;
    /// From the enclosing start tag on. A floating window or a crop is read only where there is a
    /// place for it. A bad crop gives both the object and an error; an empty element neither.
    static Kestrine::CUlSharedRef<CUlPanAndScan>
    ReadXML(CUlXMLFile& xml, Kestrine::CUlSharedRef<CUlFloatingWindow>* floatingWindow,
            std::unique_ptr<CUlCropDefinition>* crop, std::unique_ptr<CUlError>& error);

    SOptions mOptions;

private:
    CUlVector2 GetPan(double time) const;
    double GetRadians(double time) const;
    bool HasOnlyNeutralValues() const;

    std::unique_ptr<CWidget> mWidget;
    bool mWidgetInPlace = true;
    bool mUntouched = true;
    CUlVector2 mCentre;
};
