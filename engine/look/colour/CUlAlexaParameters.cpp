/*
 * Derives the constants that decode LogC footage from two camera settings. The colour temperature
 * picks a row of a fixed table, which holds a matrix and a pair of numbers. The exposure index
 * goes through formulas that fill the remaining fields. The two parts share no state, so they may
 * be called in either order, but a complete set of fields needs both SetColorTemperature and
 * ComputeLogCParameters.
 */
#include "engine/look/colour/CUlAlexaParameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Bins must stay sorted by `highestKelvin`, which is inclusive, because the lookup is a binary
// search. The first row of the first matrix sums to 1 (1.2105 - 0.2623 + 0.0518), so equal
// channels keep their value there.
struct TemperatureBin
{
    uint32_t highestKelvin;
    double first;
    double second;
    std::array<double, 9> matrix;
};

// clang-format off
constexpr TemperatureBin kBins[] = {
    {2050, 0.68, 3.6,
     {1.21050960078097, -0.262282495881293, 0.0517728951003186,
      -0.12137121965863, 1.05111720694675, 0.070254012711885,
      0.00194434299939208, -0.30035477297462, 1.29841042997523}},
    {2150, 0.72, 3.37,
     {1.20215419838962, -0.252434783334265, 0.050280584944642,
      -0.110521811837757, 1.03904214855914, 0.0714796632786139,
      0.00701281656979932, -0.298647825156926, 1.29163500858713}},
    {2300, 0.77, 3.18,
     {1.19513160072157, -0.24339221401294, 0.0482606132913741,
      -0.101274487933241, 1.03020191649736, 0.071072571435882,
      0.0109830598754446, -0.295147513730911, 1.28416445385547}},
    {2500, 0.85, 2.85,
     {1.18421650532763, -0.227449200916838, 0.0432326955892117,
      -0.0863851409011796, 1.01916141429015, 0.0672237266110342,
      0.0167029632025485, -0.285654598476331, 1.26895163527378}},
    {2750, 0.93, 2.59,
     {1.17649684072483, -0.213933838263625, 0.0374369975387978,
      -0.0749434100529219, 1.01386994552368, 0.0610734645292386,
      0.0205635308967693, -0.275262887769213, 1.25469935687244}},
    {3050, 1.03, 2.29,
     {1.16923658254322, -0.197281545422259, 0.0280449628790422,
      -0.0620245477959263, 1.01217101021723, 0.0498535375787001,
      0.0244400517055468, -0.260551027455428, 1.23611097574988}},
    {3350, 1.13, 2.07,
     {1.16568935572242, -0.1840007901645, 0.0183114344420756,
      -0.0524356035301451, 1.01472615005206, 0.0377094534780836,
      0.0270692000526254, -0.247828956552627, 1.2207597565}},
    {3700, 1.21, 1.9,
     {1.16475085877715, -0.173287591908545, 0.00853673313139203,
      -0.0450249006042979, 1.01960855255898, 0.0254163480453145,
      0.02901808797136, -0.237113576494743, 1.20809548852338}},
    {4100, 1.31, 1.72,
     {1.16629206451354, -0.162016995864571, -0.00427506864896388,
      -0.0374022127706482, 1.02801208034669, 0.00939013242396014,
      0.0310107068174262, -0.225453346640685, 1.19444263982326}},
    {4500, 1.43, 1.65,
     {1.16269668688132, -0.142148388968111, -0.0205482979132117,
      -0.0329528212152864, 1.03155344388744, 0.0013993773278419,
      0.0326082560457606, -0.224600805350565, 1.1919925493048}},
    {4900, 1.51, 1.54,
     {1.16536601339377, -0.132799243300812, -0.0325667700929566,
      -0.0278316911729026, 1.04016530649662, -0.0123336153237168,
      0.0341116980153037, -0.216133980326084, 1.18202228231078}},
    {5350, 1.57, 1.45,
     {1.16973616870304, -0.12566503282044, -0.0440711358826038,
      -0.0236310548935724, 1.04920755679441, -0.0255765019008387,
      0.0353911742993755, -0.209090049276378, 1.173698874977}},
    {6050, 1.64, 1.37,
     {1.17663915622627, -0.119021321513649, -0.0576178347126177,
      -0.0193674563856593, 1.06056985911443, -0.0412024027287747,
      0.0367493398626877, -0.201921693671208, 1.16517235380852}},
    {7000, 1.75, 1.25,
     {1.1907601019939, -0.111826738995142, -0.0789333629987554,
      -0.0137736220327914, 1.07954026765408, -0.0657666456212924,
      0.0385243621940759, -0.192614361853072, 1.154089999659}},
    {8250, 1.83, 1.17,
     {1.20659687896344, -0.106314313374868, -0.100282565588568,
      -0.00922673571383281, 1.09935309065901, -0.0901263549451796,
      0.0403502386434173, -0.185178468906217, 1.1448282302628}},
    {10000, 1.91, 1.08,
     {1.22789454525097, -0.102511307595637, -0.125383237655338,
      -0.00481950254749718, 1.12335198991314, -0.118532487365641,
      0.0421599759907297, -0.178176000348966, 1.13601602435824}},
    {UINT32_MAX, 1.99, 1.02,
     {1.25076436492047, -0.10037160085914, -0.150392764061335,
      -0.00119876515899846, 1.14771361928071, -0.14651485412171,
      0.0438130912133025, -0.172586310532178, 1.12877321931888}},
};
// clang-format on

