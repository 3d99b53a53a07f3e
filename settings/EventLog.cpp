/*
 * Keeps every log line in memory under one mutex, forwards each new line to the current receiver,
 * and appends it to the log file when the file sink is on, emptying that file when a size limit
 * would be passed. A dump of the kept lines goes to a fixed file name inside a private folder made
 * below the temporary folder. Changing the temporary folder forgets that private folder, so the
 * next dump makes a new one.
 */
#include "settings/EventLog.h"

#include <ctime>
#include <exception>

#include "common/Notifier.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "platform/Paths.h"
#include "platform/Shell.h"

namespace vx {

namespace {

std::string FormLine(const std::string& text, int level, const std::string& stamp) {
    const char* tag = "";
    // Debug, error and critical lines get a tag and any other level gets none, so an error with a
    // stamp reads "<stamp> - ERR: text".
    if (level == kLogDebug) tag = "DBG: ";
    else if (level == kLogError) tag = "ERR: ";
    else if (level == kLogCritical) tag = "CRITICALERR: ";
    if (stamp.empty()) return tag + text;
    return stamp + " - " + tag + text;
}

}  // namespace

CEventLog::CEventLog() : temporaryFolder_(TemporaryFolder()) {}

CEventLog::~CEventLog() = default;

std::string CEventLog::TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so concurrent calls do not share the C library's
    // static result; %x and %X follow the current locale.
    localtime_r(&now, &local);
    char date[100], time[100];
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    return Format("%s %s", date, time);
}

void CEventLog::Log(const std::string& text, int level) {
    try {
        INotifier* receiver;
        std::string line;
        {
            std::lock_guard lock(mutex_);
            line = FormLine(text, level, timeStamp_ ? TimeStamp() : std::string());
            // Past this count lines are no longer kept in memory, though they still reach the file
            // and the receiver.
            if (lines_.size() < 0x1FFFFFFF) lines_.push_back(line);
            if (fileEnabled_) WriteToFile(line);
            // The receiver is copied under the lock and called after it is released, so a receiver
            // that logs again does not lock mutex_ a second time on the same thread.
            receiver = receiver_;
        }
        if (receiver) receiver->OnLogLine(line);
    } catch (const std::exception&) {
        // A log call never fails its caller.
    }
}

int CEventLog::ShowStatus(int stringId, intptr_t arg) {
    Notifier().OnStatusText(stringId, arg);
    return 1;
}

std::string CEventLog::TextFilePath() const {
    std::lock_guard lock(mutex_);
    return textPath_;
}

void CEventLog::SetTemporaryFolder(const std::string& folder) {
    std::lock_guard lock(mutex_);
    if (folder == temporaryFolder_) return;
    temporaryFolder_ = folder;
    textFolder_.clear();
}

// The dump's fixed name lives in a folder only this user can enter, so no one
// else can plant a link there (the temporary folder is shared, and we may run as root).
// `fresh` forgets the folder made before (a cleaner may have removed it).
std::string CEventLog::TextFolder(bool fresh) {
    std::lock_guard lock(mutex_);
    if (fresh || textFolder_.empty()) textFolder_ = MakePrivateFolder(temporaryFolder_, "vornex-log-");
    return textFolder_;
}

COwnFile CEventLog::CreateTextFile(std::string& path) {
    // The first pass reuses the private folder made earlier; if the file cannot be replaced there,
    // the second pass makes a new folder and tries once more.
    for (bool fresh : {false, true}) {
        const std::string folder = TextFolder(fresh);
        if (folder.empty()) continue;
        path = JoinPath(folder, "Recovery log file.txt");
        if (COwnFile file = COwnFile::Replace(path); file.IsOpen()) return file;
    }
    return {};
}

std::string CEventLog::WriteTextFile() {
    std::string path;
    COwnFile file = CreateTextFile(path);
    std::string bytes;
    // Lines() returns a copy taken under the lock, so other threads can keep logging while the
    // dump is built.
    for (const std::string& line : Lines()) bytes += line + "\n";
    if (!file.IsOpen() || !file.Write(bytes)) {
        LogError("Could not create temporary file");
        return {};
    }
    file.Close();
    // The path is remembered only after a complete write.
    std::lock_guard lock(mutex_);
    textPath_ = path;
    return path;
}

int CEventLog::OpenAsText() {
    const std::string path = WriteTextFile();
    if (path.empty()) return 0;
    OpenWithAssociatedProgram(path);
    return 1;
}

void CEventLog::SetTimeStamp(bool enabled) {
    std::lock_guard lock(mutex_);
    timeStamp_ = enabled;
}

void CEventLog::SetReceiver(INotifier* receiver) {
    if (!receiver) return;
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
}

void CEventLog::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    lines_.shrink_to_fit();
}

void CEventLog::ClearReceiver() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

void CEventLog::EnableFile(const std::string& path, bool truncateOnOpen, uint64_t maxBytes) {
    std::lock_guard lock(mutex_);
    maxFileBytes_ = maxBytes;
    // Enabling again with the same path already open only takes the new limit, so nothing is
    // reopened or emptied.
    if (fileEnabled_ && file_.IsOpen() && path == filePath_) return;
    file_.Close();
    filePath_ = path;
    // fileStarted_ stays true for the rest of the process, so only the first enable of the sink
    // can empty the file.
    truncateOnOpen_ = truncateOnOpen && !fileStarted_;
    fileStarted_ = true;
    fileEnabled_ = true;
    OpenFile();
}

void CEventLog::DisableFile() {
    std::lock_guard lock(mutex_);
    file_.Close();
    fileEnabled_ = false;
}

bool CEventLog::FileEnabled() const {
    std::lock_guard lock(mutex_);
    return fileEnabled_;
}

bool CEventLog::OpenFile() {
    file_ = COwnFile::OpenForAppend(filePath_, truncateOnOpen_);
    // The truncate request is spent on this one open, whether it succeeded or not.
    truncateOnOpen_ = false;
    if (!file_.IsOpen()) {
        fileEnabled_ = false;  // the sink switches itself off; no retry
        return false;
    }
    return true;
}

void CEventLog::WriteToFile(const std::string& line) {
    if (!file_.IsOpen() && !OpenFile()) return;
    const std::string bytes = line + "\n";
    // When this line would take the file past the limit, the file is emptied first and the line
    // becomes its first.
    if (maxFileBytes_ > 0 && file_.Size() + bytes.size() > maxFileBytes_) (void)file_.Truncate();
    (void)file_.Write(bytes);
}

size_t CEventLog::LineCount() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::vector<std::string> CEventLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

CEventLog& EventLog() {
    static CEventLog log;
    return log;
}

void LogOpenResult(const std::string& path, OpenResult result) {
    switch (result) {
        case OpenResult::Opened:
            EventLog().LogText(Format("File: \"%s\"  opened successfully", path.c_str()));
            break;
        case OpenResult::NoApplication:
            EventLog().LogError("Opening file: \"%s\" failed! No application associated with this file", path.c_str());
            break;
        case OpenResult::Failed:
            EventLog().LogError("Opening file: \"%s\" failed! Error code: %d", path.c_str(), -1);
            break;
    }
}

}  // namespace vx
