#pragma once
// CSearcher: one worker of the sector scan. It owns a block buffer and a
// thread; the controller hands it a filled block, it tests every 512-byte
// position of the block and reports each match to the scan's sink.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "signatures/sizes/SizeRule.h"

namespace vx {

class CSectorScan;
struct FoundObject;

// The most bytes, and blocks, a worker holds queued besides the one it matches.
inline constexpr uint64_t kQueuedBytes = 8u << 20;
inline constexpr size_t kMostQueuedBlocks = 8;
// The most tested blocks a worker keeps waiting for their turn.
inline constexpr size_t kMostParkedBlocks = 64;

class CSearcher {
public:
    CSearcher(CSectorScan& owner, uint32_t index, uint32_t blockSize);
    ~CSearcher();
    CSearcher(const CSearcher&) = delete;
    CSearcher& operator=(const CSearcher&) = delete;

    // Starts the worker's thread; false when it could not be started.
    bool Start();
    // Asks the thread to end after its block and waits for it.
    void Stop();

    // A worker holds the block it matches and a few more, queued (up to
    // kQueuedBytes and kMostQueuedBlocks of them, at least one), so that it keeps matching while
    // the reading thread waits for a processor on a busy machine, and the
    // reading thread catches up in one burst when it runs. A tested block
    // waits for its turn while the worker matches on (see parked_).
    // Nothing matched, queued or waiting for its turn.
    bool Idle() const;
    // Room for a queued block.
    bool CanTake() const;
    // Blocks queued or being matched: the controller hands to the least loaded.
    size_t Load() const;
    // Controller side, only when CanTake: exchanges one of the worker's free
    // buffers with a filled one, which the worker matches after the blocks
    // queued before it. `valid` bytes of it hold the volume's data (the rest
    // is zeros). `sequence` numbers the block in the order blocks are handed
    // out; `whole` says that every sector of it was read.
    void Hand(std::unique_ptr<uint8_t[]>& filled, uint64_t firstSector, uint64_t valid, uint64_t sequence,
              bool whole);

    // A block was committed elsewhere: a tested block of this worker may have its turn now.
    void Nudge();

    // The controller's own searcher, run on the reading thread instead of a
    // thread of its own: when every worker is full the reading thread tests
    // a block itself rather than wait. Room for such a block:
    bool CanTestHere() const;
    // Tests a filled block (exchanged for a free buffer, as Hand does) on
    // the calling thread; its candidates reach the sink in its turn.
    void TestHere(std::unique_ptr<uint8_t[]>& filled, uint64_t firstSector, uint64_t valid, uint64_t sequence,
                  bool whole);
    // Commits the tested blocks whose turn came, in order. The controller
    // calls it for its own searcher as it goes and at the end.
    void CommitParked();

    uint32_t index() const { return index_; }

    // For the structural size rules of this worker's thread: the first
    // sector in [from, to) of `source` where a file of its own begins (a
    // format matches there and its size checks out), else `to`.
    uint64_t NextFileStart(IByteSource& source, uint64_t from, uint64_t to);

private:
    void ThreadMain();
    // Takes the first queued block as the current one; false when the
    // worker is to end.
    bool TakeBlock();
    // Makes the first queued block the current one; under mutex_.
    void TakeQueued();
    // Tests the current block, then commits it or keeps it until its turn.
    void MatchBlock();
    // Tests every position of the current block into pending_.
    void TestBlock();
    // Hands the current block's candidates to the sink, in its turn, and frees its buffer.
    void CommitBlock(const Coverage& covered);
    // Keeps the tested current block until its turn.
    void ParkBlock();
    // Reads the current block from the volume again into a buffer; false when it does not read whole.
    bool ReadBlockAgain();
    // Tests the block's positions past the covered end into pending_.
    void TestPositions();
    // Applies the size rule of the candidate's format; false drops it.
    bool ApplySizeRule(FoundObject& candidate, const uint8_t* at);
    // `size` when the file it gives ends inside the volume, else unknown.
    uint64_t WithinVolume(uint64_t start, uint64_t size) const;
    // The size the candidate's own structure gives; false drops it.
    bool ApplyStructuralSize(FoundObject& candidate);
    // The size a header field states, for the formats without a structural
    // rule; false drops the candidate.
    bool ApplyHeaderSize(FoundObject& candidate, const uint8_t* at);

    CSectorScan& owner_;
    const uint32_t index_;
    const uint32_t blockSize_;
    std::unique_ptr<uint8_t[]> buffer_;   // the block being matched
    uint64_t firstSector_ = 0;
    uint64_t valid_ = 0;
    uint64_t sequence_ = 0;
    bool whole_ = false;
    bool readAgain_ = false;  // buffer_ was read again for a second test, and is not a free one
    Coverage assumed_;  // the coverage the block was tested with
    struct Queued {
        std::unique_ptr<uint8_t[]> buffer;
        uint64_t firstSector = 0;
        uint64_t valid = 0;
        uint64_t sequence = 0;
        bool whole = false;
    };
    std::deque<Queued> queue_;                        // handed, not yet matched
    std::vector<std::unique_ptr<uint8_t[]>> free_;    // buffers for the controller
    size_t depth_ = 1;                                // most blocks queued
    std::vector<int32_t> matches_;
    std::vector<uint8_t> window_;  // the structural size rules' read window
    std::vector<uint8_t> innerWindow_;  // that of a rule run from inside another's
    std::vector<int32_t> innerMatches_;
    std::vector<uint8_t> innerPiece_;  // the volume's bytes NextFileStart reads
    bool inner_ = false;  // NextFileStart is running
    // The last structural result, reused by the formats that share a rule
    // at one position (the TIFF-based rows).
    uint64_t lastStart_ = ~uint64_t(0);
    const void* lastRule_ = nullptr;
    StructuralSize lastResult_;
    // What the files checked so far own: matches inside them are their own
    // content (members, thumbnails), not lost files.
    Coverage coverage_;
    // What the last structural size proved of the candidate's size.
    SizeCheck proven_ = SizeCheck::None;
    // The block's candidates, in position order, until its turn; with what
    // each proved of its size and how far it extended the coverage (0 when
    // it did not).
    struct Pending {
        std::unique_ptr<FoundObject> candidate;
        SizeCheck proven;
        uint64_t walkedEnd;
    };
    std::vector<Pending> pending_;
    // Tested blocks waiting for their turn (a block before them is still
    // matched by another worker), in order; the worker matches on meanwhile.
    struct Parked {
        std::unique_ptr<uint8_t[]> buffer;
        uint64_t firstSector, valid, sequence;
        bool whole;
        Coverage assumed, coverage;
        std::vector<Pending> pending;
    };
    std::deque<Parked> parked_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool hasWork_ = false;
    bool nudged_ = false;
    bool exit_ = false;
    std::thread thread_;
};

// Sets the calling thread to the lowest scheduling priority. Returns the
// nice value it had.
int LowerThreadPriority();
void RestoreThreadPriority(int nice);

}  // namespace vx
