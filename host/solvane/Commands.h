// All commands, in the order in which the help lists them.
#pragma once

#include "host/solvane/Command.h"

#include <memory>

namespace Solvane {

// Declaring just a maker lets a command's class stay in the anonymous namespace of its own file,
// as AudioCommand does, so changing the class does not touch this header.
std::unique_ptr<Command> MakeFormatsCommand();
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeReportCommand();
std::unique_ptr<Command> MakeRatesCommand();
std::unique_ptr<Command> MakeFramesCommand();
std::unique_ptr<Command> MakeAudioCommand();
std::unique_ptr<Command> MakeCaptionsCommand();
std::unique_ptr<Command> MakeLookCommand();
std::unique_ptr<Command> MakeGradeCommand();
std::unique_ptr<Command> MakeFilesCommand();
std::unique_ptr<Command> MakeCopyCommand();
std::unique_ptr<Command> MakeMoveCommand();
std::unique_ptr<Command> MakeTrimCommand();

// ParseCommandLine uses the name both for the subcommand and as a map key, so two rows must not
// share one. It calls make for every row on each parse, even when only help is wanted, so real
// work belongs in Run and not in a constructor.
struct CommandEntry
{
    const char* name;
    const char* summary;
    // A plain function pointer, which lets the table be constexpr.
    std::unique_ptr<Command> (*make)();
};

// The loop in ParseCommandLine walks this table, so a new row with its maker declared above is
// enough to make a command known.
constexpr CommandEntry kCommands[] = {
    {"formats", "List the file types and codecs on offer", MakeFormatsCommand},
    {"info", "Describe a movie, as JSON", MakeInfoCommand},
    {"report", "Print the details report", MakeReportCommand},
    {"rates", "Print the data-rate records, as CSV", MakeRatesCommand},
    {"frames", "Save frames as PNG pictures or raw video", MakeFramesCommand},
    {"audio", "Save an audio stream as 32-bit float WAV", MakeAudioCommand},
    {"captions", "Print one JSON line for each closed-caption sample", MakeCaptionsCommand},
    {"look", "Save the camera look, as the importer hands it over", MakeLookCommand},
    {"grade", "Save frames graded by the engine with the camera look or a look file",
     MakeGradeCommand},
    {"files", "List the files that a movie's media lie in", MakeFilesCommand},
    {"copy", "Copy a movie to a new path", MakeCopyCommand},
    {"move", "Move a movie to a new path", MakeMoveCommand},
    {"trim", "Copy a range of frames into a new movie, without re-encoding", MakeTrimCommand},
};

} // namespace Solvane
