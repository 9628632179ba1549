// solvane: a small host that loads the importer plug-in and drives it as an editor would.
#include "host/output/UsageError.h"
#include "host/solvane/CommandLine.h"
#include "host/suites/HostServices.h"
#include "platform/application/ApplicationType.h"
#include "platform/core/Text.h"
#include "platform/foundation/Alert.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitBadUsage = 2;

/// What the plug-in said of exceptions. It is kept back so that a failure stays one line.
std::string gAlerts;

/// One line, whatever the names in it hold: their control characters are shown as escapes.
void Tell(const std::string& line)
{
    std::fprintf(stderr, "solvane: %s\n", vodurav::utility::EscapeControls(line).c_str());
}

void Run(Solvane::Command& command)
{
    SVH::SetApplicationType(SVH::ApplicationType::Editor);
    Solvane::InstallUsageLogger();
    KVL::SetUnhandledExceptionAlertHandler([](std::string_view text) {
        gAlerts.append(" ").append(text);
        return false;
    });
    command.Run(Solvane::Plugin());
}

} // namespace

int main(int argumentCount, char** arguments)
{
    try {
        if (const auto command = Solvane::ParseCommandLine(argumentCount, arguments)) {
            Run(*command);
        }
    } catch (const Solvane::UsageError& error) {
        Tell(std::string(error.what()) + " (try --help)");
        return kExitBadUsage;
    } catch (const std::exception& error) {
        Tell(error.what() + gAlerts);
        return kExitFailure;
    }
    if (!gAlerts.empty()) {
        Tell("warning:" + gAlerts);
    }
    return kExitSuccess;
}
