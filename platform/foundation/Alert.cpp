/*
 * Keeps one process-wide alert handler behind a mutex that stays locked while the handler runs, so
 * alerts are shown one at a time and a handler must not call back into here.
 */
#include "platform/foundation/Alert.h"

#include <cstdio>
#include <mutex>

namespace KVL {
namespace {

std::mutex gHandlerMutex;
AlertHandler gHandler;

} // namespace

void SetUnhandledExceptionAlertHandler(AlertHandler handler)
{
    const std::lock_guard lock(gHandlerMutex);
    gHandler = std::move(handler);
}

bool ThrowAfterUnhandledExceptionAlert(std::string_view text, std::atomic<bool>& shown)
{
    shown = true;
    const std::lock_guard lock(gHandlerMutex);
    if (gHandler) {
        return gHandler(text);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    return false;
}

} // namespace KVL
