// BZIP2, XZ and Zstandard streams.
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>


#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace {
// Output past this is not decompressed to find the end: such a file is left
// to the size rules rather than holding the scan for a long time.
constexpr uint64_t kMaxBzipOutput = 1ull << 30;

// The byte length of the bzip2 stream at `at` (to the byte after its CRC),
// or 0. The stream is decompressed, so every block's CRC and the stream's
// are checked: one that fails makes the stream `damaged`.
uint64_t Bzip2Stream(BoundedReader& r, uint64_t at, bool& damaged) {
    uint8_t level = 0;
    if (!r.Equals(at, "BZh") || !r.U8(at + 3, level) || level < '1' || level > '9') return 0;
    if (!r.Equals(at + 4, std::string_view("\x31\x41\x59\x26\x53\x59", 6)) &&
        !r.Equals(at + 4, std::string_view("\x17\x72\x45\x38\x50\x90", 6)))
        return 0;
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return 0;
    std::array<char, 65536> sink;
    uint64_t consumed = 0, produced = 0;
    int status = BZ_OK;
    while (status == BZ_OK && produced <= kMaxBzipOutput) {
        const ByteSpan in = r.View(at + consumed, BoundedReader::kMaxView);
        if (in.empty()) break;
        z.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        z.avail_in = unsigned(in.size());
        do {
            z.next_out = sink.data();
            z.avail_out = unsigned(sink.size());
            status = BZ2_bzDecompress(&z);
            produced += sink.size() - z.avail_out;
        } while (status == BZ_OK && z.avail_in > 0 && produced <= kMaxBzipOutput);
        consumed += in.size() - z.avail_in;
    }
    BZ2_bzDecompressEnd(&z);
    if (status == BZ_STREAM_END) return consumed;
    if (status != BZ_OK) damaged = true;
    return 0;
}
}  // namespace

StructuralSize Bzip2Size(BoundedReader& r) {
    bool damaged = false;
    uint64_t end = Bzip2Stream(r, 0, damaged);
    if (damaged) return StructuralSize::Broken();
    if (end == 0) return r.Has(0, 10) && !r.Equals(0, "BZh") ? StructuralSize::Reject() : StructuralSize::Unknown();
    // Streams written one after another (parallel compressors) make one file.
    for (int n = 0; n < 100000; ++n) {
        bool ignored = false;
        const uint64_t next = Bzip2Stream(r, end, ignored);
        if (next == 0) break;
        end = next;
    }
    return StructuralSize::Sized(end);
}

namespace xz {
inline constexpr uint64_t HeaderSize = 12, FooterSize = 12;
}  // namespace xz

namespace {

// The stream's index, which the footer at `footer` points back to, checked
// by its CRC: 1 when the blocks it lists fill the stream from its header to
// the index exactly, 0 when the index is whole but lists other blocks (the
// footer of another stream), -1 when there is no index there.
int XzIndexFits(BoundedReader& r, uint64_t footer, uint32_t backward) {
    const uint64_t size = (uint64_t(backward) + 1) * 4;
    if (size < 8 || size > footer) return -1;
    const uint64_t index = footer - size;
    uint8_t indicator = 0;
    uint32_t stored = 0;
    if (!r.U8(index, indicator) || indicator != 0 || !r.Le32(footer - 4, stored)) return -1;
    uint32_t crc = 0;
    if (!r.Crc32(index, footer - 4 - index, crc) || crc != stored) return -1;
    uint64_t records = 0, used = 0, at = index + 1;
    if (!r.Varint(at, 9, records, used)) return -1;
    at += used;
    uint64_t blocks = 0;
    for (uint64_t i = 0; i < records; ++i) {
        uint64_t unpadded = 0, uncompressed = 0;
        if (at >= footer || !r.Varint(at, 9, unpadded, used)) return 0;
        at += used;
        if (!r.Varint(at, 9, uncompressed, used)) return 0;
        at += used;
        blocks += (unpadded + 3) & ~uint64_t(3);
        if (blocks > footer) return 0;
    }
    return xz::HeaderSize + blocks == index ? 1 : 0;
}
}  // namespace

