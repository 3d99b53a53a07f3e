/*
 * Test helpers built on three mechanisms. Run drives the real shell tools that build disk images
 * and checksums, and captures their output through files in a throwaway TempDir. Scope objects
 * change process-wide state for their lifetime: ScopedConfig redirects the XDG folders and the
 * registry database, and RecordingNotifier installs itself as the notifier and records each
 * callback under a mutex. ScopedFaultySectors and ScopedSlowReads install a sector-reader factory
 * that wraps the POSIX reader for one exact path. That reader shares the scope's State through a
 * shared_ptr, so a reader opened during the scope can outlive it. Each destructor puts back what
 * its constructor changed.
 */
#include "tests/support/TestSupport.h"

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "settings/Registry.h"

namespace vx::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and non-empty; with it unset the pattern is
    // "/tmp/vornex-test-XXXXXX", whose six X's mkdtemp replaces.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vornex-test-XXXXXX";
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own storage.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

namespace {

// A file that cannot be opened yields an empty string rather than an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

CommandResult Run(const std::string& commandLine) {
    TempDir dir;
    std::string out = dir / "out", err = dir / "err";
    // The parentheses run the whole line in a subshell, so the redirections also cover "a && b"
    // chains. Reading stdin from /dev/null keeps a prompting tool from blocking.
    std::string full = "(" + commandLine + ") >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    int raw = std::system(full.c_str());
    CommandResult r;
    // std::system returns a wait status. Only a normal exit gives its code; a command killed by a
    // signal gives -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

std::string MustRun(const std::string& commandLine) {
    CommandResult r = Run(commandLine);
    // The check is non-fatal: the test goes on, and stdout is returned even on failure. The
    // message shows the command, then stderr, then stdout.
    EXPECT_EQ(r.status, 0) << commandLine << "\n" << r.err << r.out;
    return r.out;
}

// "command -v" exits 0 only when the shell can find the name.
bool HaveTool(const std::string& name) { return Run("command -v " + Quote(name)).status == 0; }

// Wraps the text in single quotes, inside which the shell expands nothing. An embedded quote
// closes the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string Sha256File(const std::string& path) {
    CommandResult r = Run("sha256sum " + Quote(path));
    // sha256sum prints 64 hex digits before the file name. If the command fails, the output is
    // empty and so is the result.
    return r.out.substr(0, 64);
}

std::string Sha256Bytes(const std::string& bytes) {
    TempDir dir;
    WriteFile(dir / "b", bytes);
    return Sha256File(dir / "b");
}

std::string ReadFile(const std::string& path) { return Slurp(path); }

void WriteFile(const std::string& path, const std::string& bytes) {
    // trunc drops any earlier contents, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
    // in|out opens without truncating and needs the file to exist already; if it does not, the
    // stream fails and the check below reports it.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_TRUE(f.good()) << "cannot write into " << path;
}

void MakeDosDisk(const std::string& path, const std::string& size, const std::vector<std::string>& partitions) {
    // This is sfdisk's script format: a "label: dos" header line, then one partition per line.
    std::string table = "label: dos\n";
    for (const std::string& partition : partitions) table += partition + "\n";
    // printf '%s' passes the table through unchanged, so a % in it is not taken as a format.
    // truncate makes the image sparse at the given size.
    MustRun("truncate -s " + size + " " + Quote(path) + " && printf '%s' " + Quote(table) + " | sfdisk -q " +
            Quote(path));
}

void MakeFatImage(const std::string& image, const std::string& mkfsOptions, uint64_t kib,
                  const std::vector<FatImageFile>& files) {
    // Collects every parent folder of every path, in first-seen order and without duplicates.
    // "/Docs/sub/a.txt" yields "/Docs", then "/Docs/sub", so each mmd below finds its parent
    // already made. The search starts at 1 so the leading slash gives no empty folder.
    std::vector<std::string> folders;
    for (const FatImageFile& f : files)
        for (size_t slash = f.path.find('/', 1); slash != std::string::npos; slash = f.path.find('/', slash + 1))
            if (std::find(folders.begin(), folders.end(), f.path.substr(0, slash)) == folders.end())
                folders.push_back(f.path.substr(0, slash));
    const std::string on = " -i " + Quote(image) + " ";
    // With set -e, the script stops at the first failing step and MustRun then reports it. -C
    // makes mkfs.fat create the image file, `kib` KiB long.
    std::string script = "set -e; mkfs.fat -C " + mkfsOptions + " " + Quote(image) + " " + std::to_string(kib) +
                         " >/dev/null; ";
    for (const std::string& folder : folders) script += Mtools("mmd" + on + Quote("::" + folder)) + "; ";
    for (const FatImageFile& f : files)
        script += Mtools("mcopy" + on + Quote(f.from) + " " + Quote("::" + f.path)) + "; ";
    // Deletions come only after every copy, so the deleted files' clusters were allocated among
    // the kept ones before being freed.
    for (const FatImageFile& f : files)
        if (f.deleted) script += Mtools("mdel" + on + Quote("::" + f.path)) + "; ";
    MustRun(script);
}

std::string RandomBytes(size_t size, uint32_t seed) {
    // A fixed seed gives the same byte sequence on every run; each byte is the low eight bits of
    // one 32-bit draw.
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = char(gen() & 0xFF);
    return s;
}

ScopedConfig::ScopedConfig() {
    // hadXdg_ tells an unset variable apart from an empty one, so the destructor can restore
    // either case exactly.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg_ = true;
        oldXdg_ = old;
    }
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    // A first start writes the desktop's file associations: below the test's folder.
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        hadData_ = true;
        oldData_ = old;
    }
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // The registry database lives under the temporary config folder. It is set, like the
    // environment, before settings are initialised so nothing lands in the real user folders.
    CRegistry::UseDatabase(dir_ / "vornex/registry.sqlite");
    Settings().InitialiseSettings();
}

