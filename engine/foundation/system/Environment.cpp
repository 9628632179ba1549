#include "engine/foundation/system/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

CUlString GetEnvironmentText(const CUlString& name)
{
    const char* const value = std::getenv(name.GetText());
    return value ? value : "";
}

CUlString GetLastErrorText()
{
    const int error = errno;
    return error == 0 ? "" : std::system_category().message(error).c_str();
}