StructuralSize XzSize(BoundedReader& r) {
    uint8_t header[xz::HeaderSize];
    if (!r.Read(0, header, sizeof header)) return {};
    if (std::string_view(reinterpret_cast<char*>(header), 6) != std::string_view("\xFD" "7zXZ\0", 6))
        return StructuralSize::Reject();
    const uint32_t crc = uint32_t(crc32(0, header + 6, 2));
    if (crc != le32(ByteSpan(header, sizeof header), 8)) return StructuralSize::Reject();
    // The stream footer repeats the header's flags before its "YZ"; its CRC
    // covers the backward size and the flags. The index it points back to
    // must list exactly the blocks between the header and itself.
    const std::string_view magic("YZ", 2);
    for (uint64_t from = xz::HeaderSize + 10; from < r.Limit();) {
        const uint64_t hit = r.Find(from, r.Limit(), magic);
        if (hit == BoundedReader::kNotFound) return {};
        uint8_t footer[xz::FooterSize];
        if (hit >= 10 && r.Read(hit - 10, footer, sizeof footer) && footer[8] == header[6] && footer[9] == header[7] &&
            uint32_t(crc32(0, footer + 4, 6)) == le32(ByteSpan(footer, sizeof footer), 0) && (hit + 2) % 4 == 0) {
            const int fits = XzIndexFits(r, hit - 10, le32(ByteSpan(footer, sizeof footer), 4));
            if (fits == 1) return StructuralSize::Sized(hit + 2);
            if (fits == 0) return StructuralSize::Broken();
        }
        from = hit + 1;
    }
    return {};
}

namespace {
// The length of the Zstandard frame at `at`, or 0.
uint64_t ZstdFrame(BoundedReader& r, uint64_t at, bool& damaged) {
    uint32_t magic = 0;
    if (!r.Le32(at, magic)) return 0;
    if ((magic & 0xFFFFFFF0) == 0x184D2A50) {  // a skippable frame
        uint32_t size = 0;
        if (!r.Le32(at + 4, size)) return 0;
        return 8 + uint64_t(size);
    }
    if (magic != 0xFD2FB528) return 0;
    uint8_t descriptor = 0;
    if (!r.U8(at + 4, descriptor)) return 0;
    if (descriptor & 0x08) {
        damaged = true;
        return 0;
    }
    const bool single = descriptor & 0x20, checksum = descriptor & 0x04;
    static const uint8_t kDictionary[4] = {0, 1, 2, 4};
    static const uint8_t kContentSize[4] = {0, 2, 4, 8};
    uint64_t cursor = at + 5 + (single ? 0 : 1) + kDictionary[descriptor & 3];
    const uint8_t fcs = kContentSize[descriptor >> 6];
    cursor += fcs ? fcs : (single ? 1 : 0);
    for (uint32_t n = 0; n < 50000000; ++n) {
        uint8_t b[3];
        if (!r.Read(cursor, b, 3)) return 0;
        const uint32_t h = b[0] | b[1] << 8 | b[2] << 16;
        const uint32_t type = (h >> 1) & 3, size = h >> 3;
        if (type == 3 || size > (128u << 10)) {
            damaged = true;
            return 0;
        }
        cursor += 3 + (type == 1 ? 1 : size);
        if (h & 1) return cursor + (checksum ? 4 : 0) - at;
    }
    return 0;
}
}  // namespace

StructuralSize ZstdSize(BoundedReader& r) {
    uint64_t end = 0;
    for (int n = 0; n < 100000; ++n) {
        bool damaged = false;
        const uint64_t length = ZstdFrame(r, end, damaged);
        if (length == 0) {
            if (n == 0) return damaged ? StructuralSize::Reject() : StructuralSize::Unknown();
            break;
        }
        end += length;
    }
    if (!r.Has(0, end)) return {};
    return StructuralSize::Sized(end);
}

}  // namespace vx
