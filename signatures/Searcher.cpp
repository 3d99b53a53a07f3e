#include "signatures/Searcher.h"

#include <exception>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "common/Bytes.h"
#include "device/Volume.h"
#include "objects/FoundObject.h"
#include "signatures/CompoundDocument.h"
#include "signatures/SectorScan.h"

namespace vx {

namespace {
// Formats whose size (or start) the scan reads from the file's own header.
constexpr int32_t kCompoundFamily = 500;
constexpr int32_t kAviVideo = 524;
constexpr int32_t kBitmapImage = 525;
constexpr int32_t kHeaderAfterStart = 526;  // the match lies 32 KiB into the file
constexpr uint64_t kHeaderAfterStartOffset = 0x8000;
constexpr uint32_t kAviTrailer = 2048;
constexpr size_t kPrefetchAhead = 4 * kScanStep;
// The bytes a format's signature is matched in when a rule looks for the next file.
constexpr size_t kFileStartBytes = 4096;
constexpr size_t kFileStartPiece = 256 * 1024;

pid_t ThreadId() { return pid_t(::syscall(SYS_gettid)); }

// What a structural size rule reads: the block being matched where it holds
// the bytes, then the blocks queued after it as far as they follow on the
// volume one after another and were read whole, else the volume's own sector
// reads.
class BlockAndVolumeSource final : public IByteSource {
public:
    struct Block {
        const uint8_t* bytes = nullptr;
        uint64_t start = 0, length = 0;
        bool Holds(uint64_t position) const { return bytes && position >= start && position - start < length; }
        uint64_t Left(uint64_t position) const { return length - (position - start); }
    };
    static constexpr size_t kMostBlocks = 1 + kMostQueuedBlocks;

    // `copies`: ReadAt may copy from the blocks (the current one was read
    // whole: no unreadable sector stands there as zeros). `blocks` in volume
    // order, the current one first.
    BlockAndVolumeSource(CSearcher& searcher, CVolume& volume, const Block* blocks, size_t count, bool copies)
        : searcher_(searcher), volume_(volume), blocks_(blocks), count_(count), copies_(copies) {}

    uint64_t NextFileStart(uint64_t from, uint64_t to) override { return searcher_.NextFileStart(*this, from, to); }

    const uint8_t* Direct(uint64_t position, size_t length) override {
        const Block* b = Find(position);
        return b && length <= b->Left(position) ? b->bytes + (position - b->start) : nullptr;
    }

    ByteSpan InMemory(uint64_t position) override {
        const Block* b = Find(position);
        return b ? ByteSpan{b->bytes + (position - b->start), size_t(b->Left(position))} : ByteSpan{};
    }

    size_t ReadAt(uint64_t position, uint8_t* out, size_t length) override {
        // Callers ask from sector boundaries; a partial last sector goes through a bounce buffer.
        if (position % kSectorSize != 0) return 0;
        size_t got = 0;
        // What the blocks in memory hold (they end on sector boundaries).
        for (ByteSpan in = copies_ ? InMemory(position) : ByteSpan(); got < length && !in.empty();
             in = InMemory(position + got)) {
            const size_t take = std::min(in.size(), length - got);
            std::memcpy(out + got, in.data(), take);
            got += take;
        }
        if (got == length || (position + got) % kSectorSize != 0) return got;
        const uint64_t sector = (position + got) / kSectorSize;
        const size_t whole = (length - got) / kSectorSize;
        if (whole) {
            const size_t n = volume_.ReadSectors(out + got, sector, whole);
            got += n;
            if (n < whole * kSectorSize) return got;
        }
        if (const size_t tail = (length - got) % kSectorSize) {
            uint8_t bounce[kSectorSize];
            const uint32_t n = volume_.ReadSectors(bounce, sector + whole, 1);
            const size_t take = std::min<size_t>(tail, n);
            std::memcpy(out + got, bounce, take);
            got += take;
        }
        return got;
    }

private:
    const Block* Find(uint64_t position) const {
        for (size_t i = 0; i < count_; ++i)
            if (blocks_[i].Holds(position)) return &blocks_[i];
        return nullptr;
    }

