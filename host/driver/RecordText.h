// The texts in the plug-in's records, which have no NUL when they fill their field.
#pragma once

#include <algorithm>
#include <string>

namespace Solvane {

template <size_t kSize>
std::string RecordText(const char (&field)[kSize])
{
    return {field, std::find(field, field + kSize, '\0')};
}

} // namespace Solvane