ScopedConfig::~ScopedConfig() {
    // The registry is detached first, before the environment it was set up beside is restored.
    CRegistry::UseDatabase("");
    if (hadXdg_) setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    if (hadData_) setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

// Registers on construction; the destructor unregisters and also clears the event log's receiver.
RecordingNotifier::RecordingNotifier() { SetNotifier(this); }
RecordingNotifier::~RecordingNotifier() {
    SetNotifier(nullptr);
    EventLog().ClearReceiver();
}

void RecordingNotifier::OnLogLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    logLines_.push_back(line);
}
// Status text is ignored and not recorded.
void RecordingNotifier::OnStatusText(int, intptr_t) {}
void RecordingNotifier::OnCollectionChanged(CVolume*, FoundObject*, int code) {
    std::lock_guard lock(mutex_);
    collectionCodes_.push_back(code);
}
void RecordingNotifier::OnVolumeAdded(CVolume*, CVolume*) {
    std::lock_guard lock(mutex_);
    ++volumesAdded_;
}
void RecordingNotifier::OnAnalysisEvent(uint32_t message, CVolume*) {
    std::lock_guard lock(mutex_);
    analysisEvents_.push_back(message);
}
// Every question gets the public `answer` field as its reply; it is true unless the test changes
// it.
bool RecordingNotifier::Confirm(int, const std::string&) { return answer; }

// Each getter returns a copy taken under the lock, so a test can read while callbacks still append
// from other threads.
std::vector<std::string> RecordingNotifier::logLines() const {
    std::lock_guard lock(mutex_);
    return logLines_;
}
std::vector<uint32_t> RecordingNotifier::analysisEvents() const {
    std::lock_guard lock(mutex_);
    return analysisEvents_;
}
std::vector<int> RecordingNotifier::collectionCodes() const {
    std::lock_guard lock(mutex_);
    return collectionCodes_;
}
size_t RecordingNotifier::volumesAdded() const {
    std::lock_guard lock(mutex_);
    return volumesAdded_;
}

// Shared by the factory lambda and every FaultyReader it creates. The counter is atomic because it
// is bumped without a lock.
struct ScopedFaultySectors::State {
    std::string path;
    std::set<uint64_t> bad;
    std::atomic<uint64_t> failures{0};
};

