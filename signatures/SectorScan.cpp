/*
 * Runs the sector scan on the calling thread. RunScan clips the volume to the device, picks a
 * cluster-aligned block size and starts the workers. It then reads each block into spare_ and
 * gives it, through NextSearcher, to the least loaded worker, or tests it on the reading thread
 * with own_ when every worker is full. Blocks get rising sequence numbers, and Commit lets them
 * add their coverage to committedCoverage_ only in that order, under commitMutex_. WorkerDone
 * counts finished blocks under mutex_ so the controller's timed waits on idle_ can tell that
 * something changed.
 */
#include "signatures/SectorScan.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/Strings.h"
#include "device/Volume.h"
#include "signatures/Searcher.h"

namespace vx {

CSectorScan::CSectorScan(CVolume& volume, const IScanMatcher& matcher, IScanSink& sink, ScanControl control)
    : volume_(volume), matcher_(matcher), sink_(sink), control_(control) {}

CSectorScan::~CSectorScan() { StopWorkers(); }

void CSectorScan::WorkerDone() {
    {
        std::lock_guard lock(mutex_);
        ++blocksDone_;
    }
    idle_.notify_all();
}

Coverage CSectorScan::CommittedCoverage() {
    std::lock_guard lock(commitMutex_);
    return committedCoverage_;
}

bool CSectorScan::TurnCame(uint64_t sequence, Coverage& covered) {
    std::lock_guard lock(commitMutex_);
    covered = committedCoverage_;
    return nextCommit_ == sequence;
}

void CSectorScan::Commit(uint64_t sequence, const Coverage& covered) {
    {
        std::lock_guard lock(commitMutex_);
        // An out-of-turn commit does nothing, so coverage is joined strictly in sequence order and
        // nextCommit_ advances by one block at a time.
        if (nextCommit_ != sequence) return;
        committedCoverage_.Join(covered);
        ++nextCommit_;
    }
    // The next block may wait, tested, in any worker.
    for (auto& worker : workers_) worker->Nudge();
}

void CSectorScan::StartWorkers() {
    uint32_t count = control_.workers;
    if (count == 0) count = 1;  // no worker would make the scan stand still
    if (count > kMaxScanWorkers) count = kMaxScanWorkers;
    for (uint32_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<CSearcher>(*this, uint32_t(workers_.size()), blockSize_);
        // A worker whose thread does not start is dropped; indices come from workers_.size(), so
        // the started workers stay numbered 0, 1, 2 and so on.
        if (worker->Start()) workers_.push_back(std::move(worker));
    }
    // own_ exists only beside at least one started worker. With none, NextSearcher returns null
    // and the scan ends after its first read.
    if (!workers_.empty()) own_ = std::make_unique<CSearcher>(*this, uint32_t(workers_.size()), blockSize_);
}

void CSectorScan::StopWorkers() {
    for (auto& worker : workers_) worker->Stop();  // joins: no buffer is freed under a worker
    workers_.clear();
    own_.reset();
}

uint64_t CSectorScan::CommitOwnBlocks() {
    uint64_t seen;
    {
        std::lock_guard lock(mutex_);
        // The count is taken before own_ commits, so a block finished during that commit still
        // ends the caller's later wait.
        seen = blocksDone_;
    }
    if (own_) own_->CommitParked();
    return seen;
}

bool CSectorScan::AllIdle() const {
    for (auto& worker : workers_)
        if (!worker->Idle()) return false;
    return !own_ || own_->Idle();
}

CSearcher* CSectorScan::NextSearcher() {
    for (;;) {
        // The workers may be waiting for the turn of a block of the controller's.
        const uint64_t seen = CommitOwnBlocks();
        std::unique_lock lock(mutex_);
        // The least loaded worker with room for a block: a long queue behind
        // one worker would keep the others waiting for its blocks' turn.
        CSearcher* best = nullptr;
        size_t bestLoad = 0;
        for (auto& worker : workers_) {
            if (!worker->CanTake()) continue;
            const size_t load = worker->Load();
            // On equal loads the earlier worker is kept.
            if (!best || load < bestLoad) best = worker.get(), bestLoad = load;
        }
        if (best) return best;
        if (!Running() || workers_.empty()) return nullptr;
        if (own_ && own_->CanTestHere()) return own_.get();
        // The wait ends when a block finishes, the scan stops, or 100 ms pass; the loop then looks
        // for room again.
        idle_.wait_for(lock, std::chrono::milliseconds(100), [&] { return blocksDone_ != seen || !Running(); });
    }
}

void CSectorScan::LimitToRuns(std::vector<SectorRun> runs, uint32_t step) {
    runs_ = std::move(runs);
    limited_ = true;
    // Only positive multiples of 512 are kept: 4096 stays, while 1000 or 0 becomes 512.
    step_ = step >= kScanStep && step % kScanStep == 0 ? step : kScanStep;
}

uint64_t CSectorScan::ReadBlock(uint8_t* buffer, uint64_t firstSector, uint64_t wanted) {
    // For example, a 2 MiB block holds 4096 sectors, so wanted = 100 reads 100 sectors.
    uint64_t count = std::min<uint64_t>(blockSize_ / kSectorSize, wanted);
    if (firstSector >= totalSectors_) count = 0;
    else if (firstSector + count > totalSectors_) count = totalSectors_ - firstSector;
    uint64_t n = count ? volume_.ReadSectors(buffer, firstSector, count) : 0;
    bytesRead_ += n;
    if (n != 0) {
        // A block read short (the end of the volume) is scanned whole: the rest is zeros.
        if (n < blockSize_) std::memset(buffer + n, 0, blockSize_ - n);
        return n;
    }
    // A whole-block read that returns nothing falls back to reading one sector at a time.
    std::memset(buffer, 0, blockSize_);

    // Read the block again sector by sector; what stays unreadable is zeros.
    uint64_t runStart = 0, runLength = 0;
    auto endRun = [&] {
        if (runLength == 0) return;
        if (control_.log)
            control_.log->LogError("Unreadable sectors %lld to %lld scanned as zeros", (long long)runStart,
                                   (long long)(runStart + runLength - 1));
        unreadable_ += runLength;
        runLength = 0;
    };
    for (uint64_t i = 0; i < count && Running(); ++i) {
        if (volume_.ReadSectors(buffer + i * kSectorSize, firstSector + i, 1) != 0) {
            n += kSectorSize;
            bytesRead_ += kSectorSize;
            // A readable sector closes the current unreadable run, which is logged and counted in
            // unreadable_.
            endRun();
        } else {
            if (runLength == 0) runStart = firstSector + i;
            ++runLength;
        }
    }
    endRun();
    return n;
}

int CSectorScan::RunScan() {
    const bool open = volume_.OpenDrive() != 0;

    sectorsPerCluster_ = volume_.sectorsPerCluster ? volume_.sectorsPerCluster : 1;
    bytesPerCluster_ = sectorsPerCluster_ * kSectorSize;
    totalSectors_ = volume_.totalSectors ? volume_.totalSectors : volume_.totalClusters * sectorsPerCluster_;
    if (open) {
        // Never read past the end of the device, whatever a boot sector claims.
        const uint64_t size = volume_.Reader() ? volume_.Reader()->Size() : 0;
        // For example, a 1 MiB device with startOffset 4096 allows (1048576 - 4096) / 512 = 2040
        // sectors.
        const uint64_t available = size > volume_.startOffset ? (size - volume_.startOffset) / kSectorSize : 0;
        if (size != 0 && totalSectors_ > available) totalSectors_ = available;
    }
    const uint64_t totalUnits =
        volume_.totalClusters ? volume_.totalClusters : (totalSectors_ + sectorsPerCluster_ - 1) / sectorsPerCluster_;
    control_.total = totalUnits;

    uint32_t blockSize = control_.blockSize ? control_.blockSize : kDefaultScanBlockSize;
    // Whole clusters, at least one, and within reason for the memory it takes.
    if (blockSize > kMaxScanBlockSize) blockSize = kMaxScanBlockSize;
    // With 3 MiB clusters, a 2 MiB block leaves 0 and so becomes one cluster.
    blockSize -= blockSize % bytesPerCluster_;
    if (blockSize == 0) blockSize = bytesPerCluster_;
    blockSize_ = blockSize;

    if (control_.log) control_.log->LogResource(str::SectorsStarted);
    // When the drive did not open, the scan returns here without starting any worker.
    if (!open) {
        control_.progress = 0;
        return 0;
    }

    spare_.reset(new uint8_t[blockSize_]());
    StartWorkers();
    const int oldNice = LowerThreadPriority();

    const uint64_t blockSectors = blockSize_ / kSectorSize;
    uint64_t sequence = 0;
    {
        std::lock_guard lock(commitMutex_);
        nextCommit_ = 0;
        committedCoverage_ = {};
    }
    const uint64_t startSector = control_.startUnit * sectorsPerCluster_;
    // Unlimited scans use a single run from the start unit to the volume's end.
    if (!limited_) runs_ = {{startSector, totalSectors_ > startSector ? totalSectors_ - startSector : 0}};
    for (const SectorRun& run : runs_) {
        if (!Running()) break;
        const uint64_t runEnd = std::min(run.start + run.count, totalSectors_);
        bool handed = true;
        for (uint64_t sector = std::max(run.start, startSector); sector < runEnd && Running(); sector += blockSectors) {
            const uint64_t n = ReadBlock(spare_.get(), sector, runEnd - sector);
            // runEnd is already at most totalSectors_. A full block is valid when a block or more
            // remains; otherwise only the bytes up to runEnd are. For example, 10 sectors left
            // gives 5120.
            const uint64_t valid = (std::min(runEnd, totalSectors_) - sector) * kSectorSize >= blockSize_
                                       ? blockSize_
                                       : (runEnd - sector) * kSectorSize;
            // Progress is counted in clusters. For example, sector 8192 plus 2 MiB read, with
            // 4096-byte clusters, gives (4194304 + 2097152) / 4096 = 1536.
            const uint64_t done = (sector * kSectorSize + n) / bytesPerCluster_;
            control_.progress = done < totalUnits ? done : totalUnits;
            handed = false;
            if (!Running()) break;
            CSearcher* searcher = NextSearcher();
            if (!searcher || !Running()) break;
            if (searcher == own_.get())
                own_->TestHere(spare_, sector, valid, sequence++, n == valid);
            else
                searcher->Hand(spare_, sector, valid, sequence++, n == valid);
            handed = true;
        }
        // A read block left unhanded, because the scan was stopped or no searcher was given, ends
        // the whole scan.
        if (!handed) break;
    }
    // Limited runs skip clusters, so a scan that completes reports full progress here.
    if (limited_ && Running()) control_.progress = totalUnits;

    // Let the workers finish their blocks (at once when stopped), committing
    // the controller's own in their turn, then join them.
    for (;;) {
        const uint64_t seen = CommitOwnBlocks();
        std::unique_lock lock(mutex_);
        // AllIdle is checked under mutex_, so a WorkerDone after the check changes blocksDone_ and
        // ends the wait.
        if (AllIdle()) break;
        idle_.wait_for(lock, std::chrono::milliseconds(100), [&] { return blocksDone_ != seen; });
    }
    // Workers are stopped only once all are idle, so no parked block is dropped while the scan is
    // still running.
    StopWorkers();
    spare_.reset();
    RestoreThreadPriority(oldNice);
    volume_.Close();
    return 0;
}

}  // namespace vx
