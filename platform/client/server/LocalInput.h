// Opens a movie for the server: local files only, through a fixed list of demuxers, so that no
// playlist, network address or other protocol is ever followed.
#pragma once

#include "platform/client/Protocol.h"

#include <memory>
#include <span>
#include <string>

struct AVFormatContext;

namespace LobrinServer {

struct InputCloser
{
    void operator()(AVFormatContext* context) const;
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

/// The movie that the client holds open is read through `descriptor` whenever `path` is named,
/// whatever the path names by now: a server started again after the last one died reads the very
/// file that was imported, never one put in its place. -1 holds none, and paths are opened as
/// they stand.
void HoldMovie(const std::string& path, int descriptor);

/// The files of the movie's media that earlier servers opened: each opening of one of their paths
/// from now on must find that very file as it was. Forgets whatever was known or refused before.
void KnowMediaFiles(std::span<const LobrinProtocol::MediaFile> files);

/// Those known, then those opened since, in the order in which they were first opened.
std::span<const LobrinProtocol::MediaFile> GetMediaFiles();

/// Whether a file of the movie's media was refused since KnowMediaFiles, for not being the file
/// that was opened at its path before.
bool IsMediaChanged();

/// A regular file opened for reading, or -1: the held movie when `path` names it, and beside a held
/// movie the file known at that path, unchanged, or one opened there for the first time.
int OpenMovieFile(const char* path);

/// The QuickTime family, AIFF and AIFC, DV streams and PICT stills. Null for anything else. Without
/// `followReferences` a movie's aliases to media in other files are left unopened. `withoutEdits`
/// reads a movie's tracks as their media lie, their edit lists left to the caller.
InputPtr OpenLocalInput(const std::string& path, bool followReferences = true,
                        bool withoutEdits = false);

} // namespace LobrinServer