    CSearcher& searcher_;
    CVolume& volume_;
    const Block* blocks_;
    size_t count_;
    bool copies_;
};
}  // namespace

int LowerThreadPriority() {
    errno = 0;
    int old = ::getpriority(PRIO_PROCESS, id_t(ThreadId()));
    if (old == -1 && errno != 0) old = 0;
    ::setpriority(PRIO_PROCESS, id_t(ThreadId()), 19);
    return old;
}

void RestoreThreadPriority(int nice) {
    // Raising the priority again needs privileges a user may not have; then
    // the thread simply stays low.
    ::setpriority(PRIO_PROCESS, id_t(ThreadId()), nice);
}

CSearcher::CSearcher(CSectorScan& owner, uint32_t index, uint32_t blockSize)
    : owner_(owner),
      index_(index),
      blockSize_(blockSize),
      depth_(std::clamp<uint64_t>(kQueuedBytes / blockSize, 1, kMostQueuedBlocks)) {
    for (size_t i = 0; i < depth_; ++i) free_.emplace_back(new uint8_t[blockSize]());
    matches_.reserve(16);
}

CSearcher::~CSearcher() { Stop(); }

bool CSearcher::Start() {
    try {
        thread_ = std::thread(&CSearcher::ThreadMain, this);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CSearcher::Stop() {
    {
        std::lock_guard lock(mutex_);
        exit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool CSearcher::Idle() const {
    std::lock_guard lock(mutex_);
    return !hasWork_ && queue_.empty() && parked_.empty();
}

bool CSearcher::CanTake() const {
    std::lock_guard lock(mutex_);
    return !free_.empty();
}

size_t CSearcher::Load() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + (hasWork_ ? 1 : 0);
}

void CSearcher::Hand(std::unique_ptr<uint8_t[]>& filled, uint64_t firstSector, uint64_t valid, uint64_t sequence,
                     bool whole) {
    {
        std::lock_guard lock(mutex_);
        Queued q{std::move(free_.back()), firstSector, valid, sequence, whole};
        free_.pop_back();
        q.buffer.swap(filled);
        queue_.push_back(std::move(q));
    }
    wake_.notify_all();
}

void CSearcher::Nudge() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

bool CSearcher::TakeBlock() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return (!queue_.empty() && parked_.size() < kMostParkedBlocks) || exit_ || nudged_; });
        if (exit_) return false;
        nudged_ = false;
        if (!queue_.empty() && parked_.size() < kMostParkedBlocks) break;
        lock.unlock();
        CommitParked();
        lock.lock();
    }
    TakeQueued();
    return true;
}

void CSearcher::TakeQueued() {
    Queued& q = queue_.front();
    buffer_ = std::move(q.buffer);
    firstSector_ = q.firstSector;
    valid_ = q.valid;
    sequence_ = q.sequence;
    whole_ = q.whole;
    queue_.pop_front();
    hasWork_ = true;
}

void CSearcher::ThreadMain() {
    LowerThreadPriority();
    while (TakeBlock()) MatchBlock();
}

bool CSearcher::CanTestHere() const {
    std::lock_guard lock(mutex_);
    return !free_.empty() && parked_.size() < kMostParkedBlocks;
}

void CSearcher::TestHere(std::unique_ptr<uint8_t[]>& filled, uint64_t firstSector, uint64_t valid, uint64_t sequence,
                         bool whole) {
    Hand(filled, firstSector, valid, sequence, whole);
    {
        std::lock_guard lock(mutex_);
        TakeQueued();
    }
    MatchBlock();
}

void CSearcher::MatchBlock() {
    try {
        TestBlock();
    } catch (const std::exception&) {
        if (ILog* log = owner_.Log())
            log->LogError("CSearcher.ParseBlock: exception in the block at sector %lld", (long long)firstSector_);
        pending_.clear();
    }
    // In order behind this searcher's earlier blocks; committed at once when its turn came.
    ParkBlock();
    CommitParked();
    {
        std::lock_guard lock(mutex_);
        hasWork_ = false;
    }
    owner_.WorkerDone();  // room for the next block
}

