#include "platform/client/server/LocalInput.h"

#include "platform/client/Demuxers.h"
#include "platform/foundation/RegularFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>
#include <unistd.h>

namespace LobrinServer {
namespace {

using OpenFunction = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

std::string gHeldPath;
int gHeldDescriptor = -1;

/// The libraries' own way of opening a file, which every context starts with.
OpenFunction gDefaultOpen = nullptr;

/// The movie and every file that its aliases name must be regular files: opening a pipe or a
/// device could wait for ever. The file is opened and examined first; the libraries then open
/// that very file again through its descriptor, whatever its path names by now.
int OpenRegularFilesOnly(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                         AVDictionary** options)
{
    constexpr std::string_view kProtocol = "file:";
    const char* path =
        std::strncmp(url, kProtocol.data(), kProtocol.size()) == 0 ? url + kProtocol.size() : url;
    const int file = OpenMovieFile(path);
    if (file < 0) {
        return AVERROR(EACCES);
    }
    const std::string opened = "file:/proc/self/fd/" + std::to_string(file);
    const int result = gDefaultOpen(context, io, opened.c_str(), flags, options);
    close(file);
    return result;
}

} // namespace

void HoldMovie(const std::string& path, int descriptor)
{
    gHeldPath = descriptor >= 0 ? path : std::string();
    gHeldDescriptor = descriptor;
}

int OpenMovieFile(const char* path)
{
    if (gHeldDescriptor < 0 || gHeldPath != path) {
        return KVL::OpenRegularFile(path);
    }
    // A description of its own, so that readers of the movie do not move each other's offset.
    const std::string held = "/proc/self/fd/" + std::to_string(gHeldDescriptor);
    return KVL::OpenRegularFile(held.c_str());
}

void InputCloser::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

InputPtr OpenLocalInput(const std::string& path, bool followReferences)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", LobrinProtocol::kDemuxerList, 0);
    // A movie's media may lie in other files beside it, named by aliases; they are followed
    // there and below, never by an absolute path, and only through the file protocol.
    av_dict_set(&options, "enable_drefs", followReferences ? "1" : "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        av_dict_free(&options);
        return nullptr;
    }
    gDefaultOpen = context->io_open;
    context->io_open = OpenRegularFilesOnly;
    // "file:" keeps a name with a colon from being read as another protocol.
    const int opened = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return nullptr;
    }
    InputPtr input(context);
    return avformat_find_stream_info(context, nullptr) >= 0 ? std::move(input) : nullptr;
}

} // namespace LobrinServer
