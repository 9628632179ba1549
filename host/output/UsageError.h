// A command line that asks for something that makes no sense.
#pragma once

#include <stdexcept>

namespace Solvane {

class UsageError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace Solvane
