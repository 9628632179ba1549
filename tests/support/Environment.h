// Changes an environment variable for the length of a test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Testing {

class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : mName(name)
    {
        // Copied before setenv, which may invalidate getenv's pointer; a variable set to an empty
        // string is kept apart from an unset one.
        if (const char* const previous = std::getenv(name))
            mPrevious = previous;
        setenv(name, value.c_str(), 1);
    }

    ~ScopedVariable() { mPrevious ? setenv(mName, mPrevious->c_str(), 1) : unsetenv(mName); }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Not copied, so the text must outlive this object.
    const char* mName;
    std::optional<std::string> mPrevious;
};

} // namespace Testing
