#include "platform/core/UsageLogger.h"

#include <mutex>

namespace vodurav::config {
namespace {

std::mutex gMutex;
std::shared_ptr<UsageLogger> gLogger;

} // namespace

std::shared_ptr<UsageLogger> UsageLogger::Get()
{
    const std::lock_guard lock(gMutex);
    return gLogger;
}

void UsageLogger::Install(std::shared_ptr<UsageLogger> logger)
{
    const std::lock_guard lock(gMutex);
    gLogger.swap(logger);
}

} // namespace vodurav::config
