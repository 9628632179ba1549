// Starting another program.
#pragma once

#include "engine/foundation/process/CUlPipe.h"
#include "engine/foundation/text/CUlString.h"

/// True when the program was started. No shell is involved. A program without a folder is looked
/// for in PATH. Blanks separate the arguments, double quotes group them, and \" is a double quote.
/// An empty working folder is the current one. `minimized` means nothing on this system.
///
/// With `pipe`, the caller gets a connection to the program's input, output and error output (also
/// on failure), and `wait` is ignored.
bool RunCommandLine(const CUlString& program, const CUlString& arguments,
                    const CUlString& workingFolder, bool minimized, std::unique_ptr<CUlPipe>* pipe,
                    bool wait);
