// The importer's state for one open file. The host keeps it in its private-data slot, and the
// selectors' handlers work on it.
#pragma once

#include "platform/abi/HostParams.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ImportFileInstance;
class QTNativeReader;

template <class Importer>
class SvImportModule
{
public:
    virtual ~SvImportModule() = default;
    virtual void SetHostParams(HostParams* params) { hostParams = params; }

    HostParams* hostParams = nullptr;
};

class Tovaline : public SvImportModule<Tovaline>
{
public:
    using ReferenceMap = std::map<uint32_t, std::u16string>;

    /// Until the host has asked for the description, opening never starts the movie client.
    bool infoRequested = false;
    /// Whether the native reader, rather than the movie client, serves that kind of media.
    bool nativeVideo = false;
    bool nativeAudio = false;

    /// The movie's references to other files: for its video, and for its audio.
    ReferenceMap referenceMapA;
    ReferenceMap referenceMapB;

    std::u16string filePath;
    uint32_t decoderPoolId = 0;
    FourCC fileType = 0;

    /// Shared with the asynchronous importers, which may outlive the instance.
    std::shared_ptr<QTNativeReader> nativeReader;
    std::shared_ptr<ImportFileInstance> clientFile;

    /// The native reader's durations hold wherever the client agrees on the rates.
    bool nativeTimingPreferred = false;
    std::vector<std::u16string> externalReferences;
};
