#pragma once
// The reader a structural size rule walks a candidate with: byte offsets from
// the candidate's start, never past a limit (the volume's end, the format's
// ceiling, the look-ahead allowance). Reads go to a byte source: in the scan
// the block in memory first, then the volume's own sector reads.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace vx {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Bytes at absolute `position` already in memory, or null.
    virtual const uint8_t* Direct(uint64_t position, size_t length) { return nullptr; }
    // All the bytes from `position` on that are in memory in one piece (empty when none).
    virtual ByteSpan InMemory(uint64_t position) { return {}; }
    // Copies up to `length` bytes at `position`; returns how many were read.
    virtual size_t ReadAt(uint64_t position, uint8_t* out, size_t length) = 0;
    // The first sector start in [from, to) (absolute positions, `from` a
    // sector start) where a file of its own begins, one whose size checks
    // out; `to` when none does or the source cannot tell.
    virtual uint64_t NextFileStart(uint64_t from, uint64_t to) { return to; }
};

// A byte source over memory (tests, the fuzzing harness).
class MemoryByteSource final : public IByteSource {
public:
    explicit MemoryByteSource(ByteSpan data) : data_(data) {}
    const uint8_t* Direct(uint64_t position, size_t length) override;
    ByteSpan InMemory(uint64_t position) override;
    size_t ReadAt(uint64_t position, uint8_t* out, size_t length) override;
    uint64_t Size() const { return data_.size(); }

private:
    ByteSpan data_;
};

class BoundedReader {
public:
    static constexpr uint64_t kNotFound = ~uint64_t(0);
    // The most a View may ask for.
    static constexpr size_t kMaxView = 64 * 1024;

    // `start` is the candidate's absolute position, `limit` the bytes from
    // there that may be read. `window` is scratch memory the reader may use.
    BoundedReader(IByteSource& source, uint64_t start, uint64_t limit, std::vector<uint8_t>& window);

    uint64_t Limit() const { return limit_; }
    bool Has(uint64_t offset, uint64_t length) const {
        const bool inside = offset <= limit_ && length <= limit_ - offset;
        reachedLimit_ = reachedLimit_ || !inside;
        return inside;
    }
    // True once the rule asked for bytes past the limit.
    bool ReachedLimit() const { return reachedLimit_; }

    // Up to `length` (at most kMaxView) bytes at `offset`: fewer at the limit
    // or where the source cannot be read. Valid until the next call.
    ByteSpan View(uint64_t offset, size_t length);
    // The bytes from `offset` to the limit that the source holds in memory in
    // one piece, perhaps fewer or none: for a rule that is much faster over
    // one whole span than over views.
    ByteSpan InMemory(uint64_t offset);
    // Up to `length` bytes from `offset` in one piece: in place when the
    // source holds them in memory, else gathered into a buffer of the
    // calling thread (valid until its next call). Fewer at the limit or where
    // the source cannot be read.
    ByteSpan Span(uint64_t offset, size_t length);
    // Exactly `length` bytes at `offset`, or false.
    bool Read(uint64_t offset, void* out, size_t length);

    // Fields; false when they lie past the limit or cannot be read.
    bool U8(uint64_t offset, uint8_t& v);
    bool Le16(uint64_t offset, uint16_t& v);
    bool Le32(uint64_t offset, uint32_t& v);
    bool Le64(uint64_t offset, uint64_t& v);
    bool Be16(uint64_t offset, uint16_t& v);
    bool Be32(uint64_t offset, uint32_t& v);
    bool Be64(uint64_t offset, uint64_t& v);
    bool Equals(uint64_t offset, std::string_view text);
    // The CRC-32 (zlib's) of `length` bytes at `offset`.
    bool Crc32(uint64_t offset, uint64_t length, uint32_t& crc);
    // A little-endian base-128 number of at most `maxBytes` bytes (7 bits
    // each, the high bit set on all but the last); its length in `used`.
    bool Varint(uint64_t offset, unsigned maxBytes, uint64_t& value, uint64_t& used);

    // The first offset in [from, to) where `pattern` starts (whole pattern
    // inside the limit), or kNotFound.
    uint64_t Find(uint64_t from, uint64_t to, std::string_view pattern);
    // Like Find, for an end marker searched forward: a file of its own that
    // begins first ends the search (the bytes from there are not this
    // file's). `files` keeps how far that was looked at between calls.
    uint64_t FindEndMarker(uint64_t from, std::string_view marker, uint64_t& files);

private:
    IByteSource& source_;
    const uint64_t start_;
    const uint64_t limit_;
    std::vector<uint8_t>& window_;
    uint64_t windowOffset_ = 0;  // candidate offset of window_[0]
    size_t windowLength_ = 0;
    mutable bool reachedLimit_ = false;
};

}  // namespace vx
