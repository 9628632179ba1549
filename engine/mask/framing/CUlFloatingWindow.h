// The stereo floating window: for each eye a left and a right edge, which may slant, beyond which
// the picture is masked. Each corner is an animated inset, in percent of the frame's width.
#pragma once

#include "engine/foundation/geometry/Vectors.h"
#include "engine/mask/framing/CUlKeyedObject.h"

class CUlXMLFile;

class CUlFloatingWindow : public CUlKeyedObject<CUlFloatingWindow, 8>
{
public:
    /// The left eye's corners. The right eye's follow them in the same order.
    enum ECorner : uint32_t
    {
        kTopLeft,
        kBottomLeft,
        kTopRight,
        kBottomRight,
        kCornersPerEye
    };

    struct SEdges
    {
        /// The x of each corner, in pixels.
        std::array<double, kCornersPerEye> edges;
        /// For the left and the right edge: a horizontal distance over the distance across it.
        std::array<double, 2> antiAlias;
    };

    CUlFloatingWindow();
    /// All but the id and the name.
    void CopyFrom(const CUlFloatingWindow& other) { CUlKeyedObject::operator=(other); }
    /// Its step in a compositing program.
    CUlString GetName() const { return "*fwindow" + CUlString::FromUInt(GetID()); }

    /// At the current time.
    SEdges GetWindowEdges(CUlPoint size, bool rightEye) const;
    bool HasEffect() const;

    void SetCornerValue(uint32_t corner, double percent) { SetCurveValue(corner, percent); }
    void ShiftKeys(double offset) { mCurves.ForAll(&CUlAnimation::ShiftTimes, offset); }

    /// The two eyes, without an enclosing element.
    void WriteXML(CUlString& out, uint32_t indent) const;
    /// From the enclosing start tag on; null when a corner is unreadable. `copyTopToBottom` makes
    /// the edges vertical.
    static Kestrine::CUlSharedRef<CUlFloatingWindow> ReadXML(CUlXMLFile& xml, bool copyTopToBottom);
};
