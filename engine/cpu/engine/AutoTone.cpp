// Automatic tone: the basic correction's tone controls from one frame, by matching the tone curve
// to where the frame's detail lies in brightness.
#include "engine/cpu/engine/CUlCPUCompositingEngine.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/fast/CUlFastFrameBuffer.h"
#include "engine/look/grading/CGrading.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "engine/look/program/CUlSimpleCompDataProvider.h"
#include "engine/look/program/ToneCurve.h"

#include <cmath>
#include <cstring>

namespace Kestrine {
namespace {

/// The analysis runs on at most this many pixels to the longer side, and on at least half of it.
constexpr uint32_t kLongestSide = 512;
constexpr uint32_t kShortestLongSide = 256;
constexpr int kWindowRadius = 5;
constexpr size_t kBins = 256;
/// The steepest rise of a curve between neighbouring entries, in units of 1/256.
constexpr float kSteepest = 8.0f;

/// A picture of floats, one to a pixel, the top row first.
struct Plane
{
    Plane(uint32_t w, uint32_t h) : width(w), height(h), values(size_t{w} * h) {}
    float& operator()(uint32_t x, uint32_t y) { return values[size_t{y} * width + x]; }
    float operator()(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }

    uint32_t width, height;
    std::vector<float> values;
};

uint32_t RoundUpToEight(uint32_t v)
{
    return (v + 7) & ~7u;
}

/// The frame's size for the analysis.
std::pair<uint32_t, uint32_t> ReducedSize(uint32_t width, uint32_t height)
{
    const uint32_t longer = std::max(width, height);
    const float scale = longer >= kLongestSide       ? float(kLongestSide) / float(longer)
                        : longer < kShortestLongSide ? float(kShortestLongSide) / float(longer)
                                                     : 1.0f;
    return {RoundUpToEight(uint32_t(std::floor(float(width) * scale))),
            RoundUpToEight(uint32_t(std::floor(float(height) * scale)))};
}

/// The analysis reads interleaved 8-bit pixels; a frame in planes or of wider samples is brought
/// to them first, so that no row is read or written past its end. Frames that are so already are
/// left as they are.
bool ToInterleavedBytes(CUlFastFrameBuffer& frame)
{
    return (frame.GetShape().dataType == CUlFastDataType::UInt8 ||
            frame.ChangeDataType(CUlFastDataType::UInt8)) &&
           (!frame.GetShape().planar || frame.SetPlanar(false));
}

/// Renders the look's LUT layer into the frame's own pixels. The LUTs of the look are offered to
/// the render by name, so that one that lives only in the look is found.
void ApplyLutLayer(CGrading& look, CUlFastFrameBuffer& frame, const CUlShaderParamStorage& layer)
{
    auto key = CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
    key->AppendShader(std::make_unique<CUlShaderParamStorage>(layer));
    const auto shared = frame.ToComplexFrameBuffer(false);
    if (!shared)
        return;
    const auto rendered =
        CUlComplexFrameBuffer::Create(shared->GetWidth(), shared->GetHeight(), shared->GetFormat());
    if (!rendered)
        return;

    CUlCPUCompositingEngine engine;
    CUlSimpleCompDataProvider provider;
    provider.AddFrameBuffer("frame", shared.get());
    provider.SetGrading(key->GetName(), key.Get());
    for (const CUl3DLUT* lut : look.GetLuts())
        provider.SetLut(lut->GetName(), lut);
    const uint32_t size[2] = {shared->GetWidth(), shared->GetHeight()};
    if (!engine.RenderCompositingProgram("frame|" + key->GetName(), &provider, size, size, nullptr,
                                         rendered.get(), nullptr, nullptr, false, 0, false, 1.0,
                                         look.mVersion))
        return;
    const size_t rowBytes = size_t{shared->GetWidth()} * shared->GetBytesPerPixel();
    for (uint32_t y = 0; y < shared->GetHeight(); ++y)
        std::memcpy(const_cast<uint8_t*>(shared->GetConstRows()[y]), rendered->GetConstRows()[y],
                    rowBytes);
}

/// Linear luminance of the gamma-encoded 8-bit pixels.
Plane Luminance(const CUlFastFrameBuffer& frame)
{
    const SFastShape& shape = frame.GetShape();
    const bool redFirst = shape.pixelFormat == CUlFastPixelFormat::RGBA;
    const uint32_t bytesPerPixel = shape.GetBytesPerPixel();
    Plane l(shape.width, shape.height);
    const auto linear = [](uint8_t v) { return std::pow(float(v) / 255.0f, 2.2f); };
    for (uint32_t y = 0; y < shape.height; ++y) {
        const uint8_t* row = frame.GetRow(0, shape.bottomUp ? shape.height - 1 - y : y);
        for (uint32_t x = 0; x < shape.width; ++x) {
            const uint8_t* p = row + bytesPerPixel * x;
            const uint8_t r = redFirst ? p[0] : p[2], g = p[1], b = redFirst ? p[2] : p[0];
            l(x, y) = 0.2126f * linear(r) + 0.7152f * linear(g) + 0.0722f * linear(b);
        }
    }
    return l;
}

/// How much the luminance changes around each pixel, weighted by a small Gaussian. The last row
/// and column of edges are neither computed nor read.
Plane LocalActivity(const Plane& l, float& largest)
{
    const uint32_t w = l.width, h = l.height;
    Plane edges(w, h);
    constexpr float kDiagonal = 0.7071f;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            const float c = l(x, y);
            edges(x, y) = std::abs(c - l(x, y + 1)) + std::abs(c - l(x + 1, y)) +
                          kDiagonal * std::abs(c - l(x + 1, y + 1)) +
                          kDiagonal * std::abs(l(x + 1, y) - l(x, y + 1));
        }

