// Command lines as text and as lists of arguments. Blanks separate, double quotes group, and there
// is no escape character.
#pragma once

#include "engine/foundation/containers/CUlList.h"
#include "engine/foundation/text/CUlString.h"

/// A list that owns its strings; a copy has strings of its own.
class CUlStringList : public CUlDeletingList<CUlString>
{
public:
    CUlStringList() = default;
    CUlStringList(const CUlStringList& other);
    CUlStringList(CUlStringList&&) noexcept = default;
    CUlStringList& operator=(CUlStringList other) noexcept;

    void Add(CUlString text);
    /// Deletes the string; does nothing past the end.
    void RemoveAt(uint32_t index);
};

/// These three replace the list's items.
void ParseCommandLine(CUlStringList& list, const CUlString& line);
void JoinCommandLine(CUlStringList& list, int argc, const char* const* argv);
void JoinCommandLine(CUlStringList& list, int argc, const char16_t* const* argv);

/// Quotes the items that hold a blank or a tab. For display: quotes inside an item stay as they
/// are.
void FormatCommandLine(const CUlList<CUlString>& list, CUlString& out);
/// The same without the program.
void FormatArguments(const CUlList<CUlString>& list, CUlString& out);

/// The arguments that the log's header shows. Empty unless the application fills it.
CUlStringList& GetProcessArguments();
