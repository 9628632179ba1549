// The on-screen handles that move, scale, shear, rotate and feather an object. The widget changes
// nothing itself: a derived class carries each edit out. It remembers enough to take its own edits
// back. Positions are image coordinates; a viewer shows them at image * viewScale + viewOffset.
// It belongs to the user-interface thread.
#pragma once

#include "engine/foundation/geometry/Vectors.h"

#include <span>

/// Handed through from the caller to the edited object.
struct SEditFlags
{
    bool selectedOnly = false;
    /// Also edit what has no key at the current time, and tell the listener.
    bool offKey = false;
};

using STriangle2D = std::array<CUlVector2, 3>;

bool PointInTriangle(CUlVector2 point, const STriangle2D& triangle);

class CUlTransformationWidget
{
public:
    enum class EHandle
    {
        None,
        Move,
        ScaleX,
        ScaleY,
        ScaleUniform,
        Rotate,
        Feather,
        ShearX,
        ShearY
    };
    enum class EOperation
    {
        Move,
        Scale,
        Shear,
        Rotate,
        Feather,
        ResetPosition,
        ResetScale,
        ResetShear,
        ResetRotation,
        ResetFeather
    };

    /// `rotateAlone` lets the widget be turned without its object.
    CUlTransformationWidget(bool rotateAlone, bool shearHandles, bool featherHandles);
    /// The copy is not being dragged.
    CUlTransformationWidget(const CUlTransformationWidget& other) : mState(other.mState) {}
    CUlTransformationWidget& operator=(const CUlTransformationWidget&) = delete;
    virtual ~CUlTransformationWidget() = default;

    /// For the owner, when its object has moved by other means. A position reset returns here.
    void SetPosition(CUlVector2 position, double angle);
    void MoveBy(CUlVector2 delta) { mState.position = mState.position + delta; }
    CUlVector2 GetPosition() const { return mState.position; }
    double GetAngle() const { return mState.angle; }
    double GetCosine() const;
    double GetSine() const;

    void BeginDrag(CUlVector2 point, CUlVector2 viewScale);
    bool IsOverHandle(CUlVector2 point, CUlVector2 viewScale) const;
    /// With `widgetOnly` the object stays, and only its pivot or its axes change.
    void Drag(CUlVector2 point, bool widgetOnly, SEditFlags flags);
    /// For typed values and reset commands. A reset concerns the axes whose delta is not 0.
    void ApplyOperation(EOperation operation, CUlVector2 delta, bool widgetOnly, SEditFlags flags);

    /// Into the current OpenGL context.
    void Draw(CUlVector2 viewScale, CUlVector2 viewOffset, bool alternateColour) const;
    /// `local` is in widget units, y upward.
    EHandle FindHandle(CUlVector2 local) const;
    static bool HitShape(CUlVector2 local, std::span<const STriangle2D> shape, bool mirror);

    // Shared by all widgets. The first widget takes them from the user's settings.

    /// Screen pixels to a widget unit.
    static void SetWidgetScale(double scale) { sPreferences.scale = scale; }
    static double GetWidgetScale() { return sPreferences.scale; }
    static void SetOpacity(float opacity) { sPreferences.opacity = opacity; }
    static float GetOpacity() { return sPreferences.opacity; }
    /// The distance, in image units, that damps a drag: the larger, the finer.
    static void SetSensitivity(double distance) { sPreferences.damping = distance; }
    static double GetSensitivity() { return sPreferences.damping; }
    static void SetVisible(bool visible) { sPreferences.visible = visible; }
    static bool IsVisible() { return sPreferences.visible; }

    // What a derived class does to its object. It may change the delta or angle that it is given,
    // and the widget then follows the changed value.

    virtual bool IsActive() const { return true; }
    virtual void Translate(CUlVector2& /*delta*/, SEditFlags) {}
    virtual void Scale(CUlVector2& /*factors*/, SEditFlags) {}
    virtual void Shear(CUlVector2& /*amounts*/, SEditFlags) {}
    virtual void Rotate(double& /*radians*/, SEditFlags) {}
    virtual void Feather(double /*amount*/, SEditFlags) {}
    /// True when the derived class has done the reset itself.
    virtual bool ResetHandle(EOperation, bool /*resetX*/, bool /*resetY*/, SEditFlags)
    {
        return false;
    }

protected:
    void ResetAngle() { mState.angle = 0; }

private:
    struct SPreferences
    {
        double scale = 25;
        float opacity = 1.5f;
        double damping = 100;
        bool visible = true;
    };

    struct SState
    {
        bool rotateAlone;
        bool shearHandles;
        bool featherHandles;
        CUlVector2 position;
        double angle = 0;
        CUlVector2 home;
        /// What would undo the edits made through the widget.
        CUlVector2 scaleReset{1, 1};
        CUlVector2 shearReset;
        double featherSum = 0;
    };

    static void ReadPreferences();
    CUlVector2 ToLocal(CUlVector2 point, CUlVector2 viewScale) const;
    void DragFrom(CUlVector2 from, CUlVector2 to, bool widgetOnly, SEditFlags flags);
    void Reset(EOperation operation, bool x, bool y, bool widgetOnly, SEditFlags flags);

    void ApplyMove(CUlVector2 delta, bool widgetOnly, SEditFlags flags);
    void ApplyScale(CUlVector2 factors, SEditFlags flags);
    void RecordScale(CUlVector2 factors, bool uniform);
    void ApplyShear(double amount, bool alongY, SEditFlags flags);
    void ApplyRotation(double angle, bool widgetOnly, SEditFlags flags);
    void ApplyFeather(double distance, SEditFlags flags);
    void ForgetScaleAndShear();

    static SPreferences sPreferences;

    SState mState;
    EHandle mActiveHandle = EHandle::None;
    CUlVector2 mLastPoint;
};
