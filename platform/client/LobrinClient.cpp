#include "platform/client/LobrinClient.h"

#include "platform/core/DebugDatabase.h"
#include "platform/core/Text.h"
#include "platform/foundation/Module.h"

#include <filesystem>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LobrinClient {
namespace {

constexpr char kServerName[] = "lobrin-server";

/// The server is installed beside this library and the plug-in.
std::filesystem::path FindServer()
{
    KVL::ObjectPtr<KVL::Module> library;
    KVL::Module::Create(kServerName, library);
    return std::filesystem::path(vodurav::utility::UTF16to8(library->GetPath()))
        .replace_filename(kServerName);
}

class Client final : public ILobrinClient
{
public:
    bool IsAvailable() const override { return IsServerAllowed(); }

    void GetVersionNumbers(std::vector<uint32_t>& versions) const override
    {
        versions.clear();
        if (IsAvailable()) {
            versions.push_back(avformat_version());
            versions.push_back(avcodec_version());
        }
    }

    std::u16string GetAudioFormatName(uint32_t format) const override
    {
        // The libraries' tags have the first character in the lowest byte.
        const AVCodecTag* const tags[] = {avformat_get_mov_audio_tags(), nullptr};
        const AVCodecDescriptor* codec =
            avcodec_descriptor_get(av_codec_get_id(tags, __builtin_bswap32(format)));
        return codec && codec->long_name ? vodurav::utility::UTF8to16(codec->long_name)
                                         : std::u16string();
    }
};

} // namespace

std::string GetServerPath()
{
    static const std::string path = FindServer().string();
    return path;
}

bool IsServerAllowed()
{
    return vodurav::debug::DebugDatabase::Instance().GetEntry(kDisabledFlag, "false") != "true" &&
           access(GetServerPath().c_str(), X_OK) == 0;
}

KVL::InterfaceRef<ILobrinClient> Create()
{
    return KVL::MakeRef<Client>();
}

} // namespace LobrinClient
