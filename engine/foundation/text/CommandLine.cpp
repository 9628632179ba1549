/*
 * Turns command lines into lists of arguments and back. The argv forms first rebuild a single line
 * and pass it to ParseCommandLine, so text and argument vectors go through the same quote
 * handling. Formatting runs the other way, from list to text.
 */
#include "engine/foundation/text/CommandLine.h"

#include <memory>

namespace {
void ParseArgumentVector(CUlStringList& list, const std::vector<CUlString>& arguments)
{
    CUlString line;
    for (const CUlString& argument : arguments) {
        const bool opened = argument.GetFirstChar() == '"';
        const bool closed = argument.GetLastChar() == '"';
        // The first argument is always quoted, later ones only if they hold a blank, and quotes
        // already present are not doubled: prog, a b and -x give "prog" "a b" -x.
        if (line.IsEmpty())
            line = opened ? argument : '"' + argument + '"';
        else if (argument.Contains(' '))
            line += (opened ? " " : " \"") + argument + (closed ? "" : "\"");
        else
            line += ' ' + argument;
    }
    ParseCommandLine(list, line);
}
} // namespace

CUlStringList::CUlStringList(const CUlStringList& other) : CUlStringList()
{
    for (const CUlString* text : other)
        Add(*text);
}

CUlStringList& CUlStringList::operator=(CUlStringList other) noexcept
{
    // The parameter is already a copy, so the old strings leave with it, and assigning a list to
    // itself works.
    Swap(other);
    return *this;
}

void CUlStringList::Add(CUlString text)
{
    // The pointer keeps ownership until the node is linked; if AddTail throws, the string is still
    // deleted.
    auto item = std::make_unique<CUlString>(std::move(text));
    AddTail(item.get());
    item.release();
}

void CUlStringList::RemoveAt(uint32_t index)
{
    delete RemoveNode(GetNodeAt(index));
}

void ParseCommandLine(CUlStringList& list, const CUlString& line)
{
    // Copied before the list is emptied, so the line may be one of the list's own items.
    CUlString rest = line;
    rest.Replace("\"\"", "\"");
    list.DeleteAll();
    for (CUlString argument; rest.ExtractToken(" ", argument, true);) {
        argument.Unquote();
        list.Add(argument);
    }
}

void JoinCommandLine(CUlStringList& list, int argc, const char* const* argv)
{
    ParseArgumentVector(list, std::vector<CUlString>(argv, argv + argc));
}

void JoinCommandLine(CUlStringList& list, int argc, const char16_t* const* argv)
{
    std::vector<CUlString> arguments;
    for (const char16_t* argument : std::span(argv, argc))
        arguments.emplace_back().AssignWide(argument);
    ParseArgumentVector(list, arguments);
}

void FormatCommandLine(const CUlList<CUlString>& list, CUlString& out)
{
    out.Empty();
    for (const CUlString* item : list) {
        if (!out.IsEmpty())
            out += ' ';
        out += item->FindOneOf(" \t") == CUlString::kNotFound ? *item : '"' + *item + '"';
    }
}

void FormatArguments(const CUlList<CUlString>& list, CUlString& out)
{
    FormatCommandLine(list, out);
    CUlString program;
    out.ExtractToken(" ", program, true);
}

CUlStringList& GetProcessArguments()
{
    // Created on the first call; all callers share this one list.
    static CUlStringList arguments;
    return arguments;
}
