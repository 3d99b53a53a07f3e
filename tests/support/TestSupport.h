#pragma once
// Helpers shared by the tests: temporary folders, running the real tools that
// build disk images, hashing files, a receiver that records notifications and
// a sector reader that fails on chosen sectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Notifier.h"
#include "platform/SectorReader.h"

namespace vx::test {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

// A fresh 16 MiB NTFS volume made by mkntfs in `image` and mounted with
// ntfs-3g at `mountPoint` (made if missing); unmounted when this goes, so a
// failed step never leaves the mount behind. Where FUSE cannot be used here,
// nothing is mounted and SkipReason() says why.
class NtfsMount {
public:
    NtfsMount(const std::string& image, const std::string& mountPoint);
    ~NtfsMount();
    NtfsMount(const NtfsMount&) = delete;
    NtfsMount& operator=(const NtfsMount&) = delete;
    const std::string& SkipReason() const { return skip_; }
private:
    std::string mountPoint_;
    std::string skip_;
};

// Makes in `image` an NTFS volume (mounted at `mountPoint` while it is
// filled) whose folder "Folder" held `files` (name, bytes) and was deleted.
// Remounted, ntfs-3g gives the lowest free record, the folder's, to a new
// file "again.txt", so the files' records name a parent that no longer
// exists: they belong in a lost folder. Returns why it could not be made
// here (FUSE unusable), or nothing.
std::string MakeNtfsLostFolder(const std::string& image, const std::string& mountPoint,
                               const std::vector<std::pair<std::string, std::string>>& files);

struct CommandResult {
    int status = -1;         // exit status, or -1 when it did not exit normally
    std::string out;         // standard output
    std::string err;         // standard error
};

// Runs a shell command line; output is captured.
CommandResult Run(const std::string& commandLine);
// Runs it and fails the current test when it does not exit 0.
std::string MustRun(const std::string& commandLine);
// True when a program is on PATH.
bool HaveTool(const std::string& name);
std::string Quote(const std::string& text);

// A sparse disk image of `size` (as truncate takes it: "96M") holding the
// DOS partition table sfdisk writes for `partitions`, one sfdisk line each
// ("start=2048, size=16384, type=6").
void MakeDosDisk(const std::string& path, const std::string& size, const std::vector<std::string>& partitions);

// Environment for every mtools call: no geometry checks, UTF-8 names, and
// times in UTC so that the stamps read back are the ones written.
inline const char* kMtoolsEnv = "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 TZ=UTC ";

inline std::string Mtools(const std::string& command) { return std::string(kMtoolsEnv) + command; }

// A file put into a FAT image: the host file `from` copied to `path` inside
// ("/Docs/report.txt"); when `deleted`, removed again once every file is in,
// so its clusters stay free.
struct FatImageFile {
    std::string from;
    std::string path;
    bool deleted = false;
};

// Makes `image` (`kib` KiB) with mkfs.fat and `mkfsOptions`, then with
// mtools the folders of the files' paths, the files in their order, and last
// the removal of the deleted ones.
void MakeFatImage(const std::string& image, const std::string& mkfsOptions, uint64_t kib,
                  const std::vector<FatImageFile>& files);

std::string Sha256File(const std::string& path);
std::string Sha256Bytes(const std::string& bytes);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Writes `bytes` over the existing file from byte `offset` on.
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes);
// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t size, uint32_t seed);

// Points the registry and the config folder at a temporary folder for the
// life of the object, and resets the settings record to its defaults there.
class ScopedConfig {
public:
    ScopedConfig();
    ~ScopedConfig();
    const std::string& folder() const { return dir_.path(); }
private:
    TempDir dir_;
    std::string oldXdg_;
    bool hadXdg_ = false;
    std::string oldData_;
    bool hadData_ = false;
};

// Records everything the core notifies.
class RecordingNotifier : public INotifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    void OnLogLine(const std::string& line) override;
    void OnStatusText(int stringId, intptr_t arg) override;
    void OnCollectionChanged(CVolume* volume, FoundObject* object, int code) override;
    void OnVolumeAdded(CVolume* volume, CVolume* parent) override;
    void OnAnalysisEvent(uint32_t message, CVolume* volume) override;
    bool Confirm(int questionId, const std::string& text) override;

    std::vector<std::string> logLines() const;
    std::vector<uint32_t> analysisEvents() const;
    std::vector<int> collectionCodes() const;
    size_t volumesAdded() const;
    bool answer = true;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> logLines_;
    std::vector<uint32_t> analysisEvents_;
    std::vector<int> collectionCodes_;
    size_t volumesAdded_ = 0;
};

// While alive, every sector reader opened for `path` fails reads that touch
// any of the given 512-byte sectors (absolute byte positions / 512 in the file).
class ScopedFaultySectors {
public:
    ScopedFaultySectors(std::string path, std::set<uint64_t> badSectors);
    ~ScopedFaultySectors();
    // Read attempts that failed.
    uint64_t failures() const;
private:
    struct State;
    std::shared_ptr<State> state_;
};

// While alive, every sector reader opened for `path` counts its reads and
// notes the thread of each. Once Hold() is called each read waits until
// Release() (at most two seconds a read): a source whose reads are slow.
class ScopedSlowReads {
public:
    explicit ScopedSlowReads(std::string path);
    ~ScopedSlowReads();
    void Hold();
    void Release();
    // Forgets the reads so far and their threads.
    void Restart();
    uint64_t reads() const;
    // Reads waiting for Release() now.
    uint64_t waiting() const;
    // Whether any read ran on the calling thread.
    bool ReadOnThisThread() const;
    struct State;
private:
    std::shared_ptr<State> state_;
};

// Watches a source file with inotify: which events (IN_OPEN, IN_MODIFY,
// IN_CLOSE_WRITE, IN_CLOSE_NOWRITE, IN_ATTRIB) it saw since it was made.
class SourceWatch {
public:
    explicit SourceWatch(const std::string& path);
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;
    uint32_t Seen();
    // Opened, and never opened for writing, written or changed in its attributes.
    bool ReadOnly();
private:
    int fd_;
    uint32_t seen_ = 0;
};

// Lines of the event log added since the mark.
class LogMark {
public:
    LogMark();
    std::vector<std::string> NewLines() const;
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
private:
    size_t start_;
};

// Paths of the programs under test.
std::string CliPath();
std::string AppPath();
std::string SourceDir();
// A shell command running vornex-cli with `args` in `folder`, with the
// settings of `config`.
std::string CliCommand(const std::string& folder, const ScopedConfig& config, const std::string& args);

}  // namespace vx::test
