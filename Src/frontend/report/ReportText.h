// The machinery of the file report: texts in host memory handles, grown block by block, and the
// small placeholder language of its localised templates.
//
// A template is a localisation key. In its text, a placeholder character followed by a digit d
// takes argument d: "^d" an integer, "/d" a text, "&d" a key (or plain text) that is localised,
// "%d" a time value with the hours shown, "}d" a time value as the display flags say. A
// placeholder character followed by anything else gives that second character alone.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/MetadataRecords.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Report {

/// The video frame rate of the movie that a report describes; all 0 without video.
struct TimeRecord
{
    uint32_t reserved = 0;
    uint32_t timeScale = 0; ///< units a second
    int32_t sampleSize = 0; ///< units a frame
};

/// An integer, or a text, which ends at its first NUL. A digit that names no argument, or one of
/// the other kind, gives nothing.
class Argument
{
public:
    Argument(int64_t number) : mValue(number) {}
    Argument(int32_t number) : mValue(int64_t{number}) {}
    Argument(uint32_t number) : mValue(int64_t{number}) {}
    Argument(int16_t number) : mValue(int64_t{number}) {}
    Argument(std::string text) : mValue(std::move(text)) {}
    Argument(const char* text) : mValue(std::string(text)) {}

    const int64_t* Number() const { return std::get_if<int64_t>(&mValue); }
    const std::string* Text() const { return std::get_if<std::string>(&mValue); }

private:
    std::variant<int64_t, std::string> mValue;
};

/// What every block of one report is formatted with.
struct Context
{
    const MemoryFunctions& memory;
    uint32_t displayFlags = 0;
    TimeRecord time;
};

/// The key's text as 8-bit (UTF-8) text; plain text comes back unchanged.
std::string LocalisedText(std::string_view key);

/// The template's text with its placeholders filled.
std::string FormatTemplate(std::string_view text, std::span<const Argument> arguments,
                           const TimeRecord& time, uint32_t displayFlags);

/// A new handle that holds the formatted template without a terminator; null when the host has
/// no memory for it. It grows beyond its first 1024 bytes as the text needs.
MemoryHandle FormatBlock(const Context& context, std::string_view key,
                         std::initializer_list<Argument> arguments = {});

/// The text of a report or block: up to the first NUL, never beyond the handle's size.
std::string_view HandleText(MemoryHandle handle, const MemoryFunctions& memory);

/// Adds CR LF and the block to the report and disposes the block. A null block, or a report that
/// cannot grow, leaves the report as it was.
void AppendBlock(MemoryHandle report, MemoryHandle block, const MemoryFunctions& memory);
void AppendLine(MemoryHandle report, std::string_view text, const MemoryFunctions& memory);
void AppendLineBreak(MemoryHandle report, const MemoryFunctions& memory);
void AppendLocalisedLine(std::string_view key, MemoryHandle report, const MemoryFunctions& memory);

/// A time value in the record's units, as the display flags ask: a frame count, timecode,
/// drop-frame timecode or feet and frames. Empty when the record has no rate.
std::string FormatTimeValue(int64_t value, const TimeRecord& time, uint32_t displayFlags);

/// With a point whatever the locale; `precision` decimals when `fixed`.
std::string NumberToText(double value, bool fixed, int precision);

} // namespace Report