    static const std::array<float, 2 * kWindowRadius + 1> kWeights = [] {
        std::array<float, 2 * kWindowRadius + 1> k{};
        for (int d = -kWindowRadius; d <= kWindowRadius; ++d)
            k[d + kWindowRadius] = 0.7978846f * std::exp(-0.0661157f * float(d * d));
        return k;
    }();
    const auto window = [](uint32_t at, uint32_t size) {
        const int first = std::max(0, int(at) - kWindowRadius);
        const int last = std::min(int(size) - 3, int(at) + kWindowRadius - 1);
        return std::pair{first, last};
    };

    Plane rows(w, h);
    for (uint32_t y = 0; y + 2 < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto [first, last] = window(x, w);
            float sum = 0;
            for (int column = first; column <= last; ++column)
                sum += edges(column, y) * kWeights[column - int(x) + kWindowRadius];
            rows(x, y) = sum;
        }
    Plane activity(w, h);
    largest = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto [firstRow, lastRow] = window(y, h);
            const auto [firstColumn, lastColumn] = window(x, w);
            float sum = 0;
            for (int row = firstRow; row <= lastRow; ++row)
                sum += rows(x, row) * kWeights[row - int(y) + kWindowRadius];
            const int count = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
            activity(x, y) = count > 0 ? sum / float(count) : 0;
            largest = std::max(largest, activity(x, y));
        }
    return activity;
}

/// The cumulative distribution of encoded luminance, each pixel counting by its share of the
/// largest activity. Empty when there is no detail to count.
std::vector<float> DetailDistribution(const Plane& l, const Plane& activity, float largest)
{
    std::vector<float> bins(kBins, 0.0f);
    for (size_t i = 0; i < l.values.size(); ++i) {
        const float encoded = std::pow(l.values[i], 0.45454544f) * float(kBins);
        const auto bin = size_t(std::clamp(std::floor(encoded), 0.0f, float(kBins - 1)));
        bins[bin] += std::sqrt(activity.values[i] / largest);
    }
    float total = 0;
    for (float& bin : bins)
        bin = total += bin;
    // Without detail the total is not a number.
    if (!(total >= 0.001f))
        return {};
    for (float& bin : bins)
        bin /= total;
    return bins;
}

using Controls = std::array<double, 5>; ///< exposure, highlights, shadows, whites, blacks

struct STrial
{
    double distance;
    bool steep;
};

STrial Judge(const Controls& p, const std::vector<float>& distribution)
{
    std::array<float, kToneCurveSize> c;
    BuildToneCurve(p[0], p[1], p[2], p[3], p[4], c);
    double distance = 0;
    float rise = 0;
    for (size_t i = 0; i < kBins; ++i) {
        if (c[i] > 1e-6f)
            distance += double(distribution[i] - c[i]) * (distribution[i] - c[i]) / c[i];
        if (i + 1 < kBins)
            rise = std::max(rise, (c[i + 1] - c[i]) * float(kBins));
    }
    return {distance, rise > kSteepest};
}

/// Coordinate descent from the neutral controls, with steps of 10 and then of 1 (a twentieth of
/// that for exposure). Nothing when no step improved on the neutral curve.
std::optional<Controls> SearchControls(const std::vector<float>& distribution)
{
    constexpr double kBounds[] = {5, 100, 100, 100, 100};
    Controls p{};
    double best = Judge(p, distribution).distance;
    bool moved = false;
    for (const double size : {10.0, 1.0}) {
        for (;;) {
            std::optional<Controls> candidate;
            double candidateDistance = best;
            for (size_t k = 0; k < p.size(); ++k)
                for (const double direction : {-1.0, 1.0}) {
                    // Inside the bound before the step; the step may pass it.
                    if (direction * p[k] >= kBounds[k])
                        continue;
                    Controls trial = p;
                    trial[k] += direction * size * (k == 0 ? 0.05 : 1.0);
                    const STrial judged = Judge(trial, distribution);
                    if (judged.distance < candidateDistance && !judged.steep) {
                        candidate = trial;
                        candidateDistance = judged.distance;
                    }
                }
            if (!candidate)
                break;
            p = *candidate;
            best = candidateDistance;
            moved = true;
        }
    }
    return moved ? std::optional(p) : std::nullopt;
}

} // namespace

void CGrading::AutoTone(CUlFastFrameBuffer* frame)
{
    if (!frame)
        return;
    const auto [width, height] = ReducedSize(frame->GetWidth(), frame->GetHeight());
    if (!ToInterleavedBytes(*frame) ||
        !frame->Resize(width, height, FastFilter::Pyramid, FastFilter::Bilinear, false))
        return;

    BuildParameterMap();
    const uint32_t lutLayer = GetParameterLayer(kParamLut);
    if (lutLayer != kNoIndex) {
        const CUlShaderParamStorage* layer = mGrading->GetKey(0).GetShader(lutLayer);
        if (layer && !layer->IsBypassed(true))
            ApplyLutLayer(*this, *frame, *layer);
    }

    const Plane l = Luminance(*frame);
    float largest = 0;
    const Plane activity = LocalActivity(l, largest);
    const std::vector<float> distribution = DetailDistribution(l, activity, largest);
    if (distribution.empty())
        return;
    const std::optional<Controls> p = SearchControls(distribution);
    if (!p)
        return;
    SetParameterValue(kParamExposure, (*p)[0]);
    SetParameterValue(kParamContrast, 0);
    SetParameterValue(kParamHighlights, (*p)[1]);
    SetParameterValue(kParamShadows, (*p)[2]);
    SetParameterValue(kParamWhites, (*p)[3]);
    SetParameterValue(kParamBlacks, (*p)[4]);
}

} // namespace Kestrine
