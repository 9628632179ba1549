// Events that tell the host which features were used. Nothing leaves the machine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vodurav::config {

struct UsageEvent
{
    std::vector<std::string> path;
    std::string category;
    std::map<std::string, std::string> properties;
};

class UsageLogger
{
public:
    /// The logger that the host installed; null when there is none.
    static std::shared_ptr<UsageLogger> Get();
    static void Install(std::shared_ptr<UsageLogger> logger);

    virtual ~UsageLogger() = default;

    /// Called from any thread.
    virtual void LogEvent(const UsageEvent& event) = 0;
};

} // namespace vodurav::config
