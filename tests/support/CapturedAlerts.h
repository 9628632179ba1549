// The alerts that the importer raises for the exceptions that reach its front door, kept for a
// test to look at.
#pragma once

#include "platform/foundation/Alert.h"

#include <string>
#include <string_view>
#include <vector>

namespace Testing {

/// Takes the alerts raised while it lives; they go to standard error again once it is gone.
/// `rethrow` answers each: whether its exception is thrown on.
class CapturedAlerts
{
public:
    explicit CapturedAlerts(bool rethrow)
    {
        KVL::SetUnhandledExceptionAlertHandler([this, rethrow](std::string_view text) {
            mTexts.emplace_back(text);
            return rethrow;
        });
    }
    ~CapturedAlerts() { KVL::SetUnhandledExceptionAlertHandler({}); }
    CapturedAlerts(const CapturedAlerts&) = delete;
    CapturedAlerts& operator=(const CapturedAlerts&) = delete;

    const std::vector<std::string>& Texts() const { return mTexts; }

private:
    std::vector<std::string> mTexts;
};

} // namespace Testing
