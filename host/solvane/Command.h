// A command of solvane. To add one, write its file in commands/ and name it in Commands.h.
#pragma once

#include "host/driver/FramePick.h"
#include "host/driver/Plugin.h"

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace Solvane {

/// Binds a command's arguments to its members. It keeps the parser's heavy header out of the
/// commands' files. A name without dashes is a positional argument.
class Arguments
{
public:
    explicit Arguments(CLI::App& command) : mCommand(command) {}

    void Required(const char* name, std::string& value, const char* help);
    void Optional(const char* name, std::string& value, const char* help);
    void Flag(const char* name, bool& value, const char* help);

    /// Decimal numbers that are not negative.
    void Required(const char* name, int32_t& value, const char* help);
    void Optional(const char* name, int32_t& value, const char* help);
    void Optional(const char* name, int64_t& value, const char* help);

    /// The positional MOVIE.
    void Movie(std::string& path);
    /// --pick LIST
    void Pick(std::optional<FramePick>& pick);
    /// -o OUT
    void Output(std::string& path, const char* help);

private:
    CLI::App& mCommand;
};

class Command
{
public:
    virtual ~Command() = default;

    virtual void Declare(Arguments& arguments) = 0;

    /// Fails by throwing; the exception's text is the one line that the user sees.
    virtual void Run(const Plugin& plugin) = 0;
};

} // namespace Solvane
