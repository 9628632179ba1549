/*
 * Builds report text in host memory handles. A template is looked up by its key, filled in an
 * ordinary string and copied into a handle of exactly its size, which carries no NUL. Extend then
 * does all the growing of a report: it keeps a given number of bytes, adds a line break and the
 * new text, and closes with a NUL that the next addition overwrites. Handles that come from
 * outside are therefore measured by their size as well as by their first NUL.
 */
#include "Src/frontend/report/ReportText.h"

#include "platform/core/Localizer.h"
#include "platform/core/Text.h"

#include <cstring>
#include <fmt/format.h>

namespace Report {
namespace {

constexpr uint32_t kBlockSize = 1024;
constexpr char kLineBreak[] = "\r\n";
constexpr size_t kLineBreakSize = 2;

bool IsPlaceholder(char c)
{
    return c == '^' || c == '/' || c == '&' || c == '%' || c == '}';
}

/// A text ends at its first NUL: one inside it, as a damaged file's four characters may hold,
/// would cut the report short where a later line is appended.
std::string_view TextUpToNul(const std::string& text)
{
    return std::string_view(text).substr(0, text.find('\0'));
}

std::string FillPlaceholder(char kind, const Argument& argument, const TimeRecord& time,
                            uint32_t displayFlags)
{
    const int64_t* number = argument.Number();
    const std::string* text = argument.Text();
    switch (kind) {
    case '^':
        // The number is cut to 32 bits before it is printed.
        return number ? fmt::format("{}", int32_t(*number)) : std::string();
    case '/':
        return text ? std::string(TextUpToNul(*text)) : std::string();
    case '&':
        return text ? LocalisedText(TextUpToNul(*text)) : std::string();
    case '%':
        return number ? FormatTimeValue(*number, time, displayFlags | DisplayFlags::kShowHours)
                      : std::string();
    // FormatTemplate passes only characters that IsPlaceholder accepts, so this is '}'.
    default:
        return number ? FormatTimeValue(*number, time, displayFlags) : std::string();
    }
}

/// The handle's size less the NUL bytes at its end.
uint32_t TrimmedSize(MemoryHandle handle, const MemoryFunctions& memory)
{
    uint32_t size = memory.GetHandleSize(handle);
    while (size > 0 && (*handle)[size - 1] == '\0') {
        --size;
    }
    return size;
}

/// Writes `separator` and `text` and a NUL after the report's first `kept` bytes.
void Extend(MemoryHandle report, size_t kept, std::string_view text, const MemoryFunctions& memory)
{
    // Two kept bytes and a text of three need 2 + 2 + 3 + 1 = 8.
    const size_t size = kept + kLineBreakSize + text.size() + 1;
    if (size > UINT32_MAX || memory.SetHandleSize(report, uint32_t(size)) != 0) {
        return;
    }
    // The address is read after the resize, which may have moved the bytes.
    char* bytes = *report + kept;
    std::memcpy(bytes, kLineBreak, kLineBreakSize);
    // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
    if (!text.empty()) {
        std::memcpy(bytes + kLineBreakSize, text.data(), text.size());
    }
    bytes[kLineBreakSize + text.size()] = '\0';
}

} // namespace

std::string LocalisedText(std::string_view key)
{
    return vodurav::utility::UTF16to8(vodurav::config::Localizer::Get(key));
}

std::string FormatTemplate(std::string_view text, std::span<const Argument> arguments,
                           const TimeRecord& time, uint32_t displayFlags)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (!IsPlaceholder(c)) {
            out += c;
            continue;
        }
        // A placeholder character at the very end of the template is dropped.
        if (++at == text.size()) {
            break;
        }
        const char next = text[at];
        // This is how a template writes a placeholder character itself: "//" gives "/".
        if (next < '0' || next > '9') {
            out += next;
        } else if (const size_t index = size_t(next - '0'); index < arguments.size()) {
            // The inserted text is not scanned again, so a path with slashes or carets comes out
            // as it is.
            out += FillPlaceholder(c, arguments[index], time, displayFlags);
        }
    }
    return out;
}

MemoryHandle FormatBlock(const Context& context, std::string_view key,
                         std::initializer_list<Argument> arguments)
{
    const MemoryHandle block = context.memory.NewHandle(kBlockSize);
    if (!block) {
        return nullptr;
    }
    // A long reel name or path makes the block grow rather than run past its bytes.
    const std::string text =
        FormatTemplate(LocalisedText(key), {arguments.begin(), arguments.size()}, context.time,
                       context.displayFlags);
    // On failure the block is released here, so the caller receives either a filled handle or null
    // and has nothing to clean up.
    if (text.size() > UINT32_MAX ||
        context.memory.SetHandleSize(block, uint32_t(text.size())) != 0) {
        context.memory.DisposeHandle(block);
        return nullptr;
    }
    if (!text.empty()) {
        std::memcpy(*block, text.data(), text.size());
    }
    return block;
}

std::string_view HandleText(MemoryHandle handle, const MemoryFunctions& memory)
{
    if (!handle || !*handle) {
        return {};
    }
    const uint32_t size = memory.GetHandleSize(handle);
    // Blocks have no terminator, hence the bound. The view points into the handle and is stale
    // once that is resized or disposed.
    return {*handle, strnlen(*handle, size)};
}

void AppendBlock(MemoryHandle report, MemoryHandle block, const MemoryFunctions& memory)
{
    if (report && block) {
        // Only NULs at the end are dropped here, whereas AppendLine continues from the report's
        // first NUL.
        const uint32_t size = TrimmedSize(block, memory);
        const std::string text = size > 0 ? std::string(*block, size) : std::string();
        Extend(report, TrimmedSize(report, memory), text, memory);
    }
    // The block is used up in every case, even when there is no report to take it.
    if (block) {
        memory.DisposeHandle(block);
    }
}

void AppendLine(MemoryHandle report, std::string_view text, const MemoryFunctions& memory)
{
    if (report) {
        // The text must not be a view of the report's own bytes, because the report is resized
        // before the text is copied.
        Extend(report, HandleText(report, memory).size(), text, memory);
    }
}

void AppendLineBreak(MemoryHandle report, const MemoryFunctions& memory)
{
    // After a finished line this adds CR LF alone, so the line appended next is set off by an
    // empty one.
    AppendLine(report, {}, memory);
}

void AppendLocalisedLine(std::string_view key, MemoryHandle report, const MemoryFunctions& memory)
{
    AppendLine(report, LocalisedText(key), memory);
}

std::string NumberToText(double value, bool fixed, int precision)
{
    return vodurav::utility::UTF16to8(vodurav::utility::NumberToString(value, fixed, precision));
}

} // namespace Report
