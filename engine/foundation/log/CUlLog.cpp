/*
 * Formats a printf-style message into one line of text and passes it to the derived class's
 * WriteText.
 */
#include "engine/foundation/log/CUlLog.h"

#include "engine/foundation/time/CUlDateTime.h"

#include <cstdarg>

void CUlLog::Log(const char* source, const char* format, ...)
{
    constexpr uint32_t kSourceWidth = 15;

    CUlString message;
    va_list arguments;
    va_start(arguments, format);
    message.FormatV(format, arguments);
    va_end(arguments);

    // Cut before padding, because the unsigned difference below would wrap for a longer source.
    // "UlLog" gets 10 blanks.
    const CUlString tag = CUlString(source).Left(kSourceWidth);
    CUlString line = CUlDateTime::Now().GetLocalTimeText() + " [" + tag + "] " +
                     CUlString::Spaces(kSourceWidth - tag.GetLength()) + message;
    // A message that brings its own newline gets no second one.
    if (line.GetLastChar() != '\n')
        line += "\n";
    WriteText(line.GetText());
}
