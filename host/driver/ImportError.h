// A failure of the plug-in, in words for the user.
#pragma once

#include "platform/abi/ImportResult.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Solvane {

/// Reads "clip.mov: cannot read frame 7: decoding failed (result 28)". A plug-in that answered Ok
/// but gave nothing usable shows no code, since 0 is none of a failure: the cause tells what was
/// missing.
class ImportError : public std::runtime_error
{
public:
    ImportError(std::string_view path, std::string_view cause, ImportResult result);

    ImportResult GetResult() const { return mResult; }

private:
    ImportResult mResult;
};

/// Throws unless the result is Ok. `action` is what was tried, such as "cannot read frame 7".
void Check(ImportResult result, std::string_view path, std::string_view action);
/// The same, telling `cause`, when there is one, in place of what the result code means.
void Check(ImportResult result, std::string_view path, std::string_view action,
           const std::optional<std::string>& cause);

} // namespace Solvane
