/*
 * Serves a size rule bytes by offset from a candidate's start. Each offset is shifted by start_ to
 * an absolute position, and no read goes past limit_. View is the core: it hands out memory the
 * source exposes directly, or else refills a caller-owned window from the source, aligned to
 * 512-byte sectors and sized by whether the reading is sequential. Read, the field getters,
 * Equals, Crc32, Varint and Find all build on View. Span gathers a longer piece into a per-thread
 * buffer, and FindEndMarker pairs Find with the source's NextFileStart. Spans handed out stay
 * valid only until the next call that refills the same buffer.
 */
#include "signatures/sizes/BoundedReader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace vx {

namespace {
// The window size; the constructor grows the caller's vector to at least this.
constexpr size_t kWindowSize = 256 * 1024;
constexpr uint64_t kAlign = 512;
constexpr uint64_t kJumpRead = 4096;
}  // namespace

const uint8_t* MemoryByteSource::Direct(uint64_t position, size_t length) {
    // Comparing `length` with `size - position` avoids overflowing position + length. A null
    // result sends View to its window.
    if (position > data_.size() || length > data_.size() - position) return nullptr;
    return data_.data() + position;
}

ByteSpan MemoryByteSource::InMemory(uint64_t position) {
    if (position >= data_.size()) return {};
    return data_.subspan(size_t(position));
}

size_t MemoryByteSource::ReadAt(uint64_t position, uint8_t* out, size_t length) {
    if (position >= data_.size()) return 0;
    const size_t n = size_t(std::min<uint64_t>(length, data_.size() - position));
    std::memcpy(out, data_.data() + position, n);
    return n;
}

BoundedReader::BoundedReader(IByteSource& source, uint64_t start, uint64_t limit, std::vector<uint8_t>& window)
    : source_(source), start_(start), limit_(limit), window_(window) {
    // The vector may be shared between readers. Each reader starts with an empty window, so it
    // refills before using any bytes left in it.
    if (window_.size() < kWindowSize) window_.resize(kWindowSize);
}

ByteSpan BoundedReader::View(uint64_t offset, size_t length) {
    // Requests are clipped to kMaxView and then to the limit. An offset at or past the limit
    // yields an empty span.
    length = std::min(length, kMaxView);
    if (!Has(offset, length)) {
        if (offset >= limit_) return {};
        length = size_t(limit_ - offset);
    }
    if (const uint8_t* direct = source_.Direct(start_ + offset, length)) return {direct, length};
    if (offset < windowOffset_ || offset + length > windowOffset_ + windowLength_) {
        // Refill from a sector boundary, so that the volume reads whole sectors.
        const uint64_t misalign = (start_ + offset) % kAlign;
        // Rounds the read down to a sector start, but never before the candidate's start. For
        // example, start 1000 and offset 100 give misalign 76, so from = 24, which is absolute
        // position 1024.
        const uint64_t from = misalign <= offset ? offset - misalign : offset;
        // Reading on from the window's end fills it whole; a jump (a header
        // stepped to by its size) reads only a few sectors.
        const bool sequential = windowLength_ != 0 && offset == windowOffset_ + windowLength_;
        // offset - from + length is at most 511 + 64 KiB, so even a jump read fits in the window.
        const uint64_t span = sequential ? kWindowSize : std::max<uint64_t>(kJumpRead, offset - from + length);
        const uint64_t wanted = std::min<uint64_t>(std::min<uint64_t>(kWindowSize, span), limit_ - from);
        windowOffset_ = from;
        windowLength_ = source_.ReadAt(start_ + from, window_.data(), size_t(wanted));
        // A short read that ends before `offset` gives an empty span.
        if (offset >= windowOffset_ + windowLength_) return {};
    }
    const size_t at = size_t(offset - windowOffset_);
    // The span may be shorter than asked when the source returned fewer bytes.
    return {window_.data() + at, std::min(length, windowLength_ - at)};
}

ByteSpan BoundedReader::InMemory(uint64_t offset) {
    if (offset >= limit_) return {};
    const ByteSpan span = source_.InMemory(start_ + offset);
    return span.first(size_t(std::min<uint64_t>(span.size(), limit_ - offset)));
}

ByteSpan BoundedReader::Span(uint64_t offset, size_t length) {
    if (offset >= limit_) return {};
    length = size_t(std::min<uint64_t>(length, limit_ - offset));
    const ByteSpan memory = InMemory(offset);
    if (memory.size() >= length) return memory.first(length);
    // The buffer only grows. A span gathered here is overwritten by the thread's next Span call.
    thread_local std::vector<uint8_t> gathered;
    if (gathered.size() < length) gathered.resize(length);
    std::memcpy(gathered.data(), memory.data(), memory.size());
    size_t have = memory.size();
    // Straight from the source where the rest starts on a sector boundary (the
    // end of the memory does); through views otherwise.
    if (have < length && (start_ + offset + have) % kAlign == 0)
        have += source_.ReadAt(start_ + offset + have, gathered.data() + have, length - have);
    // Views fill the rest until one comes back empty, so the result may be short.
    while (have < length) {
        const ByteSpan part = View(offset + have, length - have);
        if (part.empty()) break;
        std::memcpy(gathered.data() + have, part.data(), part.size());
        have += part.size();
    }
    return {gathered.data(), have};
}

