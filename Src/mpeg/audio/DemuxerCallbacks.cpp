/*
 * Supplies the memory and message functions that the demuxer looks up by name through
 * GetDecoderCallback. Blocks that are handed out stay in a locked table until their address comes
 * back. An error message is built here one argument at a time: FormatMessage splits the text at
 * its conversions, and Convert reads the argument of each one it accepts. A single refused
 * conversion gives up the whole message, because the place of the later arguments is then unknown.
 */
#include "Src/mpeg/audio/DemuxerCallbacks.h"

#include "platform/core/RecursiveMutex.h"
#include "platform/core/RecycledMemory.h"
#include "platform/core/Text.h"
#include "platform/core/Trace.h"

#include <cstdarg>
#include <fmt/printf.h>

using vodurav::threads::RecursiveMutex;
using vodurav::utility::RecycledMemory;
using vodurav::utility::UTF16to8;

namespace {

// The pointer in the table is the reference that outlasts DemuxerMalloc, so erasing an entry gives
// the block up.
struct DemuxerAllocationRegistry
{
    RecursiveMutex lock;
    std::map<void*, std::shared_ptr<RecycledMemory>> blocks;
} gAllocations;

// Neither 'n' nor 'p' is listed, so the search for an end runs past them and Convert refuses the
// stretch, or no end is found at all.
constexpr std::string_view kConversionEnds = "ACEGSXacdefgiosux";
constexpr size_t kLongestConversion = 63;
constexpr size_t kMostDigits = 3;
constexpr size_t kLongestConversionResult = 1024;

/// Takes up to `most` of these characters off the front.
std::string_view TakeAnyOf(std::string_view& text, std::string_view characters, size_t most)
{
    // When all of the text matches, the search gives npos; the minimum is then `most`, and substr
    // stops at the end of the text.
    const std::string_view taken =
        text.substr(0, std::min(most, text.find_first_not_of(characters)));
    text.remove_prefix(taken.size());
    return taken;
}

/// Formats the next argument. Nothing unless the conversion is just flags, a width, a precision and
/// a length: any other, with an 'n' or a '*' above all, would take arguments that are not there.
std::optional<std::string> Convert(std::string_view conversion, va_list& arguments)
{
    constexpr std::string_view kDigits = "0123456789";
    std::string_view rest = conversion.substr(1);
    TakeAnyOf(rest, "-+ #0", kLongestConversion);
    TakeAnyOf(rest, kDigits, kMostDigits);
    if (!TakeAnyOf(rest, ".", 1).empty()) {
        TakeAnyOf(rest, kDigits, kMostDigits);
    }
    // The length stays out of the layout, as the type of the value passed to fmt already tells its
    // size: "%5.2hd" has the layout "%5.2" and is formatted as "%5.2d".
    const std::string layout(conversion.substr(0, conversion.size() - rest.size()));
    const std::string_view length = TakeAnyOf(rest, "hl", 2);
    // Just the type letter may be left. In "%1234d" the width takes three digits, "4d" remains,
    // and no argument is read.
    if (rest.size() != 1) {
        return std::nullopt;
    }

    const char type = rest.front();
    if (type == 'S' || (type == 's' && length == "l")) {
        const auto* text = va_arg(arguments, const char16_t*);
        return fmt::sprintf(layout + 's', UTF16to8(text ? text : u"(null)"));
    }
    if (type == 's') {
        const auto* text = va_arg(arguments, const char*);
        return fmt::sprintf(layout + 's', text ? text : "(null)");
    }
    if (type == 'C') {
        return fmt::sprintf(layout + 's',
                            UTF16to8(std::u16string(1, char16_t(va_arg(arguments, int)))));
    }
    if (std::string_view("AEGaefg").find(type) != std::string_view::npos) {
        return fmt::sprintf(layout + type, va_arg(arguments, double));
    }
    // Only "ll" takes 64 bits from the list. A single 'l' is read as 32 bits, and so is 'h', since
    // short arguments are promoted to int.
    return length == "ll" ? fmt::sprintf(conversion, va_arg(arguments, long long))
                          : fmt::sprintf(layout + type, va_arg(arguments, int32_t));
}

std::optional<std::string> FormatMessage(std::string_view format, va_list& arguments)
{
    std::string message;
    while (!format.empty()) {
        if (format.front() != '%' || format.starts_with("%%")) {
            message += format.front();
            format.remove_prefix(format.front() == '%' ? 2 : 1);
            continue;
        }
        const size_t last = format.find_first_of(kConversionEnds);
        // Without an end `last` is npos, which fails the same test as a conversion of more than 63
        // characters.
        const auto text = last < kLongestConversion ? Convert(format.substr(0, last + 1), arguments)
                                                    : std::nullopt;
        if (!text) {
            return std::nullopt;
        }
        message += text->substr(0, kLongestConversionResult);
        format.remove_prefix(last + 1);
    }
    return message;
}

} // namespace

void* GetDecoderCallback(const char* name)
{
    const std::pair<std::string_view, void*> callbacks[] = {
        {"malloc", reinterpret_cast<void*>(DemuxerMalloc)},
        {"free", reinterpret_cast<void*>(DemuxerFree)},
        {"err_printf", reinterpret_cast<void*>(DemuxerErrorPrintf)},
        {"error_printf", reinterpret_cast<void*>(DemuxerErrorPrintf)},
        {"prg_printf", reinterpret_cast<void*>(DemuxerProgressPrintf)},
        {"wrn_printf", reinterpret_cast<void*>(DemuxerWarningPrintf)},
    };
    for (const auto& [known, function] : callbacks) {
        // Null is tested first, because the comparison would read through the pointer.
        if (name && known == name) {
            return function;
        }
    }
    return nullptr;
}

void* DemuxerMalloc(uint32_t size)
{
    const std::shared_ptr<RecycledMemory> block = RecycledMemory::Create(size);
    // A block without data is not entered, so a failed allocation returns null and leaves nothing
    // behind.
    if (block->GetData()) {
        const RecursiveMutex::ScopedLock lock(gAllocations.lock);
        gAllocations.blocks[block->GetData()] = block;
    }
    return block->GetData();
}

void DemuxerFree(void* block)
{
    const RecursiveMutex::ScopedLock lock(gAllocations.lock);
    gAllocations.blocks.erase(block);
}

void DemuxerErrorPrintf(const char* format, ...)
{
    static vodurav::debug::TraceSite trace("Pellory", 5);
    if (!trace.IsEnabled()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::optional<std::string> message;
    try {
        message = FormatMessage(format, arguments);
    } catch (const fmt::format_error&) {
        // A flag that does not suit its conversion.
    }
    // Reached after a format_error too, since the handler swallows it; the list must be ended in
    // the function that started it.
    va_end(arguments);
    trace.Write("Error_printf: {}", message.value_or("unknown error"));
}

void DemuxerWarningPrintf(const char*, ...) {}

void DemuxerProgressPrintf(const char*, ...) {}
