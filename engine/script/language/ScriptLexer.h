// The lexical rules of the script language. Functions that take a text by reference remove what
// they have read from its front.
#pragma once

#include "engine/foundation/text/Ascii.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Script {

/// Ends a compile; it never leaves CUlScriptParser.
struct CompileError
{
    /// Points into the script's text.
    const char* position;
    std::string message;
};

struct VariableName
{
    std::string_view name;
    size_t component = 0;
};

bool IsIdentifierStart(char c);
bool IsIdentifierCharacter(char c);
bool StartsNumber(char c);
bool IsValidIdentifier(std::string_view name);

/// The component that one of the letters xyzw or rgba selects; -1 for any other character.
int CoordinateIndex(char letter);

/// Skips blanks, line comments and block comments.
void SkipBlanks(std::string_view& text);

/// Takes `c` if the text begins with it.
bool Take(std::string_view& text, char c);
std::string_view TakeFront(std::string_view& text, size_t count);
std::string_view TakeWhile(std::string_view& text, bool (*accepts)(char));

/// Splits "name" or "name.x".
bool ParseVariableName(std::string_view word, VariableName& variable, char* errorText);

/// Reads a decimal or hexadecimal number.
bool ParseNumber(std::string_view& text, double& value, char* errorText);

} // namespace Script
