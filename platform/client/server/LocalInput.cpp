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

InputPtr OpenLocalInput(const std::string& path)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", LobrinProtocol::kDemuxerList, 0);
    // References to other files are followed by the importer itself, never here.
    av_dict_set(&options, "enable_drefs", "0", 0);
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
