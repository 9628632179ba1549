// Inflates a zlib stream (a deflated one behind its two-byte header, followed by its Adler-32
// checksum), as a compressed movie header holds it: the server reads such a header's tracks
// itself where a trim keeps what they say.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace LobrinServer {

/// The bytes that the zlib stream `stream` holds, which must be exactly `size` of them; nothing
/// when the stream is damaged, uses a preset dictionary, ends early, holds another number of bytes
/// or fails its checksum.
std::optional<std::string> InflateZlib(std::string_view stream, size_t size);

} // namespace LobrinServer
