/*
 * Turns the eight corner curves of a floating window into pixel edges, and writes and reads them
 * as XML. The curves lie eye by eye in the order of ECorner, and the name tables, the writer and
 * the reader all rely on that order.
 */
#include "engine/mask/framing/CUlFloatingWindow.h"

#include "engine/foundation/xml/XMLReading.h"
#include "engine/foundation/xml/XMLWriting.h"
#include "engine/mask/geometry/PlaneMath.h"

namespace {

constexpr std::array kEyeNames{"lefteye", "righteye"};
constexpr std::array kCornerNames{"topleft", "bottomleft", "topright", "bottomright"};
/// Older files name the same four curves like the sides of a rectangle.
constexpr std::array kOldCornerNames{"left", "top", "right", "bottom"};

double SlantFactor(double height, double run)
{
    // The sine is the height over the edge's length, so a height of 3 and a run of 4 give 5 / 3. A
    // vertical edge gives 1, and a height of 0 gives 0 rather than a division by zero.
    const double sine = std::sin(std::atan2(height, run));
    return sine > 1e-6 ? 1 / sine : 0;
}

} // namespace

CUlFloatingWindow::CUlFloatingWindow() : CUlKeyedObject(0)
{
    mCurves.ForAll(&CUlAnimation::SetAnimationKey, 0.0, 0.0, true);
}

CUlFloatingWindow::SEdges CUlFloatingWindow::GetWindowEdges(CUlPoint size, bool rightEye) const
{
    std::array<double, kCornersPerEye> x{};
    for (uint32_t corner = 0; corner < kCornersPerEye; ++corner) {
        const double inset = GetCurveValue(rightEye * kCornersPerEye + corner);
        // Insets count inwards from the nearer side. At a width of 1920, an inset of 10 puts a
        // left corner at 191.5 and a right one at 1727.5.
        x[corner] = (corner < kTopRight ? inset : 100 - inset) * (size.x * 0.01) - 0.5;
    }
    return {x,
            {SlantFactor(size.y, x[kTopLeft] - x[kBottomLeft]),
             SlantFactor(size.y, x[kTopRight] - x[kBottomRight])}};
}

bool CUlFloatingWindow::HasEffect() const
{
    // An animated window counts whatever its values are. Otherwise the first key decides, and a
    // negative inset has no effect.
    return IsAnimated() || std::ranges::any_of(mCurves, [](const CUlAnimation& curve) {
               return curve.GetKeyCount() && curve.GetKey(0).mValue > kGeometryTolerance;
           });
}

void CUlFloatingWindow::WriteXML(CUlString& out, uint32_t indent) const
{
    CUlXMLWriter xml(out, indent);
    // Runs on through both loops, so the right eye starts at the fifth curve.
    const CUlAnimation* curve = mCurves.data();
    for (const char* eye : kEyeNames) {
        xml.Element(eye, [&] {
            for (const char* corner : kCornerNames)
                xml.Value(corner, (curve++)->ToString());
        });
    }
}

Kestrine::CUlSharedRef<CUlFloatingWindow> CUlFloatingWindow::ReadXML(CUlXMLFile& xml,
                                                                     bool copyTopToBottom)
{
    auto window = Kestrine::MakeSharedRef<CUlFloatingWindow>();
    auto& curves = window->mCurves;
    bool good = true;
    const auto readEye = [&](uint32_t eye) {
        ForEachXMLChild(xml, [&] {
            for (uint32_t corner = 0; corner < kCornersPerEye; ++corner) {
                // Old and new names match by index, so the old "top" fills the bottom left curve.
                // A corner that is absent keeps the zero key from the constructor.
                if (xml.IsTag(kCornerNames[corner]) || xml.IsTag(kOldCornerNames[corner]))
                    good &= curves[eye * kCornersPerEye + corner].FromString(xml.GetValue());
            }
        });
    };
    ReadXMLChildren(xml,
                    {{kEyeNames[0], [&] { readEye(0); }}, {kEyeNames[1], [&] { readEye(1); }}});

    // Top corners have even indices, each with its bottom corner right after it: 0 to 1, 2 to 3
    // and so on.
    for (size_t top = 0; copyTopToBottom && top < curves.size(); top += 2)
        curves[top + 1] = curves[top];
    return good ? window : nullptr;
}
