// Tells the host which codecs its movies use, and which road they took.
#pragma once

#include "platform/abi/Suites.h"

#include <string>

/// Both do nothing without a basic suite, or when the host takes no reports.
void ReportAudioFourCC(const BasicSuite* basicSuite, FourCC format, const std::u16string& path);
/// `kind` is the demuxer's number for the kind of compressed audio.
void ReportAudioUsage(const BasicSuite* basicSuite, int32_t kind, const std::u16string& path);

/// The usage event of one kind of media, "VIDEO" or "AUDIO". A native decode has no reason.
void LogDecodeEvent(std::string_view mediaType, FourCC codec, std::string_view fallbackReason);
