// Reads solvane's command line.
#pragma once

#include "host/solvane/Command.h"

#include <memory>

namespace Solvane {

/// Applies the options that come before the command, and returns the command ready to run. Null
/// when help was asked for and has been printed. Throws UsageError.
std::unique_ptr<Command> ParseCommandLine(int argumentCount, char** arguments);

} // namespace Solvane