constexpr double kCut = 1.0 / 9.0;
constexpr double kNominalExposureIndex = 400.0;
constexpr double kNominalGreySignal = 0.01;
constexpr double kNominalGain = 262.5 / 1023.0;
constexpr double kGainLossPerStop = 11.0 / 300.0;
constexpr double kBlackSignal = 16.0 / 4095.0;
// What a 12-bit signal has left above black: 4095 - 16 = 4079.
constexpr double kSignalRange = 4079.0 / 4095.0;
constexpr double kBlackCode = 95.0 / 1023.0;
constexpr double kGreyCode = 400.0 / 1023.0;
constexpr double kShoulderStart = 0.8;
constexpr double kShoulderHeight = 0.2;
// Three rounds bring the offsets to about four decimals at an index of 800.
constexpr int kOffsetPasses = 3;

} // namespace

// Needs an index above 0, since the gain is a divisor and its logarithm is taken. An index of 800
// gives a gain of 2, a grey signal of 0.005 and a `graySignalRcp` of 200.
void CUlAlexaParameters::ComputeLogCParameters(double exposureIndex)
{
    const double gain = exposureIndex / kNominalExposureIndex;
    const double greySignal = kNominalGreySignal / gain;
    cutPointParam = kCut;
    blackSignalParam = kBlackSignal;
    graySignalRcp = 1.0 / greySignal;
    // The line is the tangent of log10 at the cut, about 3.909x - 1.389, so that value and slope
    // both match where the segments meet.
    linSlope = 1.0 / (std::numbers::ln10 * kCut);
    linOffset = std::log10(kCut) - linSlope * kCut;
    // Each doubling of the index takes 11/300 off the nominal gain: at 800 it is 0.2566 * 0.9633 =
    // 0.2472.
    encodingGain = (1.0 - std::log(gain) / std::numbers::ln2 * kGainLossPerStop) * kNominalGain;

    // Black and grey must both land on their code values, and each offset depends on the other.
    encodingOffset = kGreyCode;
    // At an index of 800 `encodingOffset` goes from 0.3910 to 0.3861, 0.3856 and 0.3855. Grey is
    // solved last in each pass, so it lands exactly, while black keeps the small remaining error.
    for (int pass = 0; pass < kOffsetPasses; ++pass) {
        blackOffset = ((kBlackCode - encodingOffset) / encodingGain - linOffset) / linSlope;
        encodingOffset = kGreyCode - std::log10(blackOffset + 1.0) * encodingGain;
    }

    // The signal is measured in units of grey before the black offset is added. At an index of 800
    // it is about 199.3, which encodes to a `maxValue` of 0.954.
    const double top = kSignalRange / greySignal + blackOffset;
    maxValue =
        (top > kCut ? std::log10(top) : top * linSlope + linOffset) * encodingGain + encodingOffset;
    maxValueM08 = maxValue - kShoulderStart;
    negMaxValueM08 = -maxValueM08;
    maxValueM08Rcp = 1.0 / maxValueM08;
    // A number rather than a bool, so that it can be handed over like the other uniforms. It is 1
    // only when the largest code value passes 1.
    maxValueGT1 = maxValue > 1.0 ? 1.0 : 0.0;
    // The square of the shoulder's height over the range it must take in: a `maxValue` of 1.1
    // gives (0.2 / 0.3)^2, about 0.444.
    dSqr = std::pow(kShoulderHeight / maxValueM08, 2);
}

uint32_t CUlAlexaParameters::ColorTemperatureBin(uint32_t kelvin)
{
    // Finds the first bin whose limit is not below `kelvin`: 2050 gives 0 and 2051 gives 1. The
    // last limit is UINT32_MAX, so the search always ends on a bin.
    const auto bin = std::ranges::lower_bound(kBins, kelvin, {}, &TemperatureBin::highestKelvin);
    return static_cast<uint32_t>(bin - std::begin(kBins));
}

// The pointer leads into this object's own matrix, so the next call changes the values behind it.
const double* CUlAlexaParameters::SetColorTemperature(uint32_t kelvin)
{
    wgMatrix = kBins[ColorTemperatureBin(kelvin)].matrix;
    return wgMatrix.data();
}

// Touches no object. 5600 K falls in the bin up to 6050 K and gives 1.64 and 1.37.
void CUlAlexaParameters::GetColorTemperaturePair(uint32_t kelvin, double& first, double& second)
{
    const TemperatureBin& bin = kBins[ColorTemperatureBin(kelvin)];
    first = bin.first;
    second = bin.second;
}