namespace {

class FaultyReader final : public ISectorReader {
public:
    FaultyReader(std::unique_ptr<ISectorReader> inner, std::shared_ptr<void> keep,
                 const std::set<uint64_t>* bad, std::atomic<uint64_t>* failures)
        : inner_(std::move(inner)), keep_(std::move(keep)), bad_(bad), failures_(failures) {}
    int64_t ReadAt(void* buffer, size_t length, uint64_t position, int* error) override {
        if (length > 0) {
            // A read covers sectors first..last. With position 1000 and length 100, first is 1 and
            // last is 2. lower_bound finds the smallest bad sector that is at least 1, and the
            // read fails if that sector is at most 2. A failing read fails whole with no partial
            // data; an empty read never fails.
            uint64_t first = position / 512, last = (position + length - 1) / 512;
            auto it = bad_->lower_bound(first);
            if (it != bad_->end() && *it <= last) {
                ++*failures_;
                if (error) *error = EIO;
                return -1;
            }
        }
        return inner_->ReadAt(buffer, length, position, error);
    }
    uint64_t Size() const override { return inner_->Size(); }
private:
    std::unique_ptr<ISectorReader> inner_;
    // Holds the State alive, so bad_ and failures_ stay valid even after the ScopedFaultySectors
    // that made it is gone.
    std::shared_ptr<void> keep_;
    const std::set<uint64_t>* bad_;
    std::atomic<uint64_t>* failures_;
};

}  // namespace

ScopedFaultySectors::ScopedFaultySectors(std::string path, std::set<uint64_t> badSectors)
    : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->bad = std::move(badSectors);
    std::shared_ptr<State> state = state_;
    SetSectorReaderFactory([state](const std::string& p, std::string* error) -> std::unique_ptr<ISectorReader> {
        auto inner = OpenPosixSectorReader(p, error);
        // Open failures pass straight through. Only an exact string match on the path is wrapped,
        // so another spelling of the same file reads normally.
        if (!inner || p != state->path) return inner;
        return std::make_unique<FaultyReader>(std::move(inner), state, &state->bad, &state->failures);
    });
}

// Uninstalls the factory; readers opened earlier keep working on their shared State.
ScopedFaultySectors::~ScopedFaultySectors() { SetSectorReaderFactory(nullptr); }

uint64_t ScopedFaultySectors::failures() const { return state_->failures.load(); }

struct ScopedSlowReads::State {
    std::string path;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    // `reads` and `threads` count every read until Restart. `waiting` counts the reads blocked in
    // Hold at this moment.
    uint64_t reads = 0, waiting = 0;
    std::set<std::thread::id> threads;
};

namespace {

class SlowReader final : public ISectorReader {
public:
    SlowReader(std::unique_ptr<ISectorReader> inner, std::shared_ptr<ScopedSlowReads::State> state)
        : inner_(std::move(inner)), state_(std::move(state)) {}
    int64_t ReadAt(void* buffer, size_t length, uint64_t position, int* error) override {
        {
            std::unique_lock lock(state_->mutex);
            ++state_->reads;
            state_->threads.insert(std::this_thread::get_id());
            if (state_->hold) {
                ++state_->waiting;
                // Waiting releases the mutex, so Release can take it. The read goes on after
                // Release or after two seconds, whichever comes first.
                state_->released.wait_for(lock, std::chrono::seconds(2), [this] { return !state_->hold; });
                --state_->waiting;
            }
        }
        // The real read runs outside the lock, so held reads do not serialise the reads that come
        // after them.
        return inner_->ReadAt(buffer, length, position, error);
    }
    uint64_t Size() const override { return inner_->Size(); }
private:
    std::unique_ptr<ISectorReader> inner_;
    std::shared_ptr<ScopedSlowReads::State> state_;
};

}  // namespace

ScopedSlowReads::ScopedSlowReads(std::string path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    std::shared_ptr<State> state = state_;
    SetSectorReaderFactory([state](const std::string& p, std::string* error) -> std::unique_ptr<ISectorReader> {
        auto inner = OpenPosixSectorReader(p, error);
        if (!inner || p != state->path) return inner;
        return std::make_unique<SlowReader>(std::move(inner), state);
    });
}

ScopedSlowReads::~ScopedSlowReads() {
    // Releasing first wakes any reader still blocked before the factory is removed.
    Release();
    SetSectorReaderFactory(nullptr);
}

void ScopedSlowReads::Hold() {
    std::lock_guard lock(state_->mutex);
    state_->hold = true;
}

void ScopedSlowReads::Release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->hold = false;
    }
    // Notifies after unlocking, so the woken readers can take the mutex at once.
    state_->released.notify_all();
}

// Leaves `hold` and `waiting` as they are; only the counts and the thread set are reset.
void ScopedSlowReads::Restart() {
    std::lock_guard lock(state_->mutex);
    state_->reads = 0;
    state_->threads.clear();
}

uint64_t ScopedSlowReads::reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
}

uint64_t ScopedSlowReads::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

bool ScopedSlowReads::ReadOnThisThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads.count(std::this_thread::get_id()) != 0;
}

