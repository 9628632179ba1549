// Which of the host's applications this process is.
#pragma once

namespace SVH {

enum class ApplicationType
{
    Unknown = 0,
    Editor = 1
};

/// Unknown until the host says otherwise.
ApplicationType GetApplicationType();
void SetApplicationType(ApplicationType type);

} // namespace SVH
