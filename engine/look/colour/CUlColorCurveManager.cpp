/*
 * Offers a fixed list of colour curves, each as arithmetic on the host and as ARB program text for
 * a GPU. A curve is a small struct of one-channel formulas; the ColorCurve template wraps it in
 * the common interface and copes with a missing encoder. The program text repeats the arithmetic
 * with its constants already multiplied out, so a change to one has to be made in the other.
 * Curves are addressed by their place in the list that the manager's constructor fills.
 */
#include "engine/look/colour/CUlColorCurveManager.h"

#include "engine/foundation/text/CUlLocalization.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxCode = 1023.0f;
/// Film density: 300 code values make a factor of ten.
constexpr float kFilmCodesPerDecade = 300.0f;
// The rounded reciprocal of 300. Times 1023 it makes the 3.41 in the film programs below.
constexpr float kFilmDecadesPerCode = 0.0033333334f;

float Exp10(float exponent)
{
    return std::pow(10.0f, exponent);
}

/// Ten-bit logarithmic code values, scaled so that black comes out as 0 and white as 1.
class LogShape
{
public:
    /// `blackExponent` is (black - white) * decadesPerCode.
    LogShape(float white, float codesPerDecade, float decadesPerCode, float blackExponent)
        : mWhite(white), mCodesPerDecade(codesPerDecade), mDecadesPerCode(decadesPerCode),
          mGain(1.0f / (1.0f - Exp10(blackExponent))), mOffset(mGain - 1.0f)
    {}

    // At the white code the power is 1 and the result is gain - (gain - 1) = 1. At the black code
    // the subtraction leaves 0. Codes beyond either end are not clamped.
    float Decode(float v) const
    {
        return Exp10((kMaxCode * v - mWhite) * mDecadesPerCode) * mGain - mOffset;
    }
    // The exact inverse of Decode. A value at or below -mOffset has no finite logarithm.
    float Encode(float linear) const
    {
        return (mCodesPerDecade * std::log10((linear + mOffset) / mGain) + mWhite) / kMaxCode;
    }

private:
    // `mOffset` is computed from `mGain`, so `mGain` must stay declared before it.
    float mWhite, mCodesPerDecade, mDecadesPerCode, mGain, mOffset;
};

/// ARB text that raises ten to the power of a register's x, y and z.
std::string Exp10Program(std::string_view reg)
{
    // Doubled braces come out of the formatter as single ones, giving lines such as "POW r0.x,
    // {10}.x, r0.x;". POW works on scalars, hence one line for each channel.
    return fmt::format("POW {0}.x, {{10}}.x, {0}.x;\n"
                       "POW {0}.y, {{10}}.x, {0}.y;\n"
                       "POW {0}.z, {{10}}.x, {0}.z;\n",
                       reg);
}

// Works on r0 alone. The triple braces put the exponent inside a literal pair, as in {2.2}.
std::string GammaProgram(std::string_view exponent)
{
    return fmt::format("POW r0.x, r0.x, {{{0}}}.x;\n"
                       "POW r0.y, r0.y, {{{0}}}.x;\n"
                       "POW r0.z, r0.z, {{{0}}}.x;\n",
                       exponent);
}

// Each curve is its formulas for one channel; ColorCurve below makes an IColorCurve of them.

struct CLinearCurve
{
    static constexpr const char* kName = "$$$/ColorCurves/Linear=Linear";
    float Decode(float v) const { return v; }
    // An empty text leaves r0 as it is, which is all a linear curve needs.
    std::string DecodeProgram() const { return {}; }
};

struct CArriscanCurve
{
    static constexpr const char* kName = "$$$/ColorCurves/Arriscan=Arriscan Log";
    static constexpr float kWhite = 685.0f;
    // Code 685 decodes to 1. There is no black offset, so code 0 gives about 0.005 and not 0.
    float Decode(float v) const { return Exp10((kMaxCode * v - kWhite) * kFilmDecadesPerCode); }
    float Encode(float linear) const
    {
        // Needs a value above 0, as the logarithm of 0 is minus infinity.
        return (kFilmCodesPerDecade * std::log10(linear) + kWhite) / kMaxCode;
    }
    std::string DecodeProgram() const
    {
        return "MAD r0, r0, 3.41, -2.28333333333333333333;\n" + Exp10Program("r0");
    }
};

