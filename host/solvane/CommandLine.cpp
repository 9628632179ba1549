/*
 * Turns the command line into one command that is ready to run. Every command in the table is
 * created and declares its arguments on a subcommand of its own; parsing then stores values
 * straight into the members of the chosen one, while the global options act on the debug database
 * and the trace levels. The parser holds references to those members, so the commands must stay
 * where they are until parsing is over. Bad input leaves as UsageError, whether the parser or a
 * callback here finds it.
 */
#include "host/solvane/CommandLine.h"

#include "host/output/OutputFile.h"
#include "host/output/UsageError.h"
#include "host/solvane/Commands.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Trace.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <sstream>

namespace Solvane {
namespace {

using vodurav::debug::DebugDatabase;

/// The parser's own conversion would read "010" as octal.
template <class Number>
Number ParseNumber(const std::string& option, const std::string& text)
{
    Number number = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    // A number must use up the whole text: "12x" stops early, an empty text or "+5" does not
    // start, and a value too large for the type reports an error instead of wrapping. "010" gives
    // 10.
    if (result.ec != std::errc() || result.ptr != end || number < 0) {
        throw UsageError(option + ": '" + text + "' is not a usable whole number");
    }
    return number;
}

template <class Number>
CLI::Option* AddNumber(CLI::App& command, const char* name, Number& value, const char* help)
{
    // Runs during parsing, after AddNumber has returned. It keeps the name's pointer and a
    // reference to the value, so both must outlive the parse.
    const auto store = [name, &value](const std::string& text) {
        value = ParseNumber<Number>(name, text);
    };
    return command.add_option_function<std::string>(name, store, help)->type_name("N");
}

void SetFlag(const std::string& setting)
{
    // Splits at the first equals sign, so "a=b=c" sets a to "b=c" and "a=" sets it to an empty
    // text. A missing key is refused.
    const size_t equals = setting.find('=');
    if (equals == 0 || equals == std::string::npos) {
        throw UsageError("--set: '" + setting + "' is not KEY=VALUE");
    }
    DebugDatabase::Instance().SetEntry(setting.substr(0, equals), setting.substr(equals + 1));
}

void SetTrace(const std::string& setting)
{
    const size_t equals = setting.find('=');
    // "x=2" traces channel x at level 2, and "x" alone at the most detailed level. Without an
    // equals sign the substr below takes the whole text as the channel.
    const int level = equals == std::string::npos
                          ? vodurav::debug::kMostDetailedTrace
                          : ParseNumber<int>("--trace", setting.substr(equals + 1));
    vodurav::debug::SetTraceLevel(setting.substr(0, equals), level);
}

void AddRepeatable(CLI::App& program, const char* name, const char* form,
                   void (*apply)(const std::string&), const char* help)
{
    // The empty callback stores nothing. take_all keeps every occurrence where an option might
    // otherwise accept just one, and each hands them to apply one at a time.
    program.add_option(name, CLI::callback_t(), help)->type_name(form)->take_all()->each(apply);
}

void AddGlobalOptions(CLI::App& program)
{
    AddRepeatable(program, "--set", "KEY=VALUE", SetFlag,
                  "Set a configuration flag of the importer; may be repeated");
    AddRepeatable(program, "--trace", "CHANNEL[=LEVEL]", SetTrace,
                  "Trace a channel ('*' for all) to standard error; may be repeated");
    program.add_flag_callback(
        "--no-fallback",
        [] { DebugDatabase::Instance().SetEntry(LobrinClient::kDisabledFlag, "true"); },
        "Make the movie client unavailable");
}

} // namespace

void Arguments::Required(const char* name, std::string& value, const char* help)
{
    mCommand.add_option(name, value, help)->required();
}

// When the argument is not given, the value is left alone, so a member's initial value serves as
// its default. The numeric overloads work the same way.
void Arguments::Optional(const char* name, std::string& value, const char* help)
{
    mCommand.add_option(name, value, help);
}

void Arguments::Flag(const char* name, bool& value, const char* help)
{
    mCommand.add_flag(name, value, help);
}

void Arguments::Required(const char* name, int32_t& value, const char* help)
{
    AddNumber(mCommand, name, value, help)->required();
}

void Arguments::Optional(const char* name, int32_t& value, const char* help)
{
    AddNumber(mCommand, name, value, help);
}

void Arguments::Optional(const char* name, int64_t& value, const char* help)
{
    AddNumber(mCommand, name, value, help);
}

void Arguments::Movie(std::string& path)
{
    Required("MOVIE", path, "The file to read");
}

void Arguments::Pick(std::optional<FramePick>& pick)
{
    const auto store = [&pick](const std::string& list) {
        pick = FramePick::Parse(list);
        // An empty pick already means that the option was not given, which FramesCommand reads as
        // all frames. A list that does not parse must therefore throw, or it would quietly select
        // everything.
        if (!pick) {
            throw UsageError("--pick: '" + list + "' is not a list like 7,0,10-19");
        }
    };
    mCommand
        .add_option_function<std::string>(
            "--pick", store, "Frames in the order wanted, like 7,0,10-19 (default: all)")
        ->type_name("LIST");
}

void Arguments::Output(std::string& path, const char* help)
{
    mCommand.add_option("-o,--output", path, help)->required()->type_name("OUT");
}

std::unique_ptr<Command> ParseCommandLine(int argumentCount, char** arguments)
{
    CLI::App program("Drives the Tovaline importer as an editor would.", "solvane");
    AddGlobalOptions(program);
    // No command at all is let through here, so that the check after parsing can report it in its
    // own words. Fallthrough lets global options also stand after the command; subcommands inherit
    // it when they are added, so it is set before the loop.
    program.require_subcommand(0, 1)->fallthrough();

    std::map<std::string, std::unique_ptr<Command>> commands;
    for (const CommandEntry& entry : kCommands) {
        // This wrapper lasts for one round only. The command it declares lives on in the map,
        // which keeps the members that the parser refers to alive.
        Arguments declared(*program.add_subcommand(entry.name, entry.summary));
        (commands[entry.name] = entry.make())->Declare(declared);
    }
    // A request for help arrives as CLI::Success, which derives from ParseError, so it has to be
    // caught first or it would end as a usage error.
    try {
        program.parse(argumentCount, arguments);
    } catch (const CLI::Success& request) {
        // Printed as every command prints, so that help that cannot be written fails.
        std::ostringstream help;
        program.exit(request, help, help);
        Print(help.str());
        return nullptr;
    } catch (const CLI::ParseError& error) {
        throw UsageError(error.what());
    }
    if (program.get_subcommands().empty()) {
        throw UsageError("a command is needed");
    }
    // The map has an entry for each subcommand under the same name, so the lookup succeeds. The
    // commands that were not chosen are destroyed with the map.
    return std::move(commands.at(program.get_subcommands().front()->get_name()));
}

} // namespace Solvane