void CSearcher::ParkBlock() {
    std::lock_guard lock(mutex_);
    // A block read whole can be read again in the rare case it must be tested
    // again: its buffer goes back at once, so that a file that takes long to
    // walk in another worker's block keeps no buffer of this one waiting.
    if (whole_) free_.push_back(std::move(buffer_));
    parked_.push_back({std::move(buffer_), firstSector_, valid_, sequence_, whole_, assumed_, coverage_,
                       std::move(pending_)});
    pending_.clear();
}

bool CSearcher::ReadBlockAgain() {
    // A buffer of its own, dropped after the test: the free ones are the controller's.
    buffer_.reset(new (std::nothrow) uint8_t[blockSize_]);
    readAgain_ = buffer_ != nullptr;
    if (!buffer_) return false;
    const uint64_t sectors = valid_ / kSectorSize;
    if (owner_.Volume().ReadSectors(buffer_.get(), firstSector_, sectors) != sectors * kSectorSize) {
        if (ILog* log = owner_.Log())
            log->LogError("CSearcher.ParseBlock: can't read the block at sector %lld again", (long long)firstSector_);
        return false;
    }
    std::memset(buffer_.get() + valid_, 0, blockSize_ - valid_);
    return true;
}

void CSearcher::CommitParked() {
    for (;;) {
        Coverage covered;
        {
            std::lock_guard lock(mutex_);
            if (parked_.empty()) return;
            // A stopped scan drains them; nothing more reaches the sink.
            if (owner_.Running() && !owner_.TurnCame(parked_.front().sequence, covered)) return;
            Parked& p = parked_.front();
            buffer_ = std::move(p.buffer);
            firstSector_ = p.firstSector;
            valid_ = p.valid;
            sequence_ = p.sequence;
            whole_ = p.whole;
            assumed_ = p.assumed;
            coverage_ = p.coverage;
            pending_ = std::move(p.pending);
            parked_.pop_front();
            hasWork_ = true;
        }
        CommitBlock(covered);
        {
            std::lock_guard lock(mutex_);
            hasWork_ = false;
        }
        owner_.WorkerDone();
    }
}

bool CSearcher::ApplyStructuralSize(FoundObject& candidate) {
    const SizeRuleEntry entry = FindSizeRule(candidate.type);
    if (!entry.rule) return true;
    if (candidate.start != lastStart_ || reinterpret_cast<const void*>(entry.rule) != lastRule_) {
        const uint64_t volumeEnd = owner_.TotalSectors() * kSectorSize;
        const uint64_t available = volumeEnd > candidate.start ? volumeEnd - candidate.start : 0;
        BlockAndVolumeSource::Block blocks[BlockAndVolumeSource::kMostBlocks];
        size_t count = 0;
        blocks[count++] = {buffer_.get(), firstSector_ * kSectorSize, valid_};
        if (whole_ && valid_ == blockSize_) {
            // A queued block stays put until this thread takes it.
            std::lock_guard lock(mutex_);
            uint64_t expected = firstSector_ + blockSize_ / kSectorSize;
            for (const Queued& q : queue_) {
                if (count == BlockAndVolumeSource::kMostBlocks || !q.whole || q.firstSector != expected) break;
                blocks[count++] = {q.buffer.get(), q.firstSector * kSectorSize, q.valid};
                if (q.valid != blockSize_) break;
                expected += blockSize_ / kSectorSize;
            }
        }
        BlockAndVolumeSource source(*this, owner_.Volume(), blocks, count, whole_);
        lastResult_ = ReadStructuralSize(candidate.type, source, candidate.start, available, window_);
        lastStart_ = candidate.start;
        lastRule_ = reinterpret_cast<const void*>(entry.rule);
    }
    const StructuralSize& result = lastResult_;
    proven_ = ProvenBy(entry, result);
    if (result.Dropped()) return false;
    candidate.width = result.width;
    candidate.height = result.height;
    if (result.formatId) candidate.type = result.formatId;
    if (result.verdict == SizeVerdict::Sized) {
        candidate.size = result.size;
        candidate.flags |= object_flag::SizeFromStructure;
        coverage_.Add(candidate.start + result.size, proven_);
    } else if (result.verdict == SizeVerdict::Damaged) {
        // Kept with its valid part; it owns nothing inside it.
        candidate.size = result.size;
        candidate.flags |= object_flag::SizeFromStructure | object_flag::Damaged;
    }
    return true;
}