struct CLogCV2Curve
{
    static constexpr const char* kName = "$$$/ColorCurves/AlexaLogCV2=Alexa LogC V2";
    static constexpr double kCut = 0.131292;
    // Exponential above the cut and a straight line up to it. Both branches give a signal, from
    // which black is then taken off before scaling.
    float Decode(float v) const
    {
        const float signal = v > kCut
                                 ? (Exp10((v - 0.3910068f) / 0.2471896f) + 0.6229143f) / 182.2024f
                                 : (v + 0.5651548f) / 178.2469f;
        return (signal - 0.003907204f) * 36.0f;
    }
    std::string DecodeProgram() const
    {
        // r1 holds the exponential branch and r2 the line, each already multiplied by 36: 36 /
        // 182.2024 is 0.19758. CMP picks r2 where r3 is negative, that is below the cut. The last
        // ADD takes off the scaled black, 0.003907204 * 36.
        return "MAD r1, r0, 4.045477641454171211, -1.581809267056542831899;\n" +
               Exp10Program("r1") +
               "MAD r1, r1, 0.19758246872708592, 0.1230769451994046168967;\n"
               "MAD r2, r0, 0.20196704683223102, 0.1141426459590601575672;\n"
               "SUB r3, r0, 0.131292;\n"
               "CMP r0, r3, r2, r1;\n"
               "ADD r0, r0, -0.140659344;\n";
    }
};

struct CLogCV3Curve
{
    static constexpr const char* kName = "$$$/ColorCurves/AlexaLogCV3=Alexa LogC V3";
    static constexpr float kCut = 0.1496582f;
    // Code 400 of 1023 decodes to 0.18: the power gives about 1.0523, times 0.18 is 0.1894, less
    // 0.0094. The offset 0.385537 and gain 0.2471896 are what ComputeLogCParameters arrives at for
    // an index of 800.
    float Decode(float v) const
    {
        const float relativeToGrey =
            v > kCut ? Exp10((v - 0.385537f) / 0.2471896f) : v / 0.9661776f - 0.04378604f;
        return relativeToGrey * 0.18f - 0.00937677f;
    }
    std::string DecodeProgram() const
    {
        return "MAD r1, r0, 4.045477641454171211, -1.5596813134533168062;\n" + Exp10Program("r1") +
               "MAD r2, r0, 1.035006400479580566, -0.04378604;\n"
               "SUB r3, r0, 0.1496582;\n"
               "CMP r0, r3, r2, r1;\n"
               "MAD r0, r0, 0.18, -0.00937677;\n";
    }
};

struct CSLogACurve
{
    static constexpr const char* kName = "$$$/ColorCurves/SLog=S-Log A";
    static constexpr float kLogGain = 0.432699f;
    static constexpr float kLogOffset = 0.646596f;
    static constexpr float kToe = 0.037584f;
    static constexpr float kWhiteReflectance = 0.9f;
    // The code values are video levels: 16 to 235 of 255.
    float Decode(float v) const
    {
        const float level = (255.0f * v - 16.0f) / 219.0f;
        return (Exp10((level - kLogOffset) / kLogGain) - kToe) * kWhiteReflectance;
    }
    float Encode(float linear) const
    {
        // The toe keeps the logarithm finite at 0, which encodes to level 0.03 and a code value of
        // about 0.0885.
        const float level = std::log10(linear / kWhiteReflectance + kToe) * kLogGain + kLogOffset;
        return (level * 219.0f + 16.0f) / 255.0f;
    }
    std::string DecodeProgram() const
    {
        // The video range and the log gain are folded into one factor: 255 / 219 / 0.432699 is
        // 2.69098. The last constant is 0.9 * 0.037584.
        return "MAD r0, r0, 2.6909781664478901417345, -1.663177776538872535656;\n" +
               Exp10Program("r0") + "MAD r0, r0, 0.9, -0.0338256;\n";
    }
};

struct CCineonCurve : LogShape
{
    static constexpr const char* kName = "$$$/ColorCurves/CineonREDLog=Cineon Log / REDlogfilm";
    // The exponent is -590 / 300, which puts black 590 codes below white, at code 95.
    CCineonCurve() : LogShape(685.0f, kFilmCodesPerDecade, kFilmDecadesPerCode, -1.9666667f) {}
    std::string DecodeProgram() const
    {
        return "MAD r0, r0, 3.41, -2.2833333333333333333333;\n" + Exp10Program("r0") +
               "MAD r0, r0, 1.0109156157307529, -0.0109156157307529;\n";
    }
};

