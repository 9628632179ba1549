// A few fields of a QuickTime movie's header, read straight from its file where the demuxer
// leaves them out or mends them: a track's time scale and edits, the movie's poster time, and
// whether its samples lie in fragments. Each reader opens the file for itself and looks at no
// more than the atoms on its way to the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct AVFormatContext;

namespace LobrinServer {

/// The path of the movie's file, which the demuxer may name with its protocol.
std::string PathOf(const AVFormatContext& input);

/// Whether the movie's samples lie in fragments, which its 'mvex' atom announces.
bool IsFragmented(const AVFormatContext& input);

/// Reads a value from the header atom `type` below the atom `parent` of the track whose ID is
/// `trackId`: the field at `at`, which version 1 moves on by `wider` bytes. Nothing when the movie
/// does not say; `missing` when the track has no such parent.
std::optional<uint32_t> ReadTrackField(const std::string& path, int trackId,
                                       const char (&parent)[5], const char (&type)[5], size_t at,
                                       size_t wider, std::optional<uint32_t> missing);

/// The media time scale of the track whose ID is `trackId`; nothing when the movie does not say.
std::optional<uint32_t> ReadMediaTimeScale(const std::string& path, int trackId);

/// The poster time of a QuickTime movie's header, in units of 1 / `timeScale`; 0 for a file that
/// gives none.
int32_t ReadPosterTime(const std::string& path, int32_t timeScale);

} // namespace LobrinServer
