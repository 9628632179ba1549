// The movie client: imports, in a server process of its own, what the native readers cannot.
#pragma once

#include "platform/foundation/InterfaceRef.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LobrinClient {

/// The configuration flag that makes the client unavailable when it is "true".
constexpr std::string_view kDisabledFlag = "LobrinClient.Disabled";

class ILobrinClient
{
public:
    virtual ~ILobrinClient() = default;

    /// Whether the server is installed and allowed. Asking does not start it.
    virtual bool IsAvailable() const = 0;

    /// The versions of the libraries that the server imports with; none while it is unavailable.
    virtual void GetVersionNumbers(std::vector<uint32_t>& versions) const = 0;

    /// Each extension of the files that the server opens, with the name of their format, such as
    /// ("mov", "QuickTime / MOV"); consecutive pairs share a name. None while it is unavailable.
    virtual void
    GetFileExtensions(std::vector<std::pair<std::string, std::string>>& extensions) const = 0;

    /// The video codecs that the server decodes, by the code that a movie gives them (first
    /// character in the highest byte) and the name that the user knows them by. None while it
    /// is unavailable.
    virtual void GetCodecList(std::vector<std::pair<uint32_t, std::u16string>>& codecs) const = 0;

    /// The name that the user knows a sound compressor by, such as "AAC (Advanced Audio Coding)";
    /// empty for a code that the libraries do not know.
    virtual std::u16string GetAudioFormatName(uint32_t format) const = 0;
};

KVL::InterfaceRef<ILobrinClient> Create();

/// Where the server is installed: beside this library and the plug-in.
std::string GetServerPath();

/// Starts `path` in place of the installed server from now on, with the same arguments and
/// descriptors, or the installed one again when it is empty. For a fuzzer that plays the server.
void UseServerProgram(std::string path);

/// Whether the server is installed and not turned off by kDisabledFlag.
bool IsServerAllowed();

} // namespace LobrinClient
