// Moving a whole message over the client's socket, for the client and the server alike.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace LobrinProtocol {

/// Calls `step` (bytes, size), which moves some of the bytes and says how many, until all of them
/// have moved. An interrupted step is repeated; an end, a failure or a time-out is false.
template <class Byte, class Step>
bool TransferAll(Byte* bytes, size_t size, Step step)
{
    while (size > 0) {
        const ssize_t count = step(bytes, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes += count;
        size -= size_t(count);
    }
    return true;
}

} // namespace LobrinProtocol
