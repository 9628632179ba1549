/*
 * Turns a result code into an exception whose text names the file, what was tried and why it
 * failed. The short form of Check passes no cause to the longer one, which then takes Explain's
 * words for the code. ImportError joins the parts and keeps the code for callers that go by it.
 */
#include "host/driver/ImportError.h"

#include <fmt/core.h>

namespace Solvane {
namespace {

std::string_view Explain(ImportResult result)
{
    using enum ImportResult;
    switch (result) {
    case Declined:
        return "there is nothing to give";
    case BadFile:
        return "the file or its media is missing or unusable";
    case Unsupported:
        return "the importer does not offer this for the file";
    case OutOfMemory:
        return "the memory for it cannot be had";
    case OtherError:
        return "the data is missing or damaged";
    case NoUsableTrack:
    case NoStreams:
        return "there is no video or audio that can be served";
    case BadCodec:
        return "the codec is not supported";
    case FileSetFailed:
        return "the file operation failed";
    case NoMoreStreams:
        return "there is no such stream";
    case ReadFailed:
    case ReaderFailed:
        return "reading failed";
    case ProtectedContent:
        return "the content is protected";
    case DecodeFailed:
        return "decoding failed";
    case WrongFileType:
        return "this type of file needs the movie client";
    case BadHeader:
        return "a header is damaged";
    case OpenFailed:
        return "it is not a readable movie";
    case AudioIncomplete:
    case NoSamples:
        return "the audio ends early";
    // Codes without words of their own end here, IndexPastEnd among them; FrameStream throws that
    // one with its own cause.
    default:
        return "the importer failed";
    }
}

} // namespace

// The views need to last only for this call, as the exception holds its own formatted text.
ImportError::ImportError(std::string_view path, std::string_view cause, ImportResult result)
    : std::runtime_error(result == ImportResult::Ok
                             ? fmt::format("{}: {}", path, cause)
                             : fmt::format("{}: {} (result {})", path, cause, int32_t(result))),
      mResult(result)
{}

void Check(ImportResult result, std::string_view path, std::string_view action)
{
    Check(result, path, action, std::nullopt);
}

void Check(ImportResult result, std::string_view path, std::string_view action,
           const std::optional<std::string>& cause)
{
    // MoreStreams throws here too, though Movie::Describe counts it as success, so a caller must
    // sort out such answers first.
    if (result != ImportResult::Ok) {
        throw ImportError(path, fmt::format("{}: {}", action, cause ? *cause : Explain(result)),
                          result);
    }
}

} // namespace Solvane
