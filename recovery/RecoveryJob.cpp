/*
 * Writes each object of `objects` to a destination on a worker thread: a recovery job writes to
 * the destination folder, a try-open job writes to the temporary folder and then opens the last
 * file it wrote. Start resets the shared state and launches RunThread, which checks that the
 * destination is not on the source and then passes each object to RecoverObject. RecoverObject
 * uses FolderFor to open or create the object's folder chain with fd-relative calls, DecideSize to
 * size files found by content, and FileRecovery to write through ReadChunk and WriteAll. Totals,
 * outcomes and the current file are guarded by mutex_ for readers on other threads. g_work is one
 * stop flag for both jobs, and CloseRun stamps folder times and drops the run's descriptors and
 * caches.
 */
#include "recovery/RecoveryJob.h"

#include <exception>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "common/Notifier.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "platform/Shell.h"
#include "recovery/Destination.h"
#include "recovery/ProbableSize.h"
#include "recovery/RecoverList.h"
#include "recovery/SafeName.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"

namespace vx {

namespace {

// The work flag of both jobs: 1 while a run may go on, cleared to stop it.
std::atomic<int> g_work{0};

// Failed reads one chunk may spend to find the readable sectors around an
// unreadable one; what is still unresolved then stays zeros.
constexpr int kSalvageReadBudget = 256;
// Caps the "name (n)" attempts CreateTarget makes when a file name is taken.
constexpr unsigned kMaxNumberedNames = 10000;
// Caps the numbered alternatives OpenRelative tries for one folder level.
constexpr unsigned kMaxNumberedFolders = 100;
// Caps how many parent folders FolderFor walks up from one object.
constexpr size_t kMaxFolderDepth = 1024;

// Windows file time (100 ns since 1601) to a time stamp; 0 leaves it alone.
timespec FileTimeToTimespec(uint64_t fileTime) {
    timespec ts{};
    if (fileTime == 0) {
        // UTIME_OMIT tells utimensat to leave that time as it is, so a zero time never overwrites
        // a stamp.
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    // The gap between the two epochs, counted in 100 ns units.
    constexpr int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970
    int64_t since1970 = int64_t(fileTime) - kEpochDifference;
    int64_t seconds = since1970 / 10000000;
    int64_t rest = since1970 % 10000000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. since1970 =
    // -5 first gives 0 s and -5; normalizing gives -1 s and 9999995 units, that is 999999500 ns,
    // which keeps tv_nsec in its valid range.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    ts.tv_sec = time_t(seconds);
    // The remainder is in 100 ns units, so multiplying by 100 gives nanoseconds.
    ts.tv_nsec = long(rest * 100);
    return ts;
}

// What the size decision needs of the object's file type.
struct TypeSizes {
    FileType* type = nullptr;
    uint64_t typical = 0;  // bytes
};

// Gives the same typical size as CProbableSizes::TypicalSize and also keeps the type itself, for
// its stored size rule.
TypeSizes LookupType(const FoundObject& object) {
    TypeSizes out;
    out.type = FileTypes().FindForObject(object);
    if (out.type && out.type->TypicalSizeKb() > 0) out.typical = uint64_t(out.type->TypicalSizeKb()) * 1024;
    return out;
}

// Only the modification and access times are ever applied, so an object with neither has nothing
// to stamp.
bool HasTimes(const FoundObject& object) { return object.modified != 0 || object.accessed != 0; }

void ApplyTimes(int folderFd, const std::string& name, const FoundObject& object) {
    if (!HasTimes(object)) return;
    // utimensat takes the access time first and the modification time second; AT_SYMLINK_NOFOLLOW
    // stamps a link itself, never its target.
    timespec times[2] = {FileTimeToTimespec(object.accessed), FileTimeToTimespec(object.modified)};
    ::utimensat(folderFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void CloseFd(int& fd) {
    // Resetting to -1 makes a second call on the same variable do nothing.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes the whole range at `position`; the error number on failure, else 0.
int WriteAll(int fd, const uint8_t* data, size_t size, uint64_t position, size_t& written) {
    written = 0;
    while (written < size) {
        ssize_t n = ::pwrite(fd, data + written, size - written, off_t(position + written));
        if (n < 0) {
            // An interrupted write is simply retried.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that accepts nothing is reported as ENOSPC, so the loop cannot spin forever.
        if (n == 0) return ENOSPC;
        // `written` keeps the bytes that did reach the file, so a caller can still count them when
        // a later write fails.
        written += size_t(n);
    }
    return 0;
}

// Opens a folder below `parent` without following a link, creating it when
// missing. -1 with errno set on failure.
int OpenOrMakeFolder(int parent, const std::string& name) {
    // With O_NOFOLLOW, a link of that name fails with ELOOP instead of being entered.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing entry leads on to creating the folder; any other failure is returned with its
    // errno.
    if (fd >= 0 || errno != ENOENT) return fd;
    // EEXIST is accepted because the folder may appear between the two calls; the second open then
    // finds it.
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// An entry that is in the way of a folder of that name: a file or a link.
bool InTheWay(int error) { return error == ENOTDIR || error == ELOOP || error == EEXIST; }

std::string JoinRelative(const std::vector<std::string>& parts) {
    std::string out;
    // Each part is followed by a slash, so {"a","b"} becomes "a/b/" and no parts give an empty
    // string.
    for (const std::string& p : parts) out += p + "/";
    return out;
}

}  // namespace

// The transfer buffer is allocated once, kRecoveryChunk + kSectorSize bytes, and reused for every
// file of every run.
CRecoveryJob::CRecoveryJob(Kind kind) : kind_(kind), buffer_(new uint8_t[kRecoveryChunk + kSectorSize]) {}

CRecoveryJob::~CRecoveryJob() {
    // StopJob clears the flag that both jobs share, so destroying either job stops any run of the
    // other as well.
    StopJob();
    Wait();
    CloseRun();
}

int CRecoveryJob::StartRecovery(CVolume* volume) { return Start(volume, Kind::Recovery); }

int CRecoveryJob::StartTryOpen(CVolume* volume) { return Start(volume, Kind::TryOpen); }

int CRecoveryJob::Start(CVolume* volume, Kind kind) {
    // A job starts only runs of its own kind and refuses while a run is going; both cases return
    // 0.
    if (kind != kind_ || running_.load()) return 0;
    // A finished thread must be joined before thread_ is assigned again, because assigning to a
    // joinable std::thread ends the program.
    Wait();
    volume_ = volume;
    {
        std::lock_guard lock(mutex_);
        totals_ = {};
        // Each entry of `objects` gets one Pending slot, which RunThread fills by position.
        outcomes_.assign(objects.size(), RecoveryOutcome::Pending);
        currentFile_.clear();
        currentObject_ = nullptr;
    }
    currentIndex_ = 0;
    progress_ = 0;
    bytesWritten_ = 0;
    finished_ = false;
    // running_ is set before the thread exists, so Running() is true as soon as Start returns 1.
    running_ = true;
    // The run holds its volume in use until its thread ends: no analysis
    // starts on it and no rescan frees it meanwhile (CVolumeUse, by hand
    // because the hold passes from this thread to the run's).
    if (volume_) ++volume_->users;
    try {
        thread_ = std::thread([this] { RunThread(); });
    } catch (const std::exception&) {
        if (volume_) --volume_->users;
        running_ = false;
        finished_ = true;
        return 0;
    }
    return 1;
}

void CRecoveryJob::StopJob() { g_work = 0; }

void CRecoveryJob::Wait() {
    // A thread cannot join itself (join throws), so a call from the run's own thread returns
    // without joining.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CRecoveryJob::Running() const { return running_.load(); }

std::string CRecoveryJob::CurrentFile() const {
    // Each accessor copies under the lock, so another thread gets a consistent snapshot.
    std::lock_guard lock(mutex_);
    return currentFile_;
}

FoundObject* CRecoveryJob::CurrentObject() const {
    std::lock_guard lock(mutex_);
    return currentObject_;
}

RecoveryTotals CRecoveryJob::Totals() const {
    std::lock_guard lock(mutex_);
    return totals_;
}

std::vector<RecoveryOutcome> CRecoveryJob::Outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

std::vector<std::string> CRecoveryJob::TemporaryFiles() const {
    std::lock_guard lock(mutex_);
    return temporaryFiles_;
}

void CRecoveryJob::SetCurrent(const std::string& path, FoundObject* object) {
    std::lock_guard lock(mutex_);
    currentFile_ = path;
    currentObject_ = object;
}

void CRecoveryJob::RunThread() {
    const bool tryOpen = kind_ == Kind::TryOpen;
    try {
        // A try-open run writes to the temporary folder; a recovery run writes to the destination
        // folder.
        std::string folder = tryOpen ? Settings().TemporaryFolderPath() : Settings().DestinationFolder();
        if (CheckDestinationDrive(folder)) {
            ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
            g_work = 1;
            currentIndex_ = 0;
            bool aborted = false;
            for (size_t i = 0; i < objects.size(); ++i) {
                // The stop flag is checked before each object, so a stop between objects ends the
                // run there.
                if (g_work.load() == 0) {
                    EventLog().LogText(tryOpen ? "Action aborted!" : "Recovery aborted!");
                    aborted = true;
                    break;
                }
                currentIndex_ = int32_t(i);
                RecoveryOutcome outcome = RecoveryOutcome::Failed;
                try {
                    // An exception escaping one object fails only that object; its outcome stays
                    // Failed and the loop goes on.
                    outcome = RecoverObject(*objects[i], &folder);
                } catch (const std::exception&) {
                    EventLog().LogError("Recovery_Thread.except0");
                }
                std::lock_guard lock(mutex_);
                outcomes_[i] = outcome;
            }
            // A stop that lands inside the last object lets the loop end normally, so it has to be
            // caught here.
            if (!aborted && g_work.load() == 0 && !objects.empty()) {
                // Stopped inside the last object: its file is not whole, and
                // a try-open run does not open it.
                EventLog().LogText(tryOpen ? "Action aborted!" : "Recovery aborted!");
                aborted = true;
            }
            // currentIndex_ equal to the number of objects marks every object as done; an aborted
            // run leaves it at the object where it stopped.
            if (!aborted) currentIndex_ = int32_t(objects.size());
            // Folder times are set before anything is opened, because writing files into a folder
            // changes its modification time.
            StampFolders();
            if (tryOpen && !aborted) {
                // The current file is the path SetCurrent recorded last, so a try-open run opens
                // its last written object. A folder or a path that no longer exists is not opened.
                std::string path = CurrentFile();
                struct stat st{};
                if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                    {
                        std::lock_guard lock(mutex_);
                        // Recorded here so DeleteTemporaryFiles can offer to remove it later.
                        temporaryFiles_.push_back(path);
                    }
                    LogOpenResult(path, OpenWithAssociatedProgram(path));
                }
            }
        }
    } catch (...) {
        EventLog().LogError("Recovery_Thread.except0");
    }
    // Cleanup and the release of the volume hold come before running_ is cleared, so Running()
    // turns false only once the run has let go of everything.
    CloseRun();
    if (!tryOpen) EventLog().LogText("Recovery finished!");
    if (volume_) --volume_->users;
    running_ = false;
    finished_ = true;
}

int CRecoveryJob::CheckDestinationDrive(std::string& folder) {
    // A receiver that keeps offering a folder on the source does not keep the run here forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With no volume, or with a destination that is not on the source, the run may go on.
        if (!volume_ || !DestinationOnSource(*volume_, folder)) return 1;
        std::string chosen = folder;
        // The dialog may edit `chosen`; a refusal returns 0, and RunThread then writes nothing.
        if (!Notifier().AskOtherDestination(
                "The destination folder is on the same drive with the source. You should change the destination "
                "location for recovered files.\nSelect another destination folder for recovered files?",
                chosen))
            return 0;
        folder = chosen;
        // Only a recovery run saves the new folder as the destination setting; a try-open run
        // leaves the settings alone.
        if (kind_ == Kind::Recovery) Settings().SetText(settings_offset::DestinationFolder, 4096, folder);
    }
    return 0;
}

int CRecoveryJob::CreateFolderPath(const std::string& path) {
    try {
        struct stat st{};
        // The search starts at index 1, so a leading "/" yields no empty first part. "/a/b" is
        // handled as "/a", then "/a/b".
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            std::string part = slash == std::string::npos ? path : path.substr(0, slash);
            // Only parts that are missing or are not folders are created. A file in the way makes
            // mkdir fail with EEXIST, which passes here, but the final check below then returns 0.
            if (!part.empty() && (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
                if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                    EventLog().LogError("\nCan't create folder:\n\"%s\"\n\nWindows error code: %d", part.c_str(), errno);
                    return 0;
                }
            }
            if (slash == std::string::npos) break;
        }
        // 1 only when the whole path now exists as a folder.
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int CRecoveryJob::DeleteTemporaryFiles() {
    std::vector<std::string> files = TemporaryFiles();
    if (files.empty()) return 1;
    // One confirmation covers every file. Declining leaves them in place, and the result is 1
    // either way.
    if (!Notifier().Confirm(0, "Delete temporary files?")) return 1;
    for (const std::string& path : files) ::unlink(path.c_str());
    return 1;
}

// --- One run's folders -------------------------------------------------------

bool CRecoveryJob::OpenRoot(const std::string& root) {
    // Later objects of the same run reuse the open root instead of reopening it.
    if (rootFd_ >= 0 && root == root_) return true;
    CloseRun();
    // The root always ends with '/', which is removed before the folders are created; "/" stays as
    // it is.
    if (!CreateFolderPath(root.size() > 1 ? root.substr(0, root.size() - 1) : root)) return false;
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) return false;
    root_ = root;
    return true;
}

void CRecoveryJob::CloseRun() {
    // Folders are stamped first, because StampFolders needs rootFd_ still open.
    StampFolders();
    CloseFd(cachedFd_);
    CloseFd(rootFd_);
    cachedRelative_.clear();
    root_.clear();
    pathCache_.clear();
    sourcePathCache_.clear();
    writtenThisRun_.clear();
    // The snapshot of next starts is rebuilt by the next run, so objects added to the collection
    // since then are seen.
    probableSizes_.reset();
}

int CRecoveryJob::OpenRelative(const std::vector<std::string>& parts, const std::vector<const FoundObject*>& records) {
    // Each level is opened relative to the one above it and without following links, so no link in
    // the chain redirects the writes.
    int current = rootFd_;
    std::string relative;
    for (size_t i = 0; i < parts.size(); ++i) {
        int fd = -1;
        std::string used;
        // The plain name comes first, then numbered names while a file or link is in the way. Any
        // other error stops the search for this level.
        for (unsigned n = 0; n <= kMaxNumberedFolders && fd < 0; ++n) {
            used = n == 0 ? parts[i] : NumberedName(parts[i], n);
            fd = OpenOrMakeFolder(current, used);
            if (fd < 0 && !InTheWay(errno)) break;
        }
        // Each intermediate descriptor is closed once the next level is open; the root descriptor
        // stays open.
        if (current != rootFd_) ::close(current);
        if (fd < 0) return -1;
        current = fd;
        // The relative path is built from the names actually used, so later lookups and stamping
        // find a numbered folder under its number.
        relative += used + "/";
        // A folder with times is queued for stamping by its relative path, so a folder reached
        // again is queued only once.
        if (records[i] && HasTimes(*records[i])) foldersToStamp_[relative] = records[i];
    }
    cachedRelative_ = relative;
    return current;
}

// The folder below the root where the object goes, opened. For a folder
// object, its own directory.
int CRecoveryJob::FolderFor(const FoundObject& object, std::string& relative, std::string& sourcePath) {
    // Without a volume, the object's parent id stands for its folder.
    const int32_t folderId = volume_ ? volume_->collection.FolderIdOf(object) : object.parent;
    // Each folder id resolves to its chain of names and records once per run; later objects in
    // that folder reuse it.
    auto cached = pathCache_.find(folderId);
    if (cached == pathCache_.end()) {
        std::vector<std::string> parts;
        std::vector<const FoundObject*> records;
        if (volume_) {
            const int32_t root = volume_->collection.rootId;
            std::unordered_set<const FoundObject*> visited;
            // An object that is its own parent, other than the root, gets no chain and goes
            // straight into the root.
            const FoundObject* record = object.parent == object.id && object.id != root
                                            ? nullptr
                                            : volume_->collection.FindFolder(folderId);
            // The walk up stops at a volume node, at the depth cap, at a record already seen (a
            // loop of parent ids), at the root, or at a record that is its own parent.
            while (record && !IsVolumeNode(*record) && parts.size() < kMaxFolderDepth &&
                   visited.insert(record).second) {
                if (record->id == root || record->id == record->parent) break;
                parts.push_back(SafeFileName(record->name ? record->name : ""));
                records.push_back(record);
                record = volume_->collection.FindFolder(record->parent);
            }
            // The walk collects folders from the bottom up; reversing puts them in order from the
            // top down.
            std::reverse(parts.begin(), parts.end());
            std::reverse(records.begin(), records.end());
        }
        cached = pathCache_.emplace(folderId, std::make_pair(std::move(parts), std::move(records))).first;
    }
    auto source = sourcePathCache_.find(folderId);
    if (source == sourcePathCache_.end()) {
        // The volume's own prefix ("sdb1:/"), then the names as the source has them.
        FoundObject rootLike;
        if (volume_) rootLike.id = volume_->collection.rootId;
        std::string path = volume_ ? volume_->ObjectFolderPath(rootLike) : "/";
        for (const FoundObject* record : cached->second.second)
            path += std::string(record->name ? record->name : "") + "/";
        source = sourcePathCache_.emplace(folderId, std::move(path)).first;
    }
    sourcePath = source->second;

    // Without the folder structure, every object is written directly into the root.
    if (!Settings().Flag(settings_offset::KeepFolderStructure)) {
        relative.clear();
        return rootFd_;
    }
    // These are copies, because a folder object appends its own name to them.
    std::vector<std::string> parts = cached->second.first;
    std::vector<const FoundObject*> records = cached->second.second;
    if (object.IsFolder()) {
        parts.push_back(SafeFileName(object.name ? object.name : ""));
        records.push_back(&object);
    }
    relative = JoinRelative(parts);
    // Objects that follow each other in one folder share a single open descriptor.
    if (cachedFd_ >= 0 && relative == cachedRelative_) return cachedFd_;
    if (parts.empty()) {
        relative.clear();
        return rootFd_;
    }
    CloseFd(cachedFd_);
    cachedFd_ = OpenRelative(parts, records);
    if (cachedFd_ < 0) {
        cachedRelative_.clear();
        return -1;
    }
    // A numbered folder name replaces the wanted one, so `relative` matches what is on disk.
    relative = cachedRelative_;
    return cachedFd_;
}

void CRecoveryJob::StampFolders() {
    // Without an open root there is nothing to walk, and the queue is dropped.
    if (rootFd_ < 0) {
        foldersToStamp_.clear();
        return;
    }
    for (const auto& [relative, record] : foldersToStamp_) {
        // Walk down again without following links; the last part is stamped.
        std::vector<std::string> parts;
        // Every queued path ends with '/', so "a/b/" splits into "a" and "b".
        for (size_t start = 0, slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1)
            parts.push_back(relative.substr(start, slash - start));
        if (parts.empty()) continue;
        int current = rootFd_;
        bool ok = true;
        // Every level but the last is opened; the last is stamped by name in its parent, so it is
        // not followed if it is a link.
        for (size_t i = 0; i + 1 < parts.size() && ok; ++i) {
            int fd = ::openat(current, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (current != rootFd_) ::close(current);
            ok = fd >= 0;
            current = fd;
        }
        if (ok) ApplyTimes(current, parts.back(), *record);
        if (ok && current != rootFd_) ::close(current);
    }
    foldersToStamp_.clear();
}

// --- One object ------------------------------------------------------------

RecoveryOutcome CRecoveryJob::RecoverObject(FoundObject& object, const std::string* root) {
    // The root always ends with '/', so the folder and name strings below can be joined directly.
    std::string rootPath = root ? *root : Settings().DestinationFolder();
    if (rootPath.empty() || rootPath.back() != '/') rootPath += '/';
    std::string relative, sourcePath;
    int folderFd = -1;
    if (OpenRoot(rootPath)) folderFd = FolderFor(object, relative, sourcePath);
    if (folderFd < 0) {
        EventLog().LogText(Format("Can't create folder: %s", (rootPath + relative).c_str()));
        std::lock_guard lock(mutex_);
        ++totals_.failed;
        return RecoveryOutcome::Failed;
    }
    const std::string folder = rootPath + relative;
    // A folder object only needs its directory to exist, which FolderFor has ensured; it is
    // counted with the folders.
    if (object.IsFolder()) {
        SetCurrent(folder, &object);
        std::lock_guard lock(mutex_);
        ++totals_.folders;
        return RecoveryOutcome::Folder;
    }
    // A file kept with only its valid part says so in its name.
    const std::string safe = object.Is(object_flag::Stream) ? SafeStreamFileName(object.name ? object.name : "")
                                                            : SafeFileName(object.name ? object.name : "");
    const std::string name = object.Is(object_flag::Damaged) ? DamagedName(safe) : safe;
    SetCurrent(folder + name, &object);
    progress_ = 0;

    struct stat st{};
    // An existing entry is only logged here; CreateTarget decides whether it is replaced or a
    // numbered name is used.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        EventLog().LogError("File: %s exists", (folder + name).c_str());

    // A file found by content is sized first; if the question is skipped or cancelled, the file is
    // skipped.
    if (object.IsFoundByContent() && !DecideSize(object)) {
        std::lock_guard lock(mutex_);
        ++totals_.skipped;
        return RecoveryOutcome::Skipped;
    }
    if (!object.SizeKnown()) {
        EventLog().LogError("FileRecovery: File '%s' skipped", name.c_str());
        std::lock_guard lock(mutex_);
        ++totals_.skipped;
        return RecoveryOutcome::Skipped;
    }
    EventLog().LogText(
        Format("Recovering file: %s [from \"%s\" to \"%s\"]", name.c_str(), sourcePath.c_str(), folder.c_str()));
    return FileRecovery(object, folderFd, folder, name);
}

// Chooses the name to write under: the object's own, unless an entry of that
// name is in the way and may not be replaced, then "name (n).ext".
static int CreateTarget(int folderFd, const std::string& folder, const std::string& name,
                        const std::unordered_set<std::string>& writtenThisRun, std::string& used) {
    // O_EXCL with O_NOFOLLOW never opens an existing entry and never follows a link: every success
    // is a new file.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    used = name;
    int fd = ::openat(folderFd, name.c_str(), kFlags, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st{};
    // Only a regular file may be replaced; a link, folder or other entry in the way leads to a
    // numbered name.
    const bool regular = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // A file this run wrote is never replaced by another object of the run.
    if (regular && !writtenThisRun.count(folder + name) &&
        (!Settings().Flag(settings_offset::ConfirmFileOverwrite) || Notifier().ConfirmOverwrite(folder + name))) {
        // The old entry goes and a new file takes its place: a hard link to
        // a file elsewhere is never written through.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) {
            fd = ::openat(folderFd, name.c_str(), kFlags, 0666);
            if (fd >= 0 || errno != EEXIST) return fd;
        }
    }
    // A numbered name is tried only while the previous one exists; any other error ends the search
    // with that result.
    for (unsigned n = 1; n <= kMaxNumberedNames; ++n) {
        used = NumberedName(name, n);
        fd = ::openat(folderFd, used.c_str(), kFlags, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

RecoveryOutcome CRecoveryJob::FileRecovery(FoundObject& object, int folderFd, const std::string& folder,
                                           const std::string& wantedName) {
    std::string name;
    int fd = -1;
    try {
        // Two objects with the same name in one folder are both kept: the second finds the first
        // in writtenThisRun_ and is written as "name (1)".
        fd = CreateTarget(folderFd, folder, wantedName, writtenThisRun_, name);
    } catch (const std::exception&) {
        EventLog().LogError("Recovery_Thread.except0");
        fd = -1;
    }
    if (fd < 0) {
        EventLog().LogError("FileRecovery.CreateFile.filed");
        std::lock_guard lock(mutex_);
        ++totals_.failed;
        return RecoveryOutcome::Failed;
    }
    const std::string path = folder + name;
    SetCurrent(path, &object);
    // Recording the path stops a later object of the run from replacing this file.
    writtenThisRun_.insert(path);

    // For a file found by content, this is the size DecideSize just set.
    const uint64_t size = object.size;
    // Reserving the space at once spares the file system block-by-block
    // allocation; where it cannot, the writes allocate as they go.
    if (size > kRecoveryChunk) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(std::min<uint64_t>(size, INT64_MAX)));
    uint64_t position = 0, totalRead = 0, totalWritten = 0, missing = 0;
    bool writeFailed = false, stopped = false;
    while (position < size) {
        try {
            // Every request is one chunk except the last: a file of two and a half chunks is read
            // as a full chunk, a full chunk and a half chunk.
            const uint32_t request = uint32_t(std::min<uint64_t>(kRecoveryChunk, size - position));
            uint64_t chunkMissing = 0;
            // ReadChunk always fills the whole request, with zeros where it could not read, so the
            // full request is written whatever the count read.
            totalRead += ReadChunk(object, position, request, chunkMissing);
            missing += chunkMissing;
            size_t written = 0;
            if (int error = WriteAll(fd, buffer_.get(), request, position, written)) {
                EventLog().LogError("FileRecovery: Write error %d", error);
                if (written) EventLog().LogError("FileRecovery: WritedSize = %d, ReqSize = %d", int(written), int(request));
                totalWritten += written;
                bytesWritten_ += written;
                writeFailed = true;
                break;
            }
            totalWritten += written;
            bytesWritten_ += written;
            // Progress is measured up to the start of this chunk, so it stays below 100 during the
            // loop. The 128-bit product keeps position * 100 from overflowing on very large files.
            progress_ = int((unsigned __int128)position * 100 / size);
            if (onChunk) onChunk(*this);
            // The flag is checked after the write, so a stop leaves only whole chunks in the file.
            if (g_work.load() == 0) {
                EventLog().LogError("FileRecovery: Work stoped by work flag");
                stopped = true;
                break;
            }
            position += request;
        } catch (const std::exception&) {
            EventLog().LogError("Recovery_Thread.RecoveryCycle.except1");
            writeFailed = true;
            break;
        }
    }
    progress_ = 100;
    // Space reserved past an early end goes back.
    struct stat written{};
    // After an early end, truncating to the file's own size gives back the blocks reserved past
    // it.
    if (position < size && size > kRecoveryChunk && ::fstat(fd, &written) == 0) (void)::ftruncate(fd, written.st_size);
    ::close(fd);

    RecoveryOutcome outcome;
    // A non-empty file where nothing could be read or written is removed and forgotten; a file of
    // size 0 stays as an empty file.
    if (size != 0 && (totalRead == 0 || totalWritten == 0)) {
        ::unlinkat(folderFd, name.c_str(), 0);
        writtenThisRun_.erase(path);
        outcome = RecoveryOutcome::Failed;
    } else {
        ApplyTimes(folderFd, name, object);
        // A file is Short when any bytes had to be zeroed, a write failed, or the run was stopped
        // in it.
        outcome = (missing || writeFailed || stopped) ? RecoveryOutcome::Short : RecoveryOutcome::Written;
    }
    std::lock_guard lock(mutex_);
    totals_.bytes += outcome == RecoveryOutcome::Failed ? 0 : totalWritten;
    // Missing bytes are rounded up to whole sectors: one byte more than a sector counts as two
    // sectors.
    totals_.unreadableSectors += (missing + kSectorSize - 1) / kSectorSize;
    if (outcome == RecoveryOutcome::Written) ++totals_.written;
    else if (outcome == RecoveryOutcome::Short) ++totals_.shortFiles;
    else ++totals_.failed;
    return outcome;
}

// Reads one chunk into the transfer buffer. The bytes that cannot be read are
// zeros, so the bytes after them keep their offsets; a short read is narrowed
// down by halves to the unreadable sectors. Returns the bytes actually read.
uint32_t CRecoveryJob::ReadChunk(FoundObject& object, uint64_t position, uint32_t request, uint64_t& missing) {
    uint8_t* buffer = buffer_.get();
    auto read = [&](uint32_t offset, uint32_t length) -> uint32_t {
        return volume_ ? volume_->ReadObjectData(object, buffer + offset, position + offset, length) : 0;
    };
    const uint32_t got = read(0, request);
    // Most chunks are read whole on the first call and need no salvage.
    if (got >= request) return request;
    EventLog().LogError("FileRecovery: ReadedSize = %d, ReqSize = %d)", int(got), int(request));

    struct Range {
        uint32_t lo, hi;
    };
    std::vector<Range> pending;
    uint32_t readBack = 0;
    // Keeps the whole sectors a read delivered, zeros the rest of its range
    // and queues the two halves of that rest.
    auto settle = [&](Range r, uint32_t n) {
        // Only whole sectors of a short read are kept. With sector size S, a read of 2.5S keeps 2S
        // and zeroes the rest of the range from there.
        const uint32_t keep = n - n % kSectorSize;
        readBack += keep;
        const uint32_t lo = r.lo + keep;
        std::memset(buffer + lo, 0, r.hi - lo);
        // A remainder of one sector or less cannot be split further and counts as missing.
        if (r.hi - lo <= kSectorSize) {
            missing += r.hi - lo;
            return;
        }
        // The split point is rounded up to whole sectors: a rest of 5S splits at 3S. The lower
        // half is pushed last, so it is retried first.
        const uint32_t half = ((r.hi - lo) / 2 + kSectorSize - 1) / kSectorSize * kSectorSize;
        pending.push_back({lo + half, r.hi});
        pending.push_back({lo, lo + half});
    };
    settle({0, request}, got);
    int budget = kSalvageReadBudget;
    // Only failed reads use up the budget; reads that succeed cost nothing.
    while (!pending.empty() && budget > 0) {
        Range r = pending.back();
        pending.pop_back();
        const uint32_t n = read(r.lo, r.hi - r.lo);
        if (n >= r.hi - r.lo) {
            readBack += r.hi - r.lo;
            continue;
        }
        --budget;
        settle(r, n);
    }
    // Ranges still queued when the budget runs out were already zeroed by settle and count as
    // missing.
    for (const Range& r : pending) missing += r.hi - r.lo;
    // Only bytes actually read are returned, including the whole sectors kept from the first read.
    return readBack;
}

// --- Sizes of files found by content ---------------------------------------

uint64_t CRecoveryJob::NextStartAfter(const FoundObject& object, bool sameType) {
    if (!volume_) return 0;
    // The snapshot is built on first use in a run and dropped by CloseRun.
    if (!probableSizes_) probableSizes_ = std::make_unique<CProbableSizes>(*volume_);
    return probableSizes_->NextDistance(object, sameType);
}

uint64_t CRecoveryJob::SizeByRule(const FoundObject& object, uint32_t rule, uint64_t customBytes) {
    // Applies the same rule as CProbableSizes::Size, with the typical size from LookupType and
    // next distances from this run's snapshot; with no volume, the volume size of 0 clamps
    // nothing.
    return ApplySizeRule(
        object, rule, LookupType(object).typical, [&](bool sameType) { return NextStartAfter(object, sameType); },
        customBytes, volume_ ? volume_->totalBytes : 0);
}

bool CRecoveryJob::DecideSize(FoundObject& object) {
    // The file's own structure told where it ends: no rule can know better.
    if (object.Is(object_flag::SizeFromStructure)) return true;
    const std::string name = SafeFileName(object.name ? object.name : "");
    // A rule answered for all types overrides everything else. A stored custom size of 0 KB or
    // less gives a custom size of 0.
    if (uint32_t rule = anyTypeRule.load()) {
        int32_t kb = anyTypeCustomKb.load();
        object.size = SizeByRule(object, rule, kb > 0 ? uint64_t(kb) * 1024 : 0);
        return true;
    }
    const TypeSizes type = LookupType(object);
    // A rule stored on the type comes from an earlier "all files of this type" answer.
    const uint32_t typeRule = type.type ? uint32_t(type.type->SizeRule()) : 0;
    if (typeRule >= kSizeRuleTypical && typeRule <= kSizeRuleCustom) {
        // The answer "All files of this type" holds for every later file of
        // the type; a custom size was stored as the type's typical size.
        object.size = SizeByRule(object, typeRule == kSizeRuleCustom ? kSizeRuleTypical : typeRule, 0);
        return true;
    }
    ProbableSizeQuestion question;
    if (type.type) question.typeName = type.type->DisplayName();
    question.typicalSize = type.typical;
    question.nextAnyDistance = NextStartAfter(object, false);
    question.nextSameDistance = NextStartAfter(object, true);
    // The user sees the three candidates; 0 marks a candidate that does not exist.
    ProbableSizeAnswer answer = Notifier().AskProbableSize(volume_, object, question);
    if (answer.button == kSizeSkip) {
        EventLog().LogError("FileRecovery: File '%s' skipped", name.c_str());
        return false;
    }
    if (answer.button != kSizeOk) {
        EventLog().LogError("FileRecovery: File '%s' canceled", name.c_str());
        return false;
    }
    // A rule out of range falls back to the typical size.
    const uint32_t rule = answer.rule >= kSizeRuleTypical && answer.rule <= kSizeRuleCustom ? answer.rule
                                                                                           : kSizeRuleTypical;
    object.size = SizeByRule(object, rule, answer.customSize);
    // The custom size is stored in whole KB, capped at INT32_MAX: 1500 bytes become 1 KB. Only
    // later files get the rounded size; this one keeps the exact bytes.
    const int32_t customKb = int32_t(std::min<uint64_t>(answer.customSize / 1024, INT32_MAX));
    // Scope 1 remembers the rule for the type, scope 2 for every type; any other scope applies to
    // this file only.
    if (answer.scope == 1 && type.type) {
        type.type->SetSizeRule(int32_t(rule));
        if (rule == kSizeRuleCustom) type.type->SetWord(file_type_offset::TypicalSize, uint32_t(customKb));
    } else if (answer.scope == 2) {
        // The size is stored before the rule, so a read that sees the rule also sees its size.
        if (rule == kSizeRuleCustom) anyTypeCustomKb = customKb;
        anyTypeRule = rule;
    }
    return true;
}

CRecoveryJob& RecoveryJob() {
    // One job of each kind, created on the first call; C++ makes that first initialization
    // thread-safe.
    static CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    return job;
}

CRecoveryJob& TryOpenJob() {
    static CRecoveryJob job(CRecoveryJob::Kind::TryOpen);
    return job;
}

}  // namespace vx
