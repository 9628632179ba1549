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
    // Backwards in small steps that turn about, each frame asked for twice in a row and then a
    // dozen frames back, about a GOP: the picks go backwards and forwards by turns among the
    // pictures that the last ones passed.
    std::vector<int> rocking;
    for (int at = count - 1; at >= 0; at -= 4)
        for (const int offset : {0, 0, -2, 1, -12, -1})
            if (at + offset >= 0 && at + offset < count)
                rocking.push_back(at + offset);
    return {{"forward", forward},
            {"backward", backward},
            {"shuffled", shuffled},
            {"jumps", jumps},
            {"rocking", rocking}};
}

} // namespace Testing