struct CREDlogCurve
{
    static constexpr const char* kName = "$$$/ColorCurves/REDLog=REDlog";
    static constexpr float kBlack = 0.012185f;
    static constexpr float kExposure = 2.201f;
    // White is code 1023 and the exponent is -1023 / 510, so black is code 0.
    LogShape shape{kMaxCode, 509.99997f, 0.0019607844f, -2.0058825f};
    // The exposure step moves the ends: code value 0 gives about -0.027 and 1 gives about 2.174.
    float Decode(float v) const { return (shape.Decode(v) - kBlack) * kExposure; }
    float Encode(float linear) const { return shape.Encode(linear / kExposure + kBlack); }
    std::string DecodeProgram() const
    {
        // Two instructions on one line are fine, as the semicolon ends each. The closing MAD joins
        // the shape's gain and offset with the black level and exposure.
        return "ADD r0, r0, -1;MUL r0, r0, 2.00588235294117647;\n" + Exp10Program("r0") +
               "MAD r0, r0, 2.2229302449168148474494996957799, "
               "-0.04874942991681484744949969577998;\n";
    }
};

struct CPanalogCurve : LogShape
{
    static constexpr const char* kName = "$$$/ColorCurves/SMPTE=SMPTE-274 SMPTE-292 Panalog";
    // 2.0535533 * 300 is 616.066 codes, so black sits at code 64.
    CPanalogCurve() : LogShape(680.066f, kFilmCodesPerDecade, kFilmDecadesPerCode, -2.0535533f) {}
    std::string DecodeProgram() const
    {
        return "MAD r0, r0, 3.41, -2.2668866666666666666666666666667;\n" + Exp10Program("r0") +
               "MAD r0, r0, 1.00891872657381955847295456877764, "
               "-0.00891872657381955847295456877764;\n";
    }
};

struct CJPEGGammaCurve
{
    static constexpr const char* kName = "$$$/ColorCurves/JPEG=JPEG Gamma (2.2)";
    // A pure power without a linear toe. A negative value gives NaN, because the exponent is not a
    // whole number.
    float Decode(float v) const { return std::pow(v, 2.2f); }
    float Encode(float linear) const { return std::pow(linear, 0.45454547f); }
    std::string DecodeProgram() const { return GammaProgram("2.2"); }
    std::string EncodeProgram() const { return GammaProgram("0.4545454545454545"); }
};

/// `Encode` and `EncodeProgram` are optional in `Formulas`.
template <class Formulas>
class ColorCurve final : public CUlColorCurveManager::IColorCurve
{
public:
    CUlString GetName() const override { return TranslateKeyString(Formulas::kName); }

    // Works in place on exactly three floats, so an alpha behind them is not touched.
    void ToLinear(float* rgb) const override
    {
        std::transform(rgb, rgb + 3, rgb, [this](float v) { return mFormulas.Decode(v); });
    }

    void FromLinear([[maybe_unused]] float* rgb) const override
    {
        // Finds out at compile time whether the curve has an encoder, including one inherited from
        // LogShape. Without one the values are left as they are and nothing reports it.
        if constexpr (requires { &Formulas::Encode; })
            std::transform(rgb, rgb + 3, rgb, [this](float v) { return mFormulas.Encode(v); });
    }

    CUlString GetToLinearProgram() const override { return mFormulas.DecodeProgram(); }

    CUlString GetFromLinearProgram() const override
    {
        // Of the curves here only the JPEG gamma supplies this text. An empty result therefore
        // does not mean that FromLinear does nothing: the Cineon curve encodes on the host but has
        // no program.
        if constexpr (requires { &Formulas::EncodeProgram; })
            return mFormulas.EncodeProgram();
        return {};
    }

private:
    Formulas mFormulas;
};

} // namespace

CUlColorCurveManager::CUlColorCurveManager()
{
    // The arguments only carry their types, and ColorCurve constructs its own formulas.
    const auto add = [this]<class... Formulas>(Formulas...) {
        (mCurves.push_back(std::make_unique<ColorCurve<Formulas>>()), ...);
    };
    // The order sets the index of each curve, from 0 for linear to 8 for the JPEG gamma. Inserting
    // one in the middle renumbers those after it.
    add(CLinearCurve(), CArriscanCurve(), CLogCV2Curve(), CLogCV3Curve(), CSLogACurve(),
        CCineonCurve(), CREDlogCurve(), CPanalogCurve(), CJPEGGammaCurve());
}

const CUlColorCurveManager& CUlColorCurveManager::GetInstance()
{
    // Built on first use, once even if several threads arrive together, and constant from then on.
    static const CUlColorCurveManager instance;
    return instance;
}

const CUlColorCurveManager::IColorCurve& CUlColorCurveManager::GetCurve(uint32_t index) const
{
    // An index past the end gives the last curve: 20 becomes 8. The constructor always fills the
    // list, so the subtraction can't wrap.
    return *mCurves[std::min(index, GetCount() - 1)];
}
