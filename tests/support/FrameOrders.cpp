#include "tests/support/FrameOrders.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace Testing {

std::vector<std::pair<std::string, std::vector<int>>> FrameOrders(int count)
{
    std::vector<int> forward(static_cast<size_t>(std::max(count, 0)));
    std::iota(forward.begin(), forward.end(), 0);
    std::vector<int> backward(forward.rbegin(), forward.rend());
    std::vector<int> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<int> jumps;
    std::mt19937 random(11);
    for (int at = count / 2; count > 1 && jumps.size() < size_t(2 * count);) {
        const int step = std::uniform_int_distribution(1, 100)(random);
        const int next = at + (random() % 2 ? step : -step);
        if (next >= 0 && next < count)
            jumps.push_back(at = next);
    }
    return {{"forward", forward}, {"backward", backward}, {"shuffled", shuffled}, {"jumps", jumps}};
}

} // namespace Testing
