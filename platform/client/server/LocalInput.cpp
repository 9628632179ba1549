#include "platform/client/server/LocalInput.h"

#include "platform/client/Demuxers.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {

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
    AVFormatContext* context = nullptr;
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
