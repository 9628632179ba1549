// The orders in which a movie's frames are asked for to test random access, each the same for
// every run.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Testing {

/// Forward, backward, shuffled, random jumps of 1 to 100 frames either way (twice as many as there
/// are frames), and backwards by turns back and forth with repeats, by name.
std::vector<std::pair<std::string, std::vector<int>>> FrameOrders(int count);

} // namespace Testing
