// The camera and film transfer curves that the engine knows. Gradings store a curve's index, so
// the order is fixed.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CUlColorCurveManager
{
public:
    enum ECurve : uint32_t
    {
        kLinear,
        kArriscan,
        kLogCV2,
        kLogCV3,
        kSLogA,
        kCineon,
        kREDlog,
        kPanalog,
        kJPEGGamma
    };

    /// Converts between normalised code values and scene-linear values.
    class IColorCurve
    {
    public:
        virtual ~IColorCurve() = default;

        /// The translated display name.
        virtual CUlString GetName() const = 0;
        /// Both convert three floats in place. FromLinear of the two LogC curves does nothing.
        virtual void ToLinear(float* rgb) const = 0;
        virtual void FromLinear(float* rgb) const = 0;
        /// ARB fragment program text that converts r0, using r1 to r3; empty if there is none.
        virtual CUlString GetToLinearProgram() const = 0;
        virtual CUlString GetFromLinearProgram() const = 0;
    };

    virtual ~CUlColorCurveManager() = default;

    static const CUlColorCurveManager& GetInstance();

    uint32_t GetCount() const { return static_cast<uint32_t>(mCurves.size()); }
    /// An index past the end gives the last curve.
    const IColorCurve& GetCurve(uint32_t index) const;

private:
    CUlColorCurveManager();

    std::vector<std::unique_ptr<const IColorCurve>> mCurves;
};
