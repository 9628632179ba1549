// solvane look MOVIE -o OUT.look
#include "host/driver/ImportError.h"
#include "host/driver/Movie.h"
#include "host/output/OutputFile.h"
#include "host/solvane/Commands.h"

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
        const auto look = Movie(plugin, mMovie).GetSourceSettings(&answer);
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
        OutputFile file(mOutput, mMovie);
        file.Write(look->Data());
        file.Commit();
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
