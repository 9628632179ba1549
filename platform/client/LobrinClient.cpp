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
    bool IsAvailable() const override
    {
        return vodurav::debug::DebugDatabase::Instance().GetEntry(kDisabledFlag, "false") !=
                   "true" &&
               access(mServerPath.c_str(), X_OK) == 0;
    }

    void GetVersionNumbers(std::vector<uint32_t>& versions) const override
    {
        versions.clear();
        if (IsAvailable()) {
            versions.push_back(avformat_version());
            versions.push_back(avcodec_version());
        }
    }

private:
    const std::filesystem::path mServerPath = FindServer();
};

} // namespace

KVL::InterfaceRef<ILobrinClient> Create()
{
    return KVL::MakeRef<Client>();
}

} // namespace LobrinClient
