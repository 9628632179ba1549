/*
 * Answers what the server can import by asking the libraries linked into this process, so no
 * question here starts the server. The lists are cleared first and stay empty unless
 * IsServerAllowed agrees; the name of a sound format is given regardless. That check and the path
 * it tests both go through GetServerPath, so a program set by UseServerProgram decides
 * availability too.
 */
#include "platform/client/LobrinClient.h"

#include "platform/client/Demuxers.h"

#include "platform/core/DebugDatabase.h"
#include "platform/core/Text.h"
#include "platform/foundation/Module.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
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

    void
    GetFileExtensions(std::vector<std::pair<std::string, std::string>>& extensions) const override
    {
        extensions.clear();
        if (!IsAvailable()) {
            return;
        }
        for (const char* name : LobrinProtocol::kDemuxers) {
            // A demuxer that the libraries were built without is skipped, as is one that names no
            // extensions.
            const AVInputFormat* format = av_find_input_format(name);
            if (!format || !format->extensions) {
                continue;
            }
            const std::string longName = format->long_name ? format->long_name : name;
            std::string_view list = format->extensions;
            while (!list.empty()) {
                // For "mov,mp4" the comma is at 3, so "mov" is added and four characters go. For
                // "mp4" the search fails and gives the list's size, 3, and the second min keeps
                // the removal within the list, which ends the loop.
                const size_t comma = std::min(list.find(','), list.size());
                extensions.emplace_back(list.substr(0, comma), longName);
                list.remove_prefix(std::min(comma + 1, list.size()));
            }
        }
    }

    void GetCodecList(std::vector<std::pair<uint32_t, std::u16string>>& codecs) const override
    {
        codecs.clear();
        if (!IsAvailable()) {
            return;
        }
        // Each video codec that decodes, by the first code that a movie may give it.
        const AVCodecTag* const tags[] = {avformat_get_mov_video_tags(), nullptr};
        for (const AVCodecDescriptor* codec = avcodec_descriptor_next(nullptr); codec;
             codec = avcodec_descriptor_next(codec)) {
            unsigned tag = 0;
            if (codec->type == AVMEDIA_TYPE_VIDEO && avcodec_find_decoder(codec->id) &&
                av_codec_get_tag2(tags, codec->id, &tag) && tag != 0) {
                // The libraries' tag has its first character in the lowest byte, while callers
                // expect it in the highest.
                codecs.emplace_back(
                    __builtin_bswap32(tag),
                    vodurav::utility::UTF8to16(codec->long_name ? codec->long_name : codec->name));
            }
        }
    }

    std::u16string GetAudioFormatName(uint32_t format) const override
    {
        // The libraries' tags have the first character in the lowest byte.
        const AVCodecTag* const tags[] = {avformat_get_mov_audio_tags(), nullptr};
        // An unknown code becomes AV_CODEC_ID_NONE, which has no descriptor, so the name comes out
        // empty.
        const AVCodecDescriptor* codec =
            avcodec_descriptor_get(av_codec_get_id(tags, __builtin_bswap32(format)));
        return codec && codec->long_name ? vodurav::utility::UTF8to16(codec->long_name)
                                         : std::u16string();
    }
};

// Guards gServerProgram, which may be replaced while other threads ask for the path.
std::mutex gServerLock;
/// In place of the installed server; empty for that one.
std::string gServerProgram;

} // namespace

std::string GetServerPath()
{
    {
        const std::lock_guard lock(gServerLock);
        if (!gServerProgram.empty()) {
            return gServerProgram;
        }
    }
    // Looked up once, on the first call that finds no replacement, and after the lock is released.
    // Clearing the replacement later brings this same path back.
    static const std::string path = FindServer().string();
    return path;
}

void UseServerProgram(std::string path)
{
    const std::lock_guard lock(gServerLock);
    gServerProgram = std::move(path);
}

bool IsServerAllowed()
{
    // Only the exact text "true" turns the server off, and then the file is not looked at. Nothing
    // is remembered between calls, so a server that is installed or removed later is noticed.
    return vodurav::debug::DebugDatabase::Instance().GetEntry(kDisabledFlag, "false") != "true" &&
           access(GetServerPath().c_str(), X_OK) == 0;
}

KVL::InterfaceRef<ILobrinClient> Create()
{
    return KVL::MakeRef<Client>();
}

} // namespace LobrinClient
