// What the script language has built in: its operators, functions and named constants.
#pragma once

#include "engine/script/language/ScriptProgram.h"

namespace Script {

struct Operator
{
    std::string_view symbol;
    /// A higher level binds tighter; no two operators share one.
    uint32_t level;
    SFunction function;
};

/// The level at which a function waits for its arguments: above every operator.
inline constexpr uint32_t kCallLevel = 22;

/// The longest operator of that kind with which `text` begins, or null.
const Operator* MatchInfixOperator(std::string_view text);
const Operator* MatchPrefixOperator(std::string_view text);

const SFunction* FindBuiltInFunction(std::string_view name);
std::optional<double> FindConstant(std::string_view name);

/// Whether a condition with this value fails. NaN does not.
bool IsFalse(double value);

} // namespace Script
