// The movie client: imports, in a server process of its own, what the native readers cannot.
#pragma once

#include "platform/foundation/InterfaceRef.h"

#include <cstdint>
#include <string>
#include <string_view>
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

    /// The name that the user knows a sound compressor by, such as "AAC (Advanced Audio Coding)";
    /// empty for a code that the libraries do not know.
    virtual std::u16string GetAudioFormatName(uint32_t format) const = 0;
};

KVL::InterfaceRef<ILobrinClient> Create();

/// Where the server is installed: beside this library and the plug-in.
std::string GetServerPath();

/// Whether the server is installed and not turned off by kDisabledFlag.
bool IsServerAllowed();

} // namespace LobrinClient