// Non-blocking, so Seen's read loop ends once the queue is empty instead of waiting. CLOEXEC keeps
// the shells started by Run from inheriting the descriptor.
SourceWatch::SourceWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB),
              0);
}

SourceWatch::~SourceWatch() {
    if (fd_ >= 0) close(fd_);
}

uint32_t SourceWatch::Seen() {
    // The buffer is aligned for inotify_event. Each record is a header followed by `len` name
    // bytes, which is why p advances by both.
    alignas(inotify_event) char events[8192];
    ssize_t n;
    while ((n = read(fd_, events, sizeof events)) > 0)
        for (char* p = events; p < events + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            // Masks build up across calls and are never cleared, so Seen reports every event since
            // construction.
            seen_ |= e->mask;
            p += sizeof(inotify_event) + e->len;
        }
    return seen_;
}

bool SourceWatch::ReadOnly() {
    uint32_t seen = Seen();
    // An open followed by a plain close (IN_OPEN|IN_CLOSE_NOWRITE) gives true. No open at all, or
    // any write or attribute change, gives false.
    return (seen & IN_OPEN) && !(seen & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB));
}

// Remembers how many log lines existed at construction; only later lines count.
LogMark::LogMark() : start_(EventLog().LineCount()) {}

std::vector<std::string> LogMark::NewLines() const {
    std::vector<std::string> all = EventLog().Lines();
    // min keeps the start within range: if the log now has fewer lines than the mark, the result
    // is empty.
    return std::vector<std::string>(all.begin() + std::min(start_, all.size()), all.end());
}

bool LogMark::Contains(const std::string& text) const { return Count(text) > 0; }

// Counts lines that contain the text, not how many times it occurs.
size_t LogMark::Count(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : NewLines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

std::string CliPath() { return VORNEX_CLI; }
std::string AppPath() { return VORNEX_APP; }
std::string SourceDir() { return VORNEX_SOURCE_DIR; }

std::string CliCommand(const std::string& folder, const ScopedConfig& config, const std::string& args) {
    // The XDG_CONFIG_HOME assignment applies to this one command only. `args` is inserted
    // unquoted, so the caller quotes it.
    return "cd " + Quote(folder) + " && XDG_CONFIG_HOME=" + Quote(config.folder()) + " " + Quote(CliPath()) + " " + args;
}

NtfsMount::NtfsMount(const std::string& image, const std::string& mountPoint) : mountPoint_(mountPoint) {
    // Without read and write access to /dev/fuse, nothing is made or mounted, and the skip reason
    // is recorded.
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        skip_ = "FUSE is not available here (/dev/fuse missing)";
        return;
    }
    MustRun("mkdir -p " + Quote(mountPoint) + " && truncate -s 16M " + Quote(image) + " && mkntfs -F -Q -q " +
            Quote(image) + " 2>/dev/null");
    // A mount that fails records a skip reason instead of failing the test.
    if (Run("ntfs-3g " + Quote(image) + " " + Quote(mountPoint)).status != 0)
        skip_ = "ntfs-3g could not mount an image here (FUSE unusable)";
}

// Unmounts only when something is still mounted there, so an explicit umount earlier or a failed
// mount is harmless here.
NtfsMount::~NtfsMount() { Run("mountpoint -q " + Quote(mountPoint_) + " && umount " + Quote(mountPoint_)); }

std::string MakeNtfsLostFolder(const std::string& image, const std::string& mountPoint,
                               const std::vector<std::pair<std::string, std::string>>& files) {
    NtfsMount mount(image, mountPoint);
    if (!mount.SkipReason().empty()) return mount.SkipReason();
    fs::create_directories(mountPoint + "/Folder");
    for (const auto& [name, bytes] : files) WriteFile(mountPoint + "/Folder/" + name, bytes);
    // sync flushes the files before the folder is removed. Unmounting and remounting lets the next
    // file created reuse the folder's freed record.
    MustRun("sync && rm -r " + Quote(mountPoint + "/Folder") + " && umount " + Quote(mountPoint) + " && ntfs-3g " +
            Quote(image) + " " + Quote(mountPoint));
    // This new file is the one that takes over the deleted folder's record.
    WriteFile(mountPoint + "/again.txt", "again\n");
    // Unmounted here, so the destructor's mountpoint check finds nothing left to do.
    MustRun("umount " + Quote(mountPoint));
    // An empty string means the image was made.
    return {};
}

}  // namespace vx::test
