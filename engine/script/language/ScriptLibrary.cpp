/*
 * Holds the operators, functions and constants of the language in constant tables, and finds
 * entries for the expression compiler. Each entry point reads its arguments from an array and
 * leaves its result in the first element; Pure wraps plain formulas in that form, and the few
 * functions that can fail are written out by hand. The operators' levels decide when the compiler
 * emits them, so changing a level changes what existing scripts compute. Lookups return pointers
 * into the tables, which stay valid for the whole run of the program.
 */
#include "engine/script/language/ScriptLibrary.h"

#include "engine/foundation/text/Ascii.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace Script {
namespace {

/// Magnitudes up to this count as zero.
constexpr double kEpsilon = 1e-12;
// Keeps a shift count within 0 to 31, as C++ leaves larger or negative ones undefined for 32 bits:
// 1 << 33 shifts by 1 and gives 2.
constexpr int32_t kShiftMask = 31;

/// Truncates toward zero. NaN and whatever 32 bits can't hold become the lowest integer.
int32_t ToInt(double value)
{
    using Limits = std::numeric_limits<int32_t>;
    // Checked before the cast, which is undefined for a value that doesn't fit. The upper bound is
    // 2147483648 as a double, so 2147483647.9 still truncates to 2147483647. NaN fails both
    // comparisons.
    const bool fits = value > Limits::min() && value < Limits::max() + 1.0;
    return fits ? static_cast<int32_t>(value) : Limits::min();
}

/// Makes a function that can't fail out of a formula over one to three doubles.
template <class Formula>
constexpr SFunction Pure(Formula)
{
    // Taken from the formula's parameters, so the count can't disagree with the code. Whatever
    // accepts neither one nor two doubles is treated as taking three.
    constexpr uint32_t count = std::is_invocable_v<Formula, double>           ? 1
                               : std::is_invocable_v<Formula, double, double> ? 2
                                                                              : 3;
    // The lambda captures nothing and creates the formula anew from its type, so only formulas
    // without captures fit. Results of type bool or int are stored as doubles, which makes a
    // comparison yield 1 or 0.
    const EntryPoint entryPoint = [](double* arguments, char*) {
        if constexpr (count == 1)
            arguments[0] = Formula{}(arguments[0]);
        else if constexpr (count == 2)
            arguments[0] = Formula{}(arguments[0], arguments[1]);
        else
            arguments[0] = Formula{}(arguments[0], arguments[1], arguments[2]);
        return true;
    };
    return {entryPoint, count};
}

bool CheckDivisor(double divisor, char* errorText)
{
    // The negated form lets NaN through, so that the result becomes NaN and the run doesn't fail.
    // A divisor of 1e-13 is refused, and 1e-12 itself is accepted.
    return !(std::abs(divisor) < kEpsilon) || Fail(errorText, "Division by zero.");
}

bool Divide(double* arguments, char* errorText)
{
    if (!CheckDivisor(arguments[1], errorText))
        return false;
    arguments[0] /= arguments[1];
    return true;
}

// Works on fractions, and the result has the sign of the dividend: 5.5 % 2 is 1.5 and -7 % 3 is
// -1.
bool Remainder(double* arguments, char* errorText)
{
    if (!CheckDivisor(arguments[1], errorText))
        return false;
    arguments[0] = std::fmod(arguments[0], arguments[1]);
    return true;
}

bool Log(double* argument, char* errorText)
{
    // Decided before the argument is overwritten, since the result goes into the same place. NaN
    // and tiny values such as 1e-13 fail too, and 0 is stored in that case.
    const bool positive = *argument > kEpsilon;
    *argument = positive ? std::log(*argument) : 0.0;
    return positive || Fail(errorText, "Non-positive value passed to function log().");
}

bool Log10(double* argument, char* errorText)
{
    // The same limit as in Log, again tested before the argument is replaced.
    const bool positive = *argument > kEpsilon;
    *argument = positive ? std::log10(*argument) : 0.0;
    return positive || Fail(errorText, "Non-positive value passed to function log10().");
}

// "&&" and "||" test the integer part, so 0.5 is false to them but true to "!" and to conditions.
constexpr Operator kInfixOperators[] = {
    {"||", 1, Pure([](double a, double b) { return ToInt(a) != 0 || ToInt(b) != 0; })},
    {"&&", 2, Pure([](double a, double b) { return ToInt(a) != 0 && ToInt(b) != 0; })},
    {"|", 3, Pure([](double a, double b) { return ToInt(a) | ToInt(b); })},
    {"^", 4, Pure([](double a, double b) { return ToInt(a) ^ ToInt(b); })},
    {"&", 5, Pure([](double a, double b) { return ToInt(a) & ToInt(b); })},
    {"!=", 6, Pure([](double a, double b) { return !(std::abs(a - b) < kEpsilon); })},
    {"==", 7, Pure([](double a, double b) { return std::abs(a - b) < kEpsilon; })},
    {">=", 8, Pure([](double a, double b) { return a >= b; })},
    {">", 9, Pure([](double a, double b) { return a > b; })},
    {"<=", 10, Pure([](double a, double b) { return a <= b; })},
    {"<", 11, Pure([](double a, double b) { return a < b; })},
    {">>", 12, Pure([](double a, double b) { return ToInt(a) >> (ToInt(b) & kShiftMask); })},
    {"<<", 13, Pure([](double a, double b) { return ToInt(a) << (ToInt(b) & kShiftMask); })},
    {"-", 14, Pure([](double a, double b) { return a - b; })},
    {"+", 15, Pure([](double a, double b) { return a + b; })},
    {"%", 16, {Remainder, 2}},
    {"/", 17, {Divide, 2}},
    {"*", 18, Pure([](double a, double b) { return a * b; })},
};

// These levels are above those of all infix operators, so the next infix operator emits a waiting
// prefix first: -2+5 is (-2)+5, which is 3, and !a==b is (!a)==b.
constexpr Operator kPrefixOperators[] = {
    {"-", 19, Pure([](double a) { return -a; })},
    {"~", 20, Pure([](double a) { return ~ToInt(a); })},
    {"!", 21, Pure([](double a) { return IsFalse(a); })},
};

// Named constants, because the table lists these functions under two spellings each.
constexpr SFunction kAcos = Pure([](double x) { return std::acos(x); });
constexpr SFunction kAsin = Pure([](double x) { return std::asin(x); });
constexpr SFunction kAtan = Pure([](double x) { return std::atan(x); });
constexpr SFunction kAtan2 = Pure([](double y, double x) { return std::atan2(y, x); });
// Limited to 32 bits by ToInt, so 3e9 becomes -2147483648. Use floor or ceil for larger values.
constexpr SFunction kTruncate = Pure([](double x) { return ToInt(x); });

// Searched from the front without regard to case, so the order has no meaning as long as names are
// unique. "round" takes halves upward: 2.5 gives 3 and -2.5 gives -2. "clamp" tests the lower
// bound first, so clamp(5, 8, 2) is 8.
constexpr std::pair<std::string_view, SFunction> kFunctions[] = {
    {"abs", Pure([](double x) { return std::abs(x); })},
    {"acos", kAcos},
    {"arccos", kAcos},
    {"arcsin", kAsin},
    {"arctan", kAtan},
    {"arctan2", kAtan2},
    {"asin", kAsin},
    {"atan", kAtan},
    {"atan2", kAtan2},
    {"bool", Pure([](double x) { return std::abs(x) > kEpsilon; })},
    {"ceil", Pure([](double x) { return std::ceil(x); })},
    {"clamp", Pure([](double x, double lo, double hi) { return x > lo ? (hi > x ? x : hi) : lo; })},
    {"cos", Pure([](double x) { return std::cos(x); })},
    {"cosh", Pure([](double x) { return std::cosh(x); })},
    {"exp", Pure([](double x) { return std::exp(x); })},
    {"floor", Pure([](double x) { return std::floor(x); })},
    {"inrange", Pure([](double x, double lo, double hi) { return x >= lo && hi >= x; })},
    {"int", kTruncate},
    {"ldexp", Pure([](double x, double n) { return std::ldexp(x, ToInt(n)); })},
    {"log", {Log, 1}},
    {"log10", {Log10, 1}},
    {"max", Pure([](double a, double b) { return b > a ? b : a; })},
    {"min", Pure([](double a, double b) { return a > b ? b : a; })},
    {"pow", Pure([](double x, double y) { return std::pow(x, y); })},
    {"round", Pure([](double x) { return std::floor(x + 0.5); })},
    {"sin", Pure([](double x) { return std::sin(x); })},
    {"sinh", Pure([](double x) { return std::sinh(x); })},
    {"sqrt", Pure([](double x) { return std::sqrt(x); })},
    {"tan", Pure([](double x) { return std::tan(x); })},
    {"tanh", Pure([](double x) { return std::tanh(x); })},
    {"trunc", kTruncate},
};

constexpr std::pair<std::string_view, double> kConstants[] = {
    {"true", 1.0}, {"false", 0.0}, {"null", 0.0}, {"pi", std::numbers::pi}};

// The tables are ordered by level and not by length, so all entries are tried: "<=3" matches "<"
// as well as "<=", and the longer one must win. Null if nothing matches.
const Operator* MatchLongest(std::span<const Operator> operators, std::string_view text)
{
    const Operator* longest = nullptr;
    for (const Operator& candidate : operators) {
        if (text.starts_with(candidate.symbol) &&
            (!longest || candidate.symbol.size() > longest->symbol.size()))
            longest = &candidate;
    }
    return longest;
}

} // namespace

const Operator* MatchInfixOperator(std::string_view text)
{
    return MatchLongest(kInfixOperators, text);
}

const Operator* MatchPrefixOperator(std::string_view text)
{
    // Without this test "!=" would match "!" and leave a stray "=" behind. With it, a "!=" that
    // lacks its left operand is reported as a misplaced operator.
    return text.starts_with("!=") ? nullptr : MatchLongest(kPrefixOperators, text);
}

const SFunction* FindBuiltInFunction(std::string_view name)
{
    // Bound by reference, so that the address returned is that of the table entry and not of a
    // local copy.
    for (const auto& [candidate, function] : kFunctions) {
        if (EqualIgnoringCase(candidate, name))
            return &function;
    }
    return nullptr;
}

// Optional, because 0 is a real value here: "false" and "null" are found and give 0, while an
// unknown name gives nothing.
std::optional<double> FindConstant(std::string_view name)
{
    for (const auto& [candidate, value] : kConstants) {
        if (EqualIgnoringCase(candidate, name))
            return value;
    }
    return std::nullopt;
}

// The limit itself counts as false, and NaN as true, because its comparison fails.
bool IsFalse(double value)
{
    return std::abs(value) <= kEpsilon;
}

} // namespace Script
