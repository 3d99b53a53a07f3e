// GZIP: each member inflated to its end and its trailer checked (zlib does
// both); members that follow one another belong to one file.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace gzip {
inline constexpr uint8_t Deflate = 8;
inline constexpr uint8_t ReservedFlags = 0xE0;
inline constexpr uint8_t HeaderCrcFlag = 0x02;
inline constexpr uint64_t MethodOffset = 2, FlagsOffset = 3;
}  // namespace gzip

namespace {
constexpr size_t kFirstOutput = 1u << 20, kMostOutput = 64u << 20;
// A member that runs past the memory is tried again over bytes gathered from
// the volume, four times more each time up to this many, before zlib streams it.
constexpr size_t kFirstGathered = 256u << 10, kMostGathered = 8u << 20;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A member wholly in memory, inflated in one call: the same end as zlib's
// (libdeflate checks the trailer too), several times faster. 0 when it
// cannot tell (the member runs past the memory, is damaged, inflates to more
// than kMostOutput, or has a header CRC, which libdeflate does not check);
// zlib decides then.
uint64_t MemberLengthInMemory(ByteSpan in) {
    uint8_t flags = 0;
    if (in.size() < 18 || ((flags = in[gzip::FlagsOffset]) & gzip::HeaderCrcFlag)) return 0;
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    thread_local std::unique_ptr<uint8_t[]> out;
    thread_local size_t capacity = 0;
    if (!decompressor) return 0;
    if (capacity < kFirstOutput) {
        out = std::make_unique_for_overwrite<uint8_t[]>(kFirstOutput);
        capacity = kFirstOutput;
    }
    for (;;) {
        size_t used = 0, made = 0;
        const libdeflate_result result =
            libdeflate_gzip_decompress_ex(decompressor.get(), in.data(), in.size(), out.get(), capacity, &used, &made);
        if (result == LIBDEFLATE_SUCCESS) return used;
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= kMostOutput) return 0;
        // Straight to the most: a member inflated again costs more than pages never written.
        capacity = kMostOutput;
        out = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    }
}

// The length of the member at `at`, or 0 when it does not end cleanly.
uint64_t MemberLength(BoundedReader& r, uint64_t at, uint64_t& damagedAt) {
    const ByteSpan memory = r.InMemory(at);
    if (const uint64_t length = MemberLengthInMemory(memory)) return length;
    for (size_t span = std::max(kFirstGathered, memory.size() * 2); r.Has(at, memory.size() + 1); span *= 4) {
        const ByteSpan gathered = r.Span(at, std::min(span, kMostGathered));
        if (const uint64_t length = MemberLengthInMemory(gathered)) return length;
        if (span >= kMostGathered || !r.Has(at, gathered.size() + 1)) break;
    }
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return 0;
    std::array<uint8_t, 32768> sink;
    uint64_t consumed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        ByteSpan in = r.View(at + consumed, BoundedReader::kMaxView);
        if (in.empty()) break;
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = uInt(in.size());
        do {
            z.next_out = sink.data();
            z.avail_out = uInt(sink.size());
            status = inflate(&z, Z_NO_FLUSH);
        } while (status == Z_OK && z.avail_in > 0);
        consumed += in.size() - z.avail_in;
        if (status == Z_BUF_ERROR) status = Z_OK;  // wants more input
    }
    inflateEnd(&z);
    if (status == Z_STREAM_END) return consumed;
    if (status != Z_OK) damagedAt = consumed;
    return 0;
}

bool MemberHeader(BoundedReader& r, uint64_t at) {
    uint8_t id[2], method = 0, flags = 0;
    return r.Read(at, id, 2) && id[0] == 0x1F && id[1] == 0x8B && r.U8(at + gzip::MethodOffset, method) &&
           method == gzip::Deflate && r.U8(at + gzip::FlagsOffset, flags) && (flags & gzip::ReservedFlags) == 0;
}
}  // namespace

StructuralSize GzipSize(BoundedReader& r) {
    if (!MemberHeader(r, 0)) return r.Has(0, 4) ? StructuralSize::Reject() : StructuralSize::Unknown();
    uint64_t end = 0;
    for (int member = 0; member < 100000; ++member) {
        uint64_t damagedAt = BoundedReader::kNotFound;
        const uint64_t length = MemberLength(r, end, damagedAt);
        // Data that fails within its first sector was never a member.
        if (length == 0) {
            if (damagedAt == BoundedReader::kNotFound) return {};  // cut off by the limit
            // Data that fails within its first sector was never a member; a
            // later failure (or a wrong CRC) is a broken file, kept to where
            // its data went bad.
            return member == 0 && damagedAt < 512 ? StructuralSize::Reject() : StructuralSize::Broken(end + damagedAt);
        }
        end += length;
        if (!MemberHeader(r, end)) break;
    }
    return StructuralSize::Sized(end);
}

}  // namespace vx
