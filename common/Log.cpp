/*
 * Formats printf-style arguments into one string, then passes it to the virtual Log at the error
 * or plain level.
 */
#include "common/Log.h"

#include <cstdarg>

#include "common/Strings.h"

namespace vx {

void ILog::LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    Log(text, kLogError);
}

void ILog::LogResource(int stringId, ...) {
    va_list args;
    va_start(args, stringId);
    // The string-table text is the format, so the arguments must match that entry's conversions.
    std::string text = FormatV(LoadString(stringId), args);
    va_end(args);
    Log(text, kLogPlain);
}

}  // namespace vx
