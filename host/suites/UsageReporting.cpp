// Usage reports and events become lines on the trace channel "Usage", and go nowhere else.
#include "host/suites/HostServices.h"
#include "platform/core/Text.h"
#include "platform/core/Trace.h"
#include "platform/core/UsageLogger.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <utility>

namespace Solvane {
namespace {

using vodurav::utility::UTF16to8;

vodurav::debug::TraceSite gTrace("Usage", 1);

/// The importer's words for a fallback that it cannot explain, which tell a person nothing.
constexpr std::string_view kNoReason = "Unknown reason";

thread_local std::vector<DecodeFallback> gFallbacks;
thread_local std::optional<std::string> gTrimRefusal;

/// A decode event of the native road that leaves a track to the movie client. Each track of a
/// movie is told once or more.
void KeepFallback(const vodurav::config::UsageEvent& event)
{
    const auto value = [&](const std::string& key) {
        const auto found = event.properties.find(key);
        return found != event.properties.end() ? found->second : std::string();
    };
    const std::string media = value("mediatype");
    if (value("direction") != "DECODE" || value("qt_server_was_used") != "TRUE" ||
        (media != "VIDEO" && media != "AUDIO")) {
        return;
    }
    std::string reason = value("reasons_for_fallback_if_any");
    if (reason == kNoReason) {
        reason.clear();
    }
    DecodeFallback fallback{media == "VIDEO", value("fourcc"), std::move(reason)};
    if (std::ranges::find(gFallbacks, fallback) == gFallbacks.end()) {
        gFallbacks.push_back(std::move(fallback));
    }
}

/// A trim that the importer refused after the server had written it, and why.
void KeepTrimRefusal(const vodurav::config::UsageEvent& event)
{
    const auto found = event.properties.find("reason_for_refusal");
    if (event.path == std::vector<std::string>{"Importers", "Trim"} &&
        found != event.properties.end()) {
        gTrimRefusal = found->second;
    }
}

SuiteResult ReportVideoCodec(const char16_t* path, const char16_t*, FourCC codec)
{
    gTrace.Write("video codec '{}' in {}", FourCCToText(codec), UTF16to8(path));
    return kSuiteOk;
}

SuiteResult ReportAudioCodec(const char16_t* path, const char16_t*, FourCC codec)
{
    gTrace.Write("audio codec '{}' in {}", FourCCToText(codec), UTF16to8(path));
    return kSuiteOk;
}

class TracingUsageLogger final : public vodurav::config::UsageLogger
{
public:
    void LogEvent(const vodurav::config::UsageEvent& event) override
    {
        std::string properties;
        for (const auto& [key, value] : event.properties) {
            properties += fmt::format(" {}=\"{}\"", key, value);
        }
        gTrace.Write("{} {}:{}", fmt::join(event.path, "/"), event.category, properties);
        KeepFallback(event);
        KeepTrimRefusal(event);
    }
};

} // namespace

const UsageReportingSuite kUsageReportingSuite{ReportVideoCodec, ReportAudioCodec};

void InstallUsageLogger()
{
    vodurav::config::UsageLogger::Install(std::make_shared<TracingUsageLogger>());
}

std::vector<DecodeFallback> TakeDecodeFallbacks()
{
    return std::exchange(gFallbacks, {});
}

std::optional<std::string> TakeTrimRefusal()
{
    return std::exchange(gTrimRefusal, std::nullopt);
}

} // namespace Solvane
