#pragma once
// The process-wide event log: every line is kept in memory for the whole run,
// pushed to the current receiver, and optionally appended to a log file.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/Log.h"
#include "platform/OwnFiles.h"
#include "platform/Shell.h"

namespace vx {

class INotifier;

class CEventLog final : public ILog {
public:
    CEventLog();
    ~CEventLog() override;
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;

    void Log(const std::string& text, int level) override;
    // Hands a status text to the main window's status pane; never logged.
    int ShowStatus(int stringId, intptr_t arg);
    // Writes every line as UTF-8 to "Recovery log file.txt" in a private folder
    // made below the temporary folder, and asks the desktop to open it.
    // 1 on success, 0 on failure.
    int OpenAsText();
    // The dump alone: the path written, empty (and an error logged) on failure.
    [[nodiscard]] std::string WriteTextFile();
    // Where the last dump went; empty before the first.
    std::string TextFilePath() const;
    // The folder the settings name for temporary files; the system's until set.
    void SetTemporaryFolder(const std::string& folder);

    void SetTimeStamp(bool enabled);
    // A null receiver leaves the previous one in place; ClearReceiver forgets it.
    void SetReceiver(INotifier* receiver);
    void ClearReceiver();

    // The file sink, UTF-8 with LF. `maxBytes` 0 means no limit; when a line
    // would take the file past the limit the file is started again.
    // `truncateOnOpen` empties the file only on the first call of the run, so
    // settings applied again mid-session keep what was written; the same path
    // stays open.
    void EnableFile(const std::string& path, bool truncateOnOpen, uint64_t maxBytes);
    void DisableFile();
    bool FileEnabled() const;

    size_t LineCount() const;
    // Forgets the lines kept so far (a fuzzing run logs millions of them).
    void ClearLines();
    std::vector<std::string> Lines() const;

    static std::string TimeStamp();

private:
    void WriteToFile(const std::string& line);
    bool OpenFile();
    std::string TextFolder(bool fresh);
    COwnFile CreateTextFile(std::string& path);

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    COwnFile file_;
    bool fileEnabled_ = false;
    bool truncateOnOpen_ = false;
    bool fileStarted_ = false;  // the sink was enabled once this run
    uint64_t maxFileBytes_ = 0;
    std::string filePath_;
    bool timeStamp_ = true;
    INotifier* receiver_ = nullptr;
    std::string temporaryFolder_;
    std::string textFolder_;  // private, below temporaryFolder_
    std::string textPath_;
};

// The one log of the process.
CEventLog& EventLog();

// Logs what the desktop answered when asked to open `path`.
void LogOpenResult(const std::string& path, OpenResult result);

}  // namespace vx
