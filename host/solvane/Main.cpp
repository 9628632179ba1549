// solvane: a small host that loads the importer plug-in and drives it as an editor would.
#include "host/output/UsageError.h"
#include "host/solvane/CommandLine.h"
#include "host/suites/HostServices.h"
#include "platform/application/ApplicationType.h"
#include "platform/core/Text.h"
#include "platform/foundation/Alert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

/// A closed standard descriptor would go to the next file opened, the engine's log say, and what
/// the command prints would land in that file. Each closed one is taken by the null device, opened
/// the other way round, so that using it fails as it did.
void HoldClosedStandardDescriptors()
{
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, since those below are open.
        const int taken = open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (taken >= 0 && taken != descriptor) {
            dup2(taken, descriptor);
            close(taken);
        }
    }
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
    HoldClosedStandardDescriptors();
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
