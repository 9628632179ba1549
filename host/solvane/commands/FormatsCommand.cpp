// solvane formats
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

#include <fmt/format.h>

namespace Solvane {
namespace {

// Asks the plug-in itself and opens no movie, hence no arguments. The text is printed once both
// lists are complete.
class FormatsCommand final : public Command
{
public:
    void Declare(Arguments&) override {}

    void Run(const Plugin& plugin) override
    {
        std::string text = "File types:\n";
        for (const FileFormat& format : plugin.GetFileFormats()) {
            // The quotes show where a code ends, since a four-character code may hold spaces.
            // Extensions are joined by spaces, as in "mov mp4".
            text += fmt::format("  '{}'  {}: {}\n", FourCCToText(format.fileType), format.name,
                                fmt::join(format.extensions, " "));
        }
        text += "Codecs:\n";
        for (const CodecName& codec : plugin.GetCodecNames()) {
            text += fmt::format("  '{}'  {}\n", FourCCToText(codec.codec), codec.name);
        }
        Print(text);
    }
};

} // namespace

std::unique_ptr<Command> MakeFormatsCommand()
{
    return std::make_unique<FormatsCommand>();
}

} // namespace Solvane