bool BoundedReader::Read(uint64_t offset, void* out, size_t length) {
    auto* to = static_cast<uint8_t*>(out);
    // View may return less than asked (at the window's end or at kMaxView), hence the loop. On
    // failure, `out` may already be partly written.
    while (length > 0) {
        ByteSpan part = View(offset, length);
        if (part.empty()) return false;
        std::memcpy(to, part.data(), part.size());
        to += part.size();
        offset += part.size();
        length -= part.size();
    }
    return true;
}

bool BoundedReader::U8(uint64_t offset, uint8_t& v) { return Read(offset, &v, 1); }

bool BoundedReader::Le16(uint64_t offset, uint16_t& v) {
    uint8_t b[2];
    if (!Read(offset, b, 2)) return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool BoundedReader::Le32(uint64_t offset, uint32_t& v) {
    uint8_t b[4];
    if (!Read(offset, b, 4)) return false;
    v = le32(ByteSpan(b, 4), 0);
    return true;
}

bool BoundedReader::Le64(uint64_t offset, uint64_t& v) {
    uint8_t b[8];
    if (!Read(offset, b, 8)) return false;
    v = le64(ByteSpan(b, 8), 0);
    return true;
}

bool BoundedReader::Be16(uint64_t offset, uint16_t& v) {
    uint8_t b[2];
    if (!Read(offset, b, 2)) return false;
    v = uint16_t(b[0] << 8 | b[1]);
    return true;
}

bool BoundedReader::Be32(uint64_t offset, uint32_t& v) {
    uint8_t b[4];
    if (!Read(offset, b, 4)) return false;
    v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

bool BoundedReader::Be64(uint64_t offset, uint64_t& v) {
    uint32_t hi = 0, lo = 0;
    if (!Be32(offset, hi) || !Be32(offset + 4, lo)) return false;
    v = uint64_t(hi) << 32 | lo;
    return true;
}

bool BoundedReader::Equals(uint64_t offset, std::string_view text) {
    uint8_t b[64];
    // Text longer than 64 bytes never matches.
    if (text.size() > sizeof b || !Read(offset, b, text.size())) return false;
    return std::memcmp(b, text.data(), text.size()) == 0;
}

uint64_t BoundedReader::FindEndMarker(uint64_t from, std::string_view marker, uint64_t& files) {
    const uint64_t hit = Find(from, limit_, marker);
    const uint64_t to = hit == kNotFound ? limit_ : hit;
    // A file starts on a sector boundary after the candidate's first.
    files = std::max<uint64_t>(files, kAlign);
    files = (files + kAlign - 1) / kAlign * kAlign;
    if (files < to) {
        const uint64_t next = source_.NextFileStart(start_ + files, start_ + to) - start_;
        // Another file begins before the marker. The marker is not reported, and `files` keeps
        // where that file starts.
        if (next < to) {
            files = next;
            return kNotFound;
        }
        // No file begins before `to`, so a later call resumes from there instead of asking again.
        files = to;
    }
    return hit;
}

uint64_t BoundedReader::Find(uint64_t from, uint64_t to, std::string_view pattern) {
    if (pattern.empty() || pattern.size() > 64) return kNotFound;
    // Clipping the search records that it was cut at the limit.
    if (to > limit_) {
        reachedLimit_ = true;
        to = limit_;
    }
    const size_t n = pattern.size();
    const uint8_t first = uint8_t(pattern[0]);
    uint64_t at = from;
    while (at < to && Has(at, n)) {
        // Views overlap by the pattern's length so that no match spans two views.
        ByteSpan part = View(at, kMaxView);
        if (part.size() < n) return kNotFound;
        // A match may start only where all n bytes lie in this view. The next view starts at at +
        // span, so successive views overlap by n - 1 bytes. A 65536-byte view with n = 4 gives
        // span 65533.
        const size_t span = size_t(std::min<uint64_t>(part.size() - n + 1, to - at));
        const uint8_t* base = part.data();
        size_t i = 0;
        while (i < span) {
            const void* hit = std::memchr(base + i, first, span - i);
            if (!hit) break;
            i = size_t(static_cast<const uint8_t*>(hit) - base);
            if (std::memcmp(base + i, pattern.data(), n) == 0) return at + i;
            ++i;
        }
        at += span;
    }
    return kNotFound;
}

bool BoundedReader::Crc32(uint64_t offset, uint64_t length, uint32_t& crc) {
    // This is zlib's starting CRC value.
    uLong c = crc32(0, nullptr, 0);
    while (length > 0) {
        // Each chunk is at most kMaxView bytes, so its size fits uInt.
        const ByteSpan part = View(offset, size_t(std::min<uint64_t>(length, kMaxView)));
        if (part.empty()) return false;
        c = crc32(c, part.data(), uInt(part.size()));
        offset += part.size();
        length -= part.size();
    }
    crc = uint32_t(c);
    return true;
}

// For example, bytes 0x96 0x01 give 22 + (1 << 7) = 150 with used = 2. It returns false when every
// one of `maxBytes` bytes has its high bit set or a byte cannot be read.
bool BoundedReader::Varint(uint64_t offset, unsigned maxBytes, uint64_t& value, uint64_t& used) {
    value = 0;
    for (used = 0; used < maxBytes; ++used) {
        uint8_t b = 0;
        if (!U8(offset + used, b)) return false;
        value |= uint64_t(b & 0x7F) << (7 * used);
        if (!(b & 0x80)) {
            ++used;
            return true;
        }
    }
    return false;
}

}  // namespace vx
