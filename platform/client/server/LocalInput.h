// Opens a movie for the server: local files only, through a fixed list of demuxers, so that no
// playlist, network address or other protocol is ever followed.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

namespace LobrinServer {

struct InputCloser
{
    void operator()(AVFormatContext* context) const;
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

/// The QuickTime family, AIFF and AIFC, DV streams and PICT stills. Null for anything else. Without
/// `followReferences` a movie's aliases to media in other files are left unopened.
InputPtr OpenLocalInput(const std::string& path, bool followReferences = true);

} // namespace LobrinServer