uint64_t CSearcher::NextFileStart(IByteSource& source, uint64_t from, uint64_t to) {
    // A rule asked from inside another's check looks no further.
    if (inner_) return to;
    inner_ = true;
    const uint64_t volumeEnd = owner_.TotalSectors() * kSectorSize;
    // Past the blocks in memory the volume is read a piece at a time.
    innerPiece_.resize(kFileStartPiece + kFileStartBytes);
    uint64_t pieceAt = 0, pieceEnd = 0, readEnd = 0;
    uint64_t found = to;
    for (uint64_t at = from; at < to && at < volumeEnd && found == to; at += kScanStep) {
        if (!owner_.Running()) break;
        const uint8_t* head = source.Direct(at, kFileStartBytes);
        if (!head) {
            if (at < pieceAt || at + kFileStartBytes > pieceEnd) {
                const size_t got = source.ReadAt(at, innerPiece_.data(), innerPiece_.size());
                std::memset(innerPiece_.data() + got, 0, innerPiece_.size() - got);
                pieceAt = at;
                pieceEnd = at + innerPiece_.size();
                readEnd = at + got;
            }
            if (at + kScanStep > readEnd) break;
            head = innerPiece_.data() + (at - pieceAt);
        }
        innerMatches_.clear();
        owner_.Matcher().MatchAt(ByteSpan(head, kFileStartBytes), 0, innerMatches_);
        for (int32_t id : innerMatches_) {
            const SizeRuleEntry entry = FindSizeRule(id);
            if (!entry.rule) continue;
            const StructuralSize size = ReadStructuralSize(id, source, at, volumeEnd - at, innerWindow_);
            if (ProvenBy(entry, size) != SizeCheck::None) {
                found = at;
                break;
            }
        }
    }
    inner_ = false;
    return found;
}

uint64_t CSearcher::WithinVolume(uint64_t start, uint64_t size) const {
    // A size read from a header is untrusted: one that runs past the volume's end is no size.
    const uint64_t volumeEnd = owner_.TotalSectors() * kSectorSize;
    return start <= volumeEnd && size <= volumeEnd - start ? size : kSizeUnknown;
}

bool CSearcher::ApplySizeRule(FoundObject& candidate, const uint8_t* at) {
    proven_ = SizeCheck::None;
    if (!ApplyStructuralSize(candidate)) return false;
    if (candidate.Is(object_flag::SizeFromStructure)) return true;
    if (!ApplyHeaderSize(candidate, at)) return false;
    // The size a compound document's allocation table can describe is an
    // upper bound, not a claim of the file: it stops at the volume's end.
    const uint64_t volumeEnd = owner_.TotalSectors() * kSectorSize;
    if (candidate.SizeKnown() && candidate.start < volumeEnd && candidate.size > volumeEnd - candidate.start)
        candidate.size = volumeEnd - candidate.start;
    return true;
}

bool CSearcher::ApplyHeaderSize(FoundObject& candidate, const uint8_t* at) {
    const ByteSpan header(at, kScanStep);
    switch (candidate.type) {
        case kCompoundFamily: {
            const int32_t id = ClassifyCompound(owner_.Volume(), candidate, header);
            candidate.type = id;
            return id != 0;
        }
        case kBitmapImage:
            candidate.size = WithinVolume(candidate.start, le32(header, 2));
            return true;
        case kAviVideo:
            candidate.size = WithinVolume(candidate.start, uint64_t(le32(header, 4)) + kAviTrailer);
            return true;
        case kHeaderAfterStart:
            // A file cannot begin before the volume does.
            if (candidate.start < kHeaderAfterStartOffset) return false;
            candidate.start -= kHeaderAfterStartOffset;
            return true;
        default:
            return true;
    }
}

