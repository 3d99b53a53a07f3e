/*
 * Serves the hex view's reads of an object from a small cache of fixed-size pages filled on the
 * CViewerReads worker. Read copies what is cached and stops at the first missing page after
 * requesting it and the rest of the range, so callers read again once PagesArrived fires. Request
 * posts one job per page through a CObjectByteSource shared with the jobs. Arrived stores each
 * result as the most recent page, evicting the oldest beyond kPagesKept.
 */
#include "ui/viewer/ObjectPagesSource.h"

#include <algorithm>
#include <cstring>

#include "ui/viewer/ObjectByteSource.h"
#include "ui/viewer/ViewerReads.h"

namespace vx {

namespace {
constexpr uint64_t kPageBytes = CObjectByteSource::kPageBytes;
}  // namespace

CObjectPagesSource::CObjectPagesSource(CVolume& volume, const FoundObject& object, CViewerReads& reads)
    : volume_(volume), reads_(reads), reader_(std::make_shared<CObjectByteSource>(volume, object)) {
    size_ = reader_->Size();
    caption_ = reader_->Caption();
}

CObjectPagesSource::~CObjectPagesSource() = default;

QString CObjectPagesSource::Caption() const { return caption_; }

const CObjectPagesSource::Page* CObjectPagesSource::Find(uint64_t index) {
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it->index == index) {
            // Moving a hit to the front makes the back the least recently used page, which Arrived
            // evicts.
            pages_.splice(pages_.begin(), pages_, it);
            return &pages_.front();
        }
    return nullptr;
}

bool CObjectPagesSource::Pending(uint64_t offset) const {
    if (offset >= size_) return false;
    const uint64_t index = offset / kPageBytes;
    if (requested_.count(index) != 0) return true;
    // Not asked for because the queue is full: it will be once it drains.
    return requested_.size() >= kPagesKept &&
           std::none_of(pages_.begin(), pages_.end(), [index](const Page& p) { return p.index == index; });
}

size_t CObjectPagesSource::Read(uint64_t offset, uint8_t* out, size_t count) {
    if (offset >= size_) return 0;
    count = size_t(std::min<uint64_t>(count, size_ - offset));
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const Page* page = Find(at / kPageBytes);
        if (!page) {
            // Ask for the rest of the range too (as much as is kept), so a
            // screen across two pages fills in one go.
            const uint64_t last = (offset + count - 1) / kPageBytes;
            // Requests at most kPagesKept pages from the first missing one. Offset 65530 with
            // count 16 spans pages 0 and 1, and both are requested in one pass.
            for (uint64_t i = at / kPageBytes; i <= last && i < at / kPageBytes + kPagesKept; ++i)
                if (!Find(i)) Request(i);
            break;
        }
        const size_t inner = size_t(at % kPageBytes);
        // A short page means the data ended or was unreadable here, so the read stops early.
        if (inner >= page->bytes.size()) break;  // unreadable or ended here
        const size_t n = std::min(count - done, page->bytes.size() - inner);
        std::memcpy(out + done, page->bytes.data() + inner, n);
        done += n;
    }
    return done;
}

void CObjectPagesSource::Request(uint64_t index) {
    // Bounded: pages scrolled past quickly wait for the queue to drain.
    if (requested_.size() >= kPagesKept || !requested_.insert(index).second) return;
    // Needs this source to be owned by a shared_ptr. A result that arrives after the source is
    // released finds the weak pointer expired and is dropped.
    std::weak_ptr<CObjectPagesSource> self = weak_from_this();
    reads_.Post(volume_, [reader = reader_, self, index](CVolume* volume) -> std::function<void()> {
        std::vector<uint8_t> bytes;
        if (volume) {
            const uint64_t offset = index * kPageBytes;
            // The last page is clipped at the object's end.
            bytes.resize(size_t(std::min<uint64_t>(kPageBytes, reader->Size() - offset)));
            // Shrinks to what the reader actually returned.
            bytes.resize(reader->Read(offset, bytes.data(), bytes.size()));
        }
        return [self, index, bytes = std::move(bytes)]() mutable {
            if (auto source = self.lock()) source->Arrived(index, std::move(bytes));
        };
    });
}

void CObjectPagesSource::Arrived(uint64_t index, std::vector<uint8_t> bytes) {
    // Clearing the request lets the page be asked for again if it is later evicted.
    requested_.erase(index);
    pages_.push_front(Page{index, std::move(bytes)});
    if (pages_.size() > kPagesKept) pages_.pop_back();
    emit PagesArrived();
}

}  // namespace vx
