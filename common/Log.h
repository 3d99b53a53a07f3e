#pragma once
// Where a reader's log lines go. The event log is one; a caller that wants
// the lines elsewhere (a test, a fuzzing harness) passes its own.
#include <string>

namespace vx {

enum LogLevel : int { kLogDebug = 1, kLogError = 2, kLogPlain = 4, kLogCritical = 8 };

class ILog {
public:
    virtual ~ILog() = default;
    // Never fails its caller.
    virtual void Log(const std::string& text, int level) = 0;

    void LogText(const std::string& text) { Log(text, kLogPlain); }
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The string-table text `stringId`, formatted with the arguments.
    void LogResource(int stringId, ...);
    void LogDebug(const std::string&) {}
};

}  // namespace vx
