// Inflates a zlib stream (a deflated one behind its two-byte header, followed by its Adler-32
// checksum), as a compressed movie header holds it: the server reads such a header's tracks
// itself where a trim keeps what they say.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace LobrinServer {

/// The bytes that the zlib stream `stream` holds, at most `room` of them; nothing when the stream
/// is damaged, uses a preset dictionary, ends early, holds more than `room` or fails its checksum.
/// A compressed movie header states its plain size, which zlib's own inflation takes for room
/// alone: a header that states more than it holds is read so by the demuxer too.
std::optional<std::string> InflateZlib(std::string_view stream, size_t room);

} // namespace LobrinServer
