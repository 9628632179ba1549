// Compiles a script's blocks and statements into a flat list with jumps.
#pragma once

#include "engine/script/language/ScriptProgram.h"

namespace Script {

/// Adds the script's statements and variables to the program. Throws CompileError.
void CompileStatements(std::string_view text, Program& program);

} // namespace Script
