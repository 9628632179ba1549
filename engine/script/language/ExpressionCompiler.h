// Compiles one expression into postfix code.
#pragma once

#include "engine/script/language/ScriptProgram.h"

namespace Script {

/// How deep parentheses, and blocks, may nest. Scripts come from files and the compiler recurses.
inline constexpr uint32_t kMaxNesting = 256;
inline constexpr const char* kNestedTooDeeply = "Nested too deeply.";

struct Expression
{
    Code code;
    /// It reads only variables that are known when compiling, and calls no host function.
    bool constant = true;
    bool callsHostFunction = false;

    bool RefersTo(size_t variableSlot) const;
};

/// Compiles the whole text and marks the variables that it reads as used. Throws CompileError,
/// positioned behind the last parenthesis passed.
Expression CompileExpression(std::string_view text, bool resultRequired,
                             const CVariableIndex& scope, Program& program);

} // namespace Script
