// solvane files MOVIE
// solvane copy A B
// solvane move A B
// solvane trim MOVIE --start N --count K -o OUT
#include "host/driver/Movie.h"
#include "host/output/OutputFile.h"
#include "host/output/UsageError.h"
#include "host/solvane/Commands.h"

namespace Solvane {
namespace {

// Collects the paths, one to a line, and prints them together at the end, so that a failure on the
// way prints none.
class FilesCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override { arguments.Movie(mMovie); }

    void Run(const Plugin& plugin) override
    {
        std::string lines;
        for (const std::string& path : Movie(plugin, mMovie).ListInputFiles()) {
            lines += path + "\n";
        }
        Print(lines);
    }

private:
    std::string mMovie;
};

/// Copies or moves; an existing destination is refused, never replaced.
class RelocateCommand final : public Command
{
public:
    explicit RelocateCommand(bool move) : mMove(move) {}

    void Declare(Arguments& arguments) override
    {
        // Positional arguments are filled in the order of declaration: "copy A B" puts A into
        // mMovie and B into mDestination. Swapping these two calls would reverse the direction.
        arguments.Movie(mMovie);
        arguments.Required("destination", mDestination,
                           "Where the movie goes; nothing may be there");
    }

    void Run(const Plugin& plugin) override
    {
        Movie movie(plugin, mMovie);
        movie.Relocate(mDestination, mMove);
    }

private:
    // The one difference between the two commands: MakeCopyCommand passes false and
    // MakeMoveCommand passes true, and Run hands it on to Relocate.
    const bool mMove;
    std::string mMovie;
    std::string mDestination;
};

// Both numbers are required, so the zeros that the members start with never reach Trim.
class TrimCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override
    {
        arguments.Movie(mMovie);
        arguments.Required(
            "--start", mStart,
            "The first frame that is kept (sample frame, in a movie of sound alone)");
        arguments.Required("--count", mCount, "How many frames are kept");
        arguments.Output(mOutput, "The new movie; nothing may be there");
    }

    void Run(const Plugin& plugin) override
    {
        // The path goes to Movie::Trim and not through an OutputFile, the class that writes to
        // standard output for this name, so the name is refused before the movie is opened.
        if (mOutput == "-") {
            throw UsageError("a trimmed movie needs a file of its own");
        }
        // ParseNumber has already refused negative numbers, so the casts keep the values. A start
        // of 48 and a count of 24 keep frames 48 to 71.
        Movie(plugin, mMovie).Trim(uint32_t(mStart), uint32_t(mCount), mOutput);
    }

private:
    std::string mMovie;
    int32_t mStart = 0;
    int32_t mCount = 0;
    std::string mOutput;
};

} // namespace

std::unique_ptr<Command> MakeFilesCommand()
{
    return std::make_unique<FilesCommand>();
}

std::unique_ptr<Command> MakeCopyCommand()
{
    return std::make_unique<RelocateCommand>(false);
}

std::unique_ptr<Command> MakeMoveCommand()
{
    return std::make_unique<RelocateCommand>(true);
}

std::unique_ptr<Command> MakeTrimCommand()
{
    return std::make_unique<TrimCommand>();
}

} // namespace Solvane
