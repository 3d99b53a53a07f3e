#include "platform/ChunkedMediaReader.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vx {

namespace {

constexpr uint32_t kDefaultUnit = 64 << 10;
constexpr uint32_t kMaxUnit = 1 << 20;
constexpr uint64_t kCacheBytes = 8 << 20;
constexpr size_t kMaxSlots = 512;  // a slot is looked for by a walk over all
constexpr size_t kNoSlot = std::numeric_limits<size_t>::max();
// A chunk inflates in well under this; a reader that waits longer for the
// other thread (not scheduled on a busy machine) reads the chunk itself.
constexpr auto kHandOffWait = std::chrono::microseconds(500);

// Reads `n` bytes at `at` through `handle`, as far as it goes.
int64_t ReadFully(IMediaHandle& handle, uint8_t* out, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
        const int64_t got = handle.Read(out + done, n - done, at + done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return int64_t(done);
}

class CChunkedMediaReader final : public ISectorReader {
public:
    CChunkedMediaReader(std::unique_ptr<IMediaHandle> first, std::function<std::unique_ptr<IMediaHandle>()> openHelper,
                        ChunkedMediaInfo info)
        : handle_(std::move(first)), openHelper_(std::move(openHelper)), info_(std::move(info)) {
        unit_ = info_.chunkSize >= 512 && info_.chunkSize <= kMaxUnit ? info_.chunkSize : kDefaultUnit;
        slots_.resize(std::clamp<size_t>(kCacheBytes / unit_, 8, kMaxSlots));
        maxAhead_ = slots_.size() / 4;
    }

    ~CChunkedMediaReader() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        if (helper_.joinable()) helper_.join();
    }

    int64_t ReadAt(void* buffer, size_t length, uint64_t position, int* error) override {
        if (position >= info_.size || length == 0) return 0;
        length = size_t(std::min<uint64_t>(length, info_.size - position));
        auto* out = static_cast<uint8_t*>(buffer);
        const uint64_t first = position / unit_, last = (position + length - 1) / unit_;
        Plan(first, last);
        // Decode the units nobody holds or decodes yet, front first; the
        // helper works from the far end. A unit the read covers whole goes
        // straight into the caller's buffer, the others through the cache.
        constexpr int64_t kCached = -2;
        std::vector<int64_t> direct(size_t(last - first + 1), kCached);
        for (uint64_t u = first; u <= last; ++u) {
            std::unique_lock lock(mutex_);
            if (index_.count(u)) continue;
            const uint64_t from = u * unit_;
            const size_t n = size_t(std::min<uint64_t>(unit_, info_.size - from));
            if (from >= position && from + n <= position + length) {
                index_[u] = kNoSlot;  // being read, not kept: the helper leaves it alone
                lock.unlock();
                int64_t got;
                {
                    std::lock_guard handleLock(handleMutex_);
                    got = ReadFully(*handle_, out + (from - position), n, from);
                }
                lock.lock();
                index_.erase(u);
                direct[size_t(u - first)] = got;
                continue;
            }
            const size_t slot = Claim(u);
            lock.unlock();
            if (slot != kNoSlot) Fill(slot, *handle_, &handleMutex_);
        }
        size_t done = 0;
        for (uint64_t u = first; u <= last; ++u) {
            const uint64_t from = std::max(position, u * unit_);
            const size_t n = size_t(std::min(position + length, (u + 1) * unit_) - from);
            const int64_t got =
                direct[size_t(u - first)] != kCached ? direct[size_t(u - first)] : CopyOut(u, out + (from - position), from, n);
            if (got < 0) {
                if (error) *error = EIO;
                return -1;
            }
            done += size_t(got);
            if (size_t(got) < n) break;
        }
        return int64_t(done);
    }

    uint64_t Size() const override { return info_.size; }
    const char* ContainerKind() const override { return info_.kind; }
    std::string StoredHash() const override { return info_.hash; }

private:
    enum class State : uint8_t { Empty, Filling, Ready, Failed };
    struct Slot {
        uint64_t unit = 0;
        State state = State::Empty;
        uint32_t valid = 0;
        uint64_t used = 0;
        bool awaited = false;  // a reader waits for it to be filled
        std::unique_ptr<uint8_t[]> bytes;
    };

    // Tells the helper what this read needs and, when the reads go on in
    // order, how far to decode ahead: as far as the run of reads has come,
    // up to a quarter of the cache.
    void Plan(uint64_t first, uint64_t last) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            const bool inOrder = haveLast_ && (first == lastUnit_ || first == lastUnit_ + 1);
            streamUnits_ = inOrder ? streamUnits_ + (last - first + 1) : 0;
            haveLast_ = true;
            lastUnit_ = last;
            wantFrom_ = first;
            requestTo_ = last + 1;
            aheadTo_ = requestTo_ + std::min<uint64_t>(streamUnits_, maxAhead_);
            aheadTo_ = std::min(aheadTo_, (info_.size + unit_ - 1) / unit_);
            wake = aheadTo_ - wantFrom_ > 1;
            if (wake && !helper_.joinable() && openHelper_ && info_.helper)
                helper_ = std::thread([this] { HelperLoop(); });
        }
        if (wake) work_.notify_one();
    }

    bool Wanted(uint64_t unit) const { return unit >= wantFrom_ && unit < aheadTo_; }

    // A slot for `unit`, marked as being filled; never one being filled nor
    // one the current read or its read-ahead needs. kNoSlot when all are.
    size_t Claim(uint64_t unit) {
        size_t victim = kNoSlot;
        for (size_t s = 0; s < slots_.size(); ++s) {
            const Slot& slot = slots_[s];
            if (slot.state == State::Empty) {
                victim = s;
                break;
            }
            if (slot.state == State::Filling || Wanted(slot.unit)) continue;
            if (victim == kNoSlot || slot.used < slots_[victim].used) victim = s;
        }
        if (victim == kNoSlot) return kNoSlot;
        Slot& slot = slots_[victim];
        if (slot.state != State::Empty) index_.erase(slot.unit);
        if (!slot.bytes) slot.bytes = std::make_unique<uint8_t[]>(unit_);
        slot.unit = unit;
        slot.state = State::Filling;
        slot.used = ++clock_;
        index_[unit] = victim;
        return victim;
    }

    // Decodes a claimed slot's unit with `handle`, outside the cache's lock.
    void Fill(size_t s, IMediaHandle& handle, std::mutex* handleMutex) {
        Slot& slot = slots_[s];  // a slot being filled is this thread's alone
        const uint64_t at = slot.unit * unit_;
        const size_t n = size_t(std::min<uint64_t>(unit_, info_.size - at));
        int64_t got;
        if (handleMutex) {
            std::lock_guard lock(*handleMutex);
            got = ReadFully(handle, slot.bytes.get(), n, at);
        } else {
            got = ReadFully(handle, slot.bytes.get(), n, at);
        }
        bool awaited;
        {
            std::lock_guard lock(mutex_);
            slot.valid = got > 0 ? uint32_t(got) : 0;
            slot.state = got < 0 ? State::Failed : State::Ready;
            awaited = slot.awaited;
            slot.awaited = false;
        }
        // Waking only who waits keeps a read-ahead from costing a switch per chunk.
        if (awaited) filled_.notify_all();
        if (handleMutex) work_.notify_one();
    }

    // Copies `n` bytes at `from` (inside `unit`) to `out`: from the cache
    // when the unit is there or soon decoded, else read directly. A unit
    // that failed to decode is dropped, so a later read tries again.
    int64_t CopyOut(uint64_t unit, uint8_t* out, uint64_t from, size_t n) {
        {
            std::unique_lock lock(mutex_);
            const auto until = std::chrono::steady_clock::now() + kHandOffWait;
            for (;;) {
                auto it = index_.find(unit);
                if (it == index_.end() || it->second == kNoSlot) break;  // kNoSlot: read by another read
                Slot& slot = slots_[it->second];
                if (slot.state == State::Filling) {
                    slot.awaited = true;
                    if (filled_.wait_until(lock, until) == std::cv_status::timeout) {
                        auto again = index_.find(unit);  // the index may have changed meanwhile
                        if (again != index_.end() && again->second != kNoSlot &&
                            slots_[again->second].state == State::Filling)
                            break;
                    }
                    continue;
                }
                if (slot.state == State::Failed) {
                    slot.state = State::Empty;
                    index_.erase(it);
                    break;
                }
                const uint64_t inner = from - unit * unit_;
                const size_t take = inner >= slot.valid ? 0 : std::min<size_t>(n, slot.valid - inner);
                std::memcpy(out, slot.bytes.get() + inner, take);
                slot.used = ++clock_;
                return int64_t(take);
            }
        }
        std::lock_guard lock(handleMutex_);
        return ReadFully(*handle_, out, n, from);
    }

    // The helper's unit to decode next: the current read's units from the
    // far end, then the read-ahead from the near end.
    bool NextForHelper(uint64_t& unit) const {
        for (uint64_t u = requestTo_; u > wantFrom_ + 1; --u)
            if (!index_.count(u - 1)) {
                unit = u - 1;
                return true;
            }
        for (uint64_t u = requestTo_; u < aheadTo_; ++u)
            if (!index_.count(u)) {
                unit = u;
                return true;
            }
        return false;
    }

    void HelperLoop() {
        std::unique_ptr<IMediaHandle> handle = openHelper_();
        std::unique_lock lock(mutex_);
        while (!stop_ && handle) {
            uint64_t unit = 0;
            const size_t slot = NextForHelper(unit) ? Claim(unit) : kNoSlot;
            if (slot == kNoSlot) {
                work_.wait(lock);
                continue;
            }
            lock.unlock();
            Fill(slot, *handle, nullptr);
            lock.lock();
        }
    }

    std::unique_ptr<IMediaHandle> handle_;
    std::mutex handleMutex_;
    std::function<std::unique_ptr<IMediaHandle>()> openHelper_;
    ChunkedMediaInfo info_;
    uint32_t unit_ = kDefaultUnit;
    size_t maxAhead_ = 0;

    std::mutex mutex_;  // guards everything below but a filling slot's bytes
    std::condition_variable filled_;  // a slot someone waits for is filled
    std::condition_variable work_;    // the helper may have work
    std::vector<Slot> slots_;
    std::unordered_map<uint64_t, size_t> index_;
    uint64_t clock_ = 0;
    bool haveLast_ = false;
    uint64_t lastUnit_ = 0;
    uint64_t streamUnits_ = 0;
    uint64_t wantFrom_ = 0, requestTo_ = 0, aheadTo_ = 0;
    bool stop_ = false;
    std::thread helper_;
};

}  // namespace

std::unique_ptr<ISectorReader> MakeChunkedMediaReader(std::unique_ptr<IMediaHandle> first,
                                                      std::function<std::unique_ptr<IMediaHandle>()> openHelper,
                                                      ChunkedMediaInfo info) {
    return std::make_unique<CChunkedMediaReader>(std::move(first), std::move(openHelper), std::move(info));
}

}  // namespace vx
