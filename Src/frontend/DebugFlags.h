// The importer's configuration flags. They live in the host's debug database and are read afresh at
// each use, so a change takes effect at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// True only for the exact text "true".
bool GetDebugDatabaseBool(std::string_view key, bool defaultValue);

/// Reads as far as there are decimal digits, after blanks and a sign; 0 when there are none.
int32_t GetDebugDatabaseInt(std::string_view key, int32_t defaultValue);

std::string FormatDebugDatabaseInt(int32_t value);

namespace DebugFlags {

struct BoolFlag
{
    std::string_view key;
    bool defaultValue;

    bool IsOn() const { return GetDebugDatabaseBool(key, defaultValue); }
};

struct IntFlag
{
    std::string_view key;
    int32_t defaultValue;

    bool IsOn() const { return GetDebugDatabaseInt(key, defaultValue) != 0; }
};

// Opening and reporting
constexpr BoolFlag kPreflightExternalReferences{"QT.PreflightExternalReferences", true};
constexpr BoolFlag kTraceInterleave{"QT.TraceInterleave", false};

// Passed on to the movie client
constexpr BoolFlag kResolveDataReferences{"NQResolveQTDataRefs", true};
constexpr BoolFlag kLegacyCodecsAndGamma{"LegacyQTCodecsAndGamma", false};
constexpr BoolFlag kUseSourceGammaLevel{"QTUseSourceGammaLevel", false};

// Which codecs are decoded in process, and how
constexpr IntFlag kEnableDirectProResDecode{"QT.EnableDirectProResDecode", 1};
constexpr BoolFlag kDownsampleAll4444{"ProResDirectDecompressor.downsampleAll4444", false};
constexpr BoolFlag kAnimationNativeDecoder{"Tovaline.AnimationNativeDecoderEnabled", true};
constexpr BoolFlag kDisableNativeDNxHD{"QT.DisableNativeDNxHDDecode", false};
constexpr BoolFlag kDisableNativeJPEG{"QT.DisableNativeJPEGDecode", false};
constexpr BoolFlag kForceDeepDNxHDTo8Bit{"Tovaline.ForceDeepDNxHD709DecodeTo8bit", false};
constexpr BoolFlag kSendDNxHDAlphaToClient{"Tovaline.SendDNxHDCompressedAlphaToQuickTime", false};

// Compressed audio. The demuxer's owner reads these once and keeps the answers.
constexpr BoolFlag kDisableDemuxerIndexing{"MPEGDisableMainConceptIndexing", false};
constexpr BoolFlag kAllAudioRandomAccess{"MPEGAllAudioRandomAccess", true};
constexpr BoolFlag kAACAudioRandomAccess{"MPEGAACAudioRandomAccess", false};

} // namespace DebugFlags
