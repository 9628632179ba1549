#include "platform/core/Assertions.h"

#include "platform/core/Localizer.h"
#include "platform/core/Text.h"
#include "platform/core/Trace.h"

#include <stdexcept>

namespace vodurav {
namespace {

constexpr std::string_view kChannel = "Assert";
debug::TraceSite gTrace(kChannel, 0);

} // namespace

void debug::ReportAssertion(std::string_view condition, std::string_view source, int line,
                            std::string_view function)
{
    gTrace.Write("{}({}): {}: assertion failed: {}", source, line, function, condition);
}

void debug::BreakAfterContractDialog(std::string_view condition, std::string_view source,
                                     std::string_view function)
{
    gTrace.Write("{}: {}: input contract broken: {}", source, function, condition);
}

void config::ThrowError(int level, std::string_view key)
{
    const std::string text = utility::UTF16to8(Localizer::Get(key));
    debug::TraceSite(kChannel, level).Write("{}", text);
    throw std::runtime_error(text);
}

void utility::exceptions::ReportGuardedException(std::string_view source, std::string_view function)
{
    // The report is made where the failure is dropped, often for want of memory: a report that
    // cannot be written is dropped with it rather than thrown from a handler.
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            gTrace.Write("{}: {}: exception: {}", source, function, error.what());
        } catch (...) {
            gTrace.Write("{}: {}: unknown exception", source, function);
        }
    } catch (...) {}
}

} // namespace vodurav
