#pragma once
// CSectorScan: the sector scan of a volume. The controller reads the volume
// from its first sector to its last in large blocks with positioned reads and
// hands each filled block to a worker (CSearcher), which tests every 512-byte
// position against the file-type database and hands each match to the scan's
// sink as a lost-file candidate. Reading overlaps matching: the controller
// fills a spare buffer and swaps it with a free buffer of the worker it hands
// the block to; each worker holds the block it matches and a few queued
// blocks (8 MiB of them, at least one). When every worker is full the
// controller tests the block itself, with a searcher of its own, rather than
// wait: the reading thread's idle time goes to matching. A buffer belongs to
// one side at a time, and memory stays fixed for the whole scan.
//
// Blocks are numbered as they are handed out, and each block's candidates go
// to the sink in that order, once every earlier block's have: a file whose
// size was checked in one block makes what lies inside it in later blocks its
// content (as far as its check reaches: see `Coverage`), whichever worker
// matched them, so that the scan finds the same with any number of workers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/Bytes.h"
#include "common/Log.h"
#include "objects/FoundObject.h"
#include "objects/SectorRun.h"
#include "signatures/sizes/SizeRule.h"

namespace vx {

class CVolume;
class CSearcher;

inline constexpr uint32_t kDefaultScanBlockSize = 2097152;  // 2 MiB
inline constexpr uint32_t kMaxScanBlockSize = 64u << 20;
inline constexpr uint32_t kMaxScanWorkers = 64;
inline constexpr uint32_t kScanStep = 512;

// What the scan asks of the file-type database.
class IScanMatcher {
public:
    virtual ~IScanMatcher() = default;
    // Appends to `out` the ids of the formats that start at `offset` of
    // `block`, in the database's list order. Called from several threads.
    virtual void MatchAt(ByteSpan block, size_t offset, std::vector<int32_t>& out) const = 0;
};

// Where candidates go: the add operation of the volume's analysis. Called
// from the worker threads, concurrently when there are several.
class IScanSink {
public:
    virtual ~IScanSink() = default;
    virtual void OnScanFound(std::unique_ptr<FoundObject> candidate) = 0;
};

// The analysis state the scan shares with whoever may stop it. Units are
// clusters of the volume descriptor.
struct ScanControl {
    std::atomic<int32_t>& running;
    std::atomic<uint64_t>& total;
    std::atomic<uint64_t>& progress;
    uint64_t startUnit = 0;
    uint32_t workers = 1;                          // searchers beside the reading thread
    uint32_t blockSize = kDefaultScanBlockSize;    // bytes read at a time, cut to whole clusters
    ILog* log = nullptr;                           // where the scan's lines go; none when null
};

class CSectorScan {
public:
    CSectorScan(CVolume& volume, const IScanMatcher& matcher, IScanSink& sink, ScanControl control);
    ~CSectorScan();
    CSectorScan(const CSectorScan&) = delete;
    CSectorScan& operator=(const CSectorScan&) = delete;

    // Restricts the scan to these runs (the free clusters of the volume),
    // testing only their cluster starts.
    void LimitToRuns(std::vector<SectorRun> runs, uint32_t step);

    // The whole scan on the calling thread; returns when every block was
    // matched or the running flag was cleared, with every worker joined.
    // The caller sets the flag: a stop asked before the scan began ends it.
    int RunScan();
    // Where the scan's lines go; null for none.
    ILog* Log() const { return control_.log; }

    // Sectors that could not be read and were scanned as zeros.
    uint64_t UnreadableSectors() const { return unreadable_.load(); }
    uint32_t BlockSize() const { return blockSize_; }
    // Bytes the scan read in blocks (look-ahead reads not counted).
    uint64_t BytesRead() const { return bytesRead_.load(); }
    // Bytes between tested positions: 512, or the cluster size in free runs.
    uint32_t Step() const { return step_; }

    // --- For the workers -----------------------------------------------------
    CVolume& Volume() const { return volume_; }
    const IScanMatcher& Matcher() const { return matcher_; }
    IScanSink& Sink() const { return sink_; }
    bool Running() const { return control_.running.load(std::memory_order_relaxed) != 0; }
    uint32_t BytesPerCluster() const { return bytesPerCluster_; }
    // The sectors the scan may read: the volume's, clipped to the device.
    uint64_t TotalSectors() const { return totalSectors_; }
    // A worker finished its block.
    void WorkerDone();
    // What the checked files of the blocks committed so far cover.
    Coverage CommittedCoverage();
    // True when every block before `sequence` was committed; gives what the
    // checked files they hold cover either way.
    bool TurnCame(uint64_t sequence, Coverage& covered);
    // Block `sequence`, in its turn, handed its candidates to the sink;
    // checked files of it and the blocks before it cover `covered`.
    void Commit(uint64_t sequence, const Coverage& covered);

    // Fills `buffer` (block size bytes) with `count` sectors (at most a
    // block) at `firstSector`, clipped to the volume's end; the rest of the
    // block and unreadable sectors read as zeros. Returns the bytes read.
    uint64_t ReadBlock(uint8_t* buffer, uint64_t firstSector, uint64_t count = ~uint64_t(0));

private:
    // A worker with room for a block, else the controller's own searcher
    // when it has room; null when the scan was stopped.
    CSearcher* NextSearcher();
    // Commits the controller's own tested blocks whose turn came. Returns
    // the count of finished blocks read before: a wait for it to change
    // misses no block finished meanwhile.
    uint64_t CommitOwnBlocks();
    // Every searcher idle: nothing matched, queued or waiting for its turn.
    bool AllIdle() const;
    void StartWorkers();
    void StopWorkers();

    CVolume& volume_;
    const IScanMatcher& matcher_;
    IScanSink& sink_;
    ScanControl control_;
    uint32_t blockSize_ = kDefaultScanBlockSize;
    uint32_t bytesPerCluster_ = 512;
    uint32_t sectorsPerCluster_ = 1;
    uint64_t totalSectors_ = 0;
    std::vector<std::unique_ptr<CSearcher>> workers_;
    std::unique_ptr<CSearcher> own_;  // run on the reading thread
    std::unique_ptr<uint8_t[]> spare_;
    std::atomic<uint64_t> unreadable_{0};
    std::atomic<uint64_t> bytesRead_{0};
    std::vector<SectorRun> runs_;
    bool limited_ = false;
    uint32_t step_ = kScanStep;

    std::mutex mutex_;
    std::condition_variable idle_;
    uint64_t blocksDone_ = 0;  // counts WorkerDone, so that no notification between two looks is missed

    std::mutex commitMutex_;
    uint64_t nextCommit_ = 0;          // the block whose turn it is
    Coverage committedCoverage_;
};

}  // namespace vx
