// Waits for something that another thread or process is about to do.
#pragma once

#include <chrono>
#include <thread>

namespace Testing {

/// False when the condition has not come true after far longer than a loaded machine needs.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace Testing
