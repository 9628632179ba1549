// The engine's diagnostic log, as its writers see it.
#pragma once

class CUlLog
{
public:
    virtual ~CUlLog() = default;

    /// Writes one line: the local time, the source in a column of its own, and the message.
    [[gnu::format(printf, 3, 4)]] virtual void Log(const char* source, const char* format, ...);
    /// Writes the text unchanged.
    virtual void WriteText(const char* text) = 0;
};
