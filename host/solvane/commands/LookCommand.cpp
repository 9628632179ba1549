// solvane look MOVIE -o OUT.look
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

#include <optional>

namespace Solvane {
namespace {

class LookCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override
    {
        arguments.Movie(mMovie);
        arguments.Output(mOutput, "The look document, or - for standard output");
    }

    void Run(const Plugin& plugin) override
    {
        ImportResult answer = ImportResult::Ok;
        // The output is made once there is a look to put in it, and where it is a file the look
        // is copied straight into its pages: a large cube's document is hundreds of MiB.
        std::optional<OutputFile> file;
        bool inPlace = false;
        const auto look = Movie(plugin, mMovie).GetSourceSettings(&answer, [&](size_t size) {
            file.emplace(mOutput, mMovie);
            const std::span<uint8_t> room = file->MapRoom(size);
            inPlace = !room.empty();
            return room;
        });
        if (answer == ImportResult::Unsupported) {
            throw ImportError(mMovie, "a camera look is already in the pictures, or not on offer",
                              answer);
        }
        Check(answer, mMovie, "cannot read the camera look");
        if (!look) {
            throw ImportError(
                mMovie, "cannot read the camera look: the movie carries none that can be used",
                answer);
        }
        if (!file) {
            file.emplace(mOutput, mMovie);
        }
        if (!inPlace) {
            file->Write(look->Data());
        }
        file->Commit();
    }

private:
    std::string mMovie;
    std::string mOutput;
};

} // namespace

std::unique_ptr<Command> MakeLookCommand()
{
    return std::make_unique<LookCommand>();
}

} // namespace Solvane
