// solvane: a small host that loads the importer plug-in and drives it as an editor would.
#include "host/output/UsageError.h"
#include "host/solvane/CommandLine.h"
#include "host/suites/HostServices.h"
#include "platform/application/ApplicationType.h"
#include "platform/core/Text.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/PendingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

/// The signals that ask a command to stop, with what it then says.
constexpr std::array<std::pair<int, std::string_view>, 3> kStopSignals = {{
    {SIGTERM, "solvane: stopped by SIGTERM\n"},
    {SIGINT, "solvane: stopped by SIGINT\n"},
    {SIGHUP, "solvane: stopped by SIGHUP\n"},
}};

/// Outputs are written without a name until they are whole, so a command that stops leaves
/// nothing but the names that files have for a moment where the file system lacks nameless ones.
/// The handler removes those, says why the command ends, and ends it by the same signal, as the
/// caller expects. Only async-signal-safe calls.
void StopCleanly(int signal)
{
    KVL::RemovePendingNames();
    for (const auto& [number, text] : kStopSignals) {
        if (number == signal) {
            [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        }
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

/// Only the host stops on a signal this way: the engine and the plug-in install no handler.
void StopCleanlyOnSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = StopCleanly;
    // A second signal while the first is handled ends the process at once, as without a handler.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const auto& [number, text] : kStopSignals) {
        struct sigaction earlier;
        // A signal that the caller ignores stays ignored, as nohup asks.
        if (sigaction(number, nullptr, &earlier) == 0 && earlier.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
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
    StopCleanlyOnSignals();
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