void CSearcher::TestPositions() {
    const ByteSpan block(buffer_.get(), blockSize_);
    const uint64_t blockStart = firstSector_ * kSectorSize;
    const uint32_t bytesPerCluster = owner_.BytesPerCluster();
    // A block of a free run is tested as far as the run goes; a whole-volume
    // block whole, its unread part being zeros.
    const size_t step = owner_.Step();
    const size_t end = step == kScanStep ? blockSize_ : size_t(std::min<uint64_t>(valid_, blockSize_));
    for (size_t p = 0; p + kScanStep <= end; p += step) {
        if (!owner_.Running()) return;
        // Inside a file checked byte by byte: its content, not a lost file.
        if (blockStart + p < coverage_.all) continue;
        // Inside a file whose structure was checked: its content unless a
        // candidate proves itself, whichever format matched first here.
        const Coverage before = coverage_;
        // The block was copied in a while ago: fetch a later sector while this one is matched.
        if (p + kPrefetchAhead + kScanStep <= blockSize_)
            for (size_t line = 0; line < kScanStep; line += 64) __builtin_prefetch(block.data() + p + kPrefetchAhead + line);
        matches_.clear();
        owner_.Matcher().MatchAt(block, p, matches_);
        for (int32_t id : matches_) {
            if (!owner_.Running()) return;
            std::unique_ptr<FoundObject> candidate(new (std::nothrow) FoundObject());
            if (!candidate) {
                if (ILog* log = owner_.Log())
                    log->LogError("CSearcher.ParseBlock: Can't allocate memory");
                break;
            }
            candidate->start = blockStart + p;
            candidate->cluster = candidate->start / bytesPerCluster;
            candidate->type = id;
            candidate->size = kSizeUnknown;
            candidate->flags = object_flag::Deleted | object_flag::FoundByContent;
            const Coverage prior = coverage_;
            if (!ApplySizeRule(*candidate, buffer_.get() + p)) continue;
            if (before.Hides(candidate->start, proven_)) continue;
            pending_.push_back({std::move(candidate), proven_, coverage_ != prior ? coverage_.unchecked : 0});
        }
    }
}

void CSearcher::TestBlock() {
    pending_.clear();
    // What the blocks committed so far cover: a lower bound of what the
    // blocks before this one will cover once they are all committed.
    coverage_ = owner_.CommittedCoverage();
    assumed_ = coverage_;
    if (owner_.Running()) TestPositions();
}

void CSearcher::CommitBlock(const Coverage& covered) {
    const uint64_t blockStart = firstSector_ * kSectorSize;
    if (owner_.Running() && (covered.all > std::max(assumed_.all, blockStart) ||
                             covered.unchecked > std::max(assumed_.unchecked, blockStart))) {
        // A file checked in an earlier block reaches into this one: what
        // starts inside it is its content. Files sized from there may have
        // hidden positions past its end; those are tested again.
        uint64_t hidden = 0;
        for (const Pending& p : pending_)
            if (covered.Hides(p.candidate->start, p.proven)) hidden = std::max(hidden, p.walkedEnd);
        if (hidden > covered.all && (buffer_ || ReadBlockAgain())) {
            pending_.clear();
            coverage_ = covered;
            TestPositions();
        } else {
            std::erase_if(pending_, [&](const Pending& p) { return covered.Hides(p.candidate->start, p.proven); });
            coverage_.Join(covered);
        }
    }
    for (Pending& p : pending_) {
        if (!owner_.Running()) break;
        owner_.Sink().OnScanFound(std::move(p.candidate));
    }
    pending_.clear();
    if (readAgain_) {
        buffer_.reset();
        readAgain_ = false;
    } else if (buffer_) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(buffer_));
    }
    owner_.Commit(sequence_, coverage_);
}

}  // namespace vx
