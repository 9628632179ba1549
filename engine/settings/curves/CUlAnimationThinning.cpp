// The search for keys that a recorded curve can do without.
#include "engine/settings/curves/CUlAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// Times are frame numbers: curves are compared at every frame, or more sparsely over long gaps.
constexpr int kMostSamples = 20;

double JointRemovalError(const std::vector<CUlAnimation>& curves, size_t index)
{
    double error = 0.0;
    for (const CUlAnimation& curve : curves)
        error = std::max(error, curve.KeyRemovalError(static_cast<uint32_t>(index)));
    return error;
}

} // namespace

double CUlAnimation::KeyRemovalError(uint32_t index) const
{
    if (index == 0 || index >= GetKeyCount())
        return kKeepKey;

    const double keyTime = mKeys[index].mTime;
    const bool isLast = index + 1 == GetKeyCount();
    const double from = std::min(mKeys[index - 1].mTime + 1.0, keyTime);
    const double to = std::max(isLast ? 0.0 : mKeys[index + 1].mTime - 1.0, keyTime);
    double step = 1.0;
    while ((to - from + 1.0) / step > kMostSamples)
        step *= 2.0;

    CUlAnimation thinned = *this;
    thinned.DeleteKey(index);

    double error = 0.0;
    const auto compareAt = [&](double time) {
        const double difference = thinned.EvaluateAnimation(time) - EvaluateAnimation(time);
        error = std::max(error, std::abs(difference));
    };
    // Two runs, so that the key's own time is always among the samples.
    for (int i = 0; i <= kMostSamples && from + i * step < keyTime - kTimeTolerance; ++i)
        compareAt(from + i * step);
    for (int i = 0; i <= kMostSamples && keyTime + i * step <= to + kTimeTolerance; ++i)
        compareAt(keyTime + i * step);
    return error;
}

std::vector<double> CUlAnimation::FindRedundantKeys(double tolerance, bool onlyInterpolated) const
{
    return FindRedundantKeysJointly(std::array{this}, tolerance, onlyInterpolated);
}

// Greedy: the cheapest key goes first, and then its two neighbours are priced again.
std::vector<double>
CUlAnimation::FindRedundantKeysJointly(std::span<const CUlAnimation* const> curves,
                                       double tolerance, bool onlyInterpolated)
{
    if (curves.empty())
        return {};

    std::vector<CUlAnimation> copies;
    for (const CUlAnimation* curve : curves)
        copies.push_back(*curve);

    // These two lose their entries together with the keys of the copies.
    const std::span<const SKey> keys = curves.front()->GetKeys();
    std::vector<size_t> originalIndex(keys.size());
    std::iota(originalIndex.begin(), originalIndex.end(), size_t{0});
    std::vector<double> cost(keys.size(), kKeepKey);
    for (size_t index = 1; index < keys.size(); ++index) {
        if (keys[index].mInterpolate || !onlyInterpolated)
            cost[index] = JointRemovalError(copies, index);
    }

    std::vector<double> errors(keys.size(), kKeepKey);
    while (!cost.empty()) {
        const auto cheapest = std::min_element(cost.begin(), cost.end());
        if (*cheapest >= kKeepKey || !(*cheapest <= tolerance))
            break;

        const auto index = static_cast<uint32_t>(cheapest - cost.begin());
        errors[originalIndex[index]] = *cheapest;
        cost.erase(cheapest);
        originalIndex.erase(originalIndex.begin() + index);
        for (CUlAnimation& copy : copies)
            copy.DeleteKey(index);

        for (const uint32_t neighbour : {index - 1, index}) {
            if (neighbour < cost.size() && cost[neighbour] < kKeepKey)
                cost[neighbour] = JointRemovalError(copies, neighbour);
        }
    }
    return errors;
}
