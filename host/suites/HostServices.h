// Everything that the host offers a plug-in. The tables and their state exist once in a process,
// because a plug-in keeps the suites that it has acquired for good.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/Suites.h"

#include <optional>
#include <string>
#include <vector>

namespace Solvane {

HostParams* GetHostParams();

/// The text of a host string as UTF-8; the string is disposed of.
std::string TakeHostString(HostString& string);

extern const BasicSuite kBasicSuite;
extern const MemoryFunctions kMemoryFunctions;

extern const AsyncFileReaderSuite kAsyncFileReaderSuite;
extern const MediaAcceleratorSuite kMediaAcceleratorSuite;
extern const MemoryManagerSuite kMemoryManagerSuite;
extern const SequenceInfoSuite kSequenceInfoSuite;
extern const StringSuite kStringSuite;
extern const SvPix2Suite kSvPix2Suite;
extern const SvPixCacheSuite kSvPixCacheSuite;
extern const SvPixCreatorSuite kSvPixCreatorSuite;
extern const SvPixSuite kSvPixSuite;
extern const UsageReportingSuite kUsageReportingSuite;

/// Sends the importer's usage events to the trace channel "Usage", where its reports go too.
void InstallUsageLogger();

/// What the native road left to the movie client, and why, as the importer's usage events told
/// it while a movie was opened and described.
struct DecodeFallback
{
    bool isVideo;
    std::string codec;  ///< The four-character code.
    std::string reason; ///< Empty when the importer gave none.

    bool operator==(const DecodeFallback&) const = default;
};

/// The importer tells them on the thread that opens the movie, which keeps them until it takes
/// them.
std::vector<DecodeFallback> TakeDecodeFallbacks();

/// Why the importer refused the trim that it was last asked for on this thread, once the server
/// had written it: its copy would be described otherwise than its source. Nothing when the
/// importer refused none, or told no reason.
std::optional<std::string> TakeTrimRefusal();

} // namespace Solvane
