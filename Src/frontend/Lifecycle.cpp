/*
 * Starts and stops the module and lets go of single files. The start fills the movie client and
 * the media accelerator suite, which the getters at the end then hand to the other selectors.
 * Quieting and closing act on one instance's two readers and leave that shared state alone.
 */
#include "Src/frontend/Lifecycle.h"

#include "Src/frontend/client/ImportFileInstance.h"

#include "Src/frontend/ContentStateCache.h"
#include "Src/frontend/DebugFlags.h"
#include "Src/frontend/HostSuites.h"
#include "Src/frontend/Tovaline.h"
#include "Src/native/QTNativeReader.h"
#include "platform/core/Hashes.h"

#include <cstring>

namespace {

KVL::InterfaceRef<LobrinClient::ILobrinClient> gClient;
const MediaAcceleratorSuite* gMediaAcceleratorSuite = nullptr;

/// Changes with whatever changes the descriptions that the importer gives, and only then.
std::string MakeFileInfoVersion()
{
    std::vector<uint32_t> versions;
    gClient->GetVersionNumbers(versions);

    vodurav::utility::MixHash hash;
    hash.Mix("QT::FileInfoVersion");
    for (const uint32_t version : versions) {
        hash.Mix(version);
    }
    if (DebugFlags::kEnableDirectProResDecode.IsOn()) {
        hash.Mix(uint32_t{1}).Mix(uint32_t{2});
    }
    return HashValueToGuid(hash).AsUTF8String();
}

} // namespace

ImportResult InitImporter(ImporterInfoRecord* info, HostParams* hostParams)
{
    if (!hostParams) {
        return ImportResult::NoHostParams;
    }
    if (!info) {
        return ImportResult::OtherError;
    }
    // The order matters: GetHostSuite finds nothing until the cache has its basic suite, and
    // MakeFileInfoVersion below calls through gClient.
    StartHostSuites(hostParams->GetBasicSuite());
    gClient = LobrinClient::Create();
    gMediaAcceleratorSuite = GetHostSuite<MediaAcceleratorSuite>();

    info->canOpen = 1;
    info->canTrim = 1;
    info->canManageFileSets = 1;
    info->canAnalyze = 1;
    info->canReadTimeInfo = 1;
    info->canReadAsynchronously = 1;
    info->canListInputFiles = 1;
    std::memcpy(info->fileInfoVersion, MakeFileInfoVersion().c_str(), kGuidTextSize);
    return ImportResult::Ok;
}

ImportResult ShutdownImporter()
{
    // The suite cache stays: accessors all over the importer hold on to its suites.
    gClient.Reset();
    ContentStateCache::Instance().Clear();
    return ImportResult::Ok;
}

ImportResult QuietFile(Tovaline& instance)
{
    // Both reader objects stay in the instance. OpenFile takes their presence as the sign of a
    // reopening and revives them instead of building new ones.
    if (instance.nativeReader) {
        instance.nativeReader->CloseFiles();
    }
    if (instance.clientFile) {
        instance.clientFile->Quiet();
    }
    return ImportResult::Ok;
}

ImportResult CloseFile(Tovaline& instance)
{
    // Both members are empty before either reader's destructor runs.
    auto nativeReader = std::move(instance.nativeReader);
    auto clientFile = std::move(instance.clientFile);
    // The native reader's share goes first, then the client's. A reader that is also held
    // elsewhere lives on until that holder lets go.
    nativeReader.reset();
    clientFile.reset();
    return ImportResult::Ok;
}

const KVL::InterfaceRef<LobrinClient::ILobrinClient>& GetClient()
{
    return gClient;
}

bool IsClientAvailable()
{
    // The pointer is tested first, so this may be asked before the start and after the stop.
    return gClient && gClient->IsAvailable();
}

const MediaAcceleratorSuite* GetMediaAcceleratorSuite()
{
    return gMediaAcceleratorSuite;
}
