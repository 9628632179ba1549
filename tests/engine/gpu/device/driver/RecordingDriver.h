// A stand-in for the CUDA driver that writes down each call as a line of text.
#pragma once

#include <string>
#include <vector>

namespace Testing {

/// The handles that it gives out, which the lines show as these numbers.
constexpr int kRecordedFunction = 70, kRecordedTexture = 80, kRecordedArray = 90;

struct DriverRecord
{
    std::vector<std::string> calls;
    /// The call with this index answers `error`.
    size_t failingCall = -1;
    int error = 1;
};

DriverRecord& Driver();

} // namespace Testing
