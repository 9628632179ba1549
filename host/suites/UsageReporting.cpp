// Usage reports and events become lines on the trace channel "Usage", and go nowhere else.
#include "host/suites/HostServices.h"
#include "platform/core/Text.h"
#include "platform/core/Trace.h"
#include "platform/core/UsageLogger.h"

#include <fmt/format.h>

namespace Solvane {
namespace {

using vodurav::utility::UTF16to8;

vodurav::debug::TraceSite gTrace("Usage", 1);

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
    }
};

} // namespace

const UsageReportingSuite kUsageReportingSuite{ReportVideoCodec, ReportAudioCodec};

void InstallUsageLogger()
{
    vodurav::config::UsageLogger::Install(std::make_shared<TracingUsageLogger>());
}

} // namespace Solvane
