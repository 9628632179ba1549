/*
 * Reports audio codecs to the host's usage suite and decode events to the usage logger. Audio
 * kinds are first turned into four-character codes and then take the same path as codes that the
 * caller already has. Both routes are optional: where the suite or the logger is not to be had,
 * the call does nothing and tells the caller nothing.
 */
#include "Src/native/UsageReports.h"

#include "platform/core/UsageLogger.h"

namespace {

struct AudioKindName
{
    int32_t kind;
    // Shorter names are padded with a space to four characters, as each becomes a FourCC.
    char name[5];
};

constexpr AudioKindName kAudioKindNames[] = {
    {1, "mp1 "},  {2, "mp2 "},  {3, "mp3 "},  {4, "PCM "},  {5, "ac-3"},
    {6, "AAC2"},  {7, "AAC "},  {8, "DTS "},  {13, "HDMV"}, {14, "TLCM"},
    {15, "AMR "}, {16, "AACP"}, {17, "WMA "}, {18, "RAW "}, {19, "ALAW"},
    {20, "AIFF"}, {21, "SLCM"}, {22, "ULAW"}, {23, "WACM"}, {24, "WICM"},
};

FourCC NameAudioKind(int32_t kind)
{
    for (const AudioKindName& entry : kAudioKindNames) {
        if (entry.kind == kind) {
            return MakeFourCC(entry.name);
        }
    }
    // Kinds without a row, such as 9 to 12, end up here.
    return MakeFourCC("UKWN");
}

} // namespace

void ReportAudioFourCC(const BasicSuite* basicSuite, FourCC format, const std::u16string& path)
{
    if (const auto* suite = basicSuite ? AcquireSuite<UsageReportingSuite>(*basicSuite) : nullptr) {
        suite->ReportAudioCodec(path.c_str(), u"", format);
    }
}

void ReportAudioUsage(const BasicSuite* basicSuite, int32_t kind, const std::u16string& path)
{
    ReportAudioFourCC(basicSuite, NameAudioKind(kind), path);
}

void LogDecodeEvent(std::string_view mediaType, FourCC codec, std::string_view fallbackReason)
{
    const auto logger = vodurav::config::UsageLogger::Get();
    if (!logger) {
        return;
    }
    // The reason alone decides how the event is logged: an empty one gives "FALSE" and "Natively
    // decoded", any other gives "TRUE" and the reason itself.
    const bool isNative = fallbackReason.empty();
    logger->LogEvent({{"Importers", "Decode"},
                      "zel_qt_native",
                      {{"direction", "DECODE"},
                       {"mediatype", std::string(mediaType)},
                       {"fourcc", FourCCToText(codec)},
                       {"qt_server_was_used", isNative ? "FALSE" : "TRUE"},
                       {"reasons_for_fallback_if_any",
                        std::string(isNative ? "Natively decoded" : fallbackReason)}}});
}
