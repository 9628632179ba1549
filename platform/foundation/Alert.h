// Tells the user about an exception that reached a module's boundary.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>

namespace KVL {

/// Shows the text and answers whether the exception is to be thrown on.
using AlertHandler = std::function<bool(std::string_view text)>;

/// Without a handler the text goes to standard error and the exception stops.
void SetUnhandledExceptionAlertHandler(AlertHandler handler);

/// Sets `shown`, by which the caller knows not to raise this alert again.
bool ThrowAfterUnhandledExceptionAlert(std::string_view text, std::atomic<bool>& shown);

} // namespace KVL
