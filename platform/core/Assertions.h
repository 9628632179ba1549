// Reports of things that should not happen. There is no dialog here: they are traced on the
// channel "Assert" and the program goes on.
#pragma once

#include <string_view>

namespace vodurav::debug {

void ReportAssertion(std::string_view condition, std::string_view source, int line,
                     std::string_view function);

/// A caller broke the input contract `condition` of `function`.
void BreakAfterContractDialog(std::string_view condition, std::string_view source,
                              std::string_view function);

} // namespace vodurav::debug

namespace vodurav::config {

constexpr std::string_view kInputContractViolation =
    "$$$/vodurav/utility/Error/Contract/InputContractViolation=An input contract violation has "
    "occurred!";

/// Traces the key's localised text at `level` and throws it as a std::runtime_error.
[[noreturn]] void ThrowError(int level, std::string_view key);

} // namespace vodurav::config

namespace vodurav::utility::exceptions {

/// For the `catch (...)` of a guard around outside code: traces the exception that is being
/// handled. Never throws.
void ReportGuardedException(std::string_view source, std::string_view function);

} // namespace vodurav::utility::exceptions
