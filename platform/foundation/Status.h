// The status codes that the libraries share: negative on failure.
#pragma once

#include <cstdint>

namespace KVL {

using Status = int32_t;

constexpr Status kOk = 0;
constexpr Status kFailure = Status(0xA00F0001);
constexpr Status kInvalidArgument = Status(0xA00F0002);
constexpr Status kOutOfMemory = Status(0xA00F0006);

constexpr Status kFileNotFound = Status(0xA0070001);
constexpr Status kFileExists = Status(0xA0070002);
constexpr Status kAccessDenied = Status(0xA0070003);
constexpr Status kDiskFull = Status(0xA0070004);

constexpr bool Failed(Status status)
{
    return status < 0;
}

} // namespace KVL
