// Icon files, ARJ, HA and "compress" archives: old formats whose two-byte signatures
// turn up in any data, so their headers are checked before a candidate is
// kept.
#include <zlib.h>

#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace icon {
inline constexpr uint64_t Count = 4, Directory = 6, EntrySize = 16;
inline constexpr uint64_t Reserved = 3, Planes = 4, Bits = 6, Size = 8, Offset = 12;
}  // namespace icon

// The directory's entries name where each image lies; the file ends after
// the farthest one.
StructuralSize IconSize(BoundedReader& r) {
    uint16_t reserved = 0, type = 0, count = 0;
    if (!r.Le16(0, reserved) || !r.Le16(2, type) || !r.Le16(icon::Count, count)) return {};
    if (reserved != 0 || (type != 1 && type != 2) || count == 0 || count > 512) return StructuralSize::Reject();
    const uint64_t images = icon::Directory + icon::EntrySize * count;
    uint64_t end = images;
    StructuralSize out;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t e = icon::Directory + icon::EntrySize * i;
        uint8_t width = 0, height = 0, zero = 0;
        uint16_t planes = 0, bits = 0;
        uint32_t size = 0, offset = 0;
        if (!r.U8(e, width) || !r.U8(e + 1, height) || !r.U8(e + icon::Reserved, zero) ||
            !r.Le16(e + icon::Planes, planes) || !r.Le16(e + icon::Bits, bits) || !r.Le32(e + icon::Size, size) ||
            !r.Le32(e + icon::Offset, offset))
            return {};
        // Cursors keep their hot spot in the planes and bits fields.
        const bool fields = type == 2 || (planes <= 1 && (bits == 0 || bits == 1 || bits == 4 || bits == 8 ||
                                                         bits == 16 || bits == 24 || bits == 32));
        if (zero != 0 || !fields || size < 40 || offset < images) return StructuralSize::Reject();
        const uint32_t w = width ? width : 256, h = height ? height : 256;
        if (w * h > out.width * out.height) {
            out.width = w;
            out.height = h;
        }
        end = std::max(end, uint64_t(offset) + size);
    }
    if (!r.Has(0, end)) return out;
    // Each image is a PNG file or a bitmap without its file header.
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t offset = 0, header = 0;
        if (!r.Le32(icon::Directory + icon::EntrySize * i + icon::Offset, offset) || !r.Le32(offset, header)) return out;
        if (header != 40 && header != 108 && header != 124 && !r.Equals(offset, "\x89PNG"))
            return i == 0 ? StructuralSize::Reject() : out.MarkBroken();
    }
    out.verdict = SizeVerdict::Sized;
    out.size = end;
    return out;
}

namespace compress {
inline constexpr uint8_t BlockMode = 0x80, Reserved = 0x60, MaxBitsMask = 0x1F, MinBits = 9, MaxBits = 16;
}  // namespace compress

// "compress" output: after the two signature bytes only a flags byte (the
// largest code width, 9 to 16 bits) can be checked; the stream states no end.
StructuralSize CompressSize(BoundedReader& r) {
    uint8_t flags = 0;
    if (!r.Equals(0, "\x1F\x9D") || !r.U8(2, flags)) return {};
    const uint8_t bits = flags & compress::MaxBitsMask;
    if ((flags & compress::Reserved) || bits < compress::MinBits || bits > compress::MaxBits)
        return StructuralSize::Reject();
    return {};
}

namespace arj {
inline constexpr uint16_t Id = 0xEA60, MaxHeader = 2600;
inline constexpr uint64_t FirstHeaderSize = 4, CompressedSize = 4 + 12;
}  // namespace arj

// The main header, then one header per file and its data, to the empty
// header that ends the archive. Each header carries the CRC-32 of its bytes.
StructuralSize ArjSize(BoundedReader& r) {
    uint64_t at = 0;
    for (uint32_t n = 0; n < 10000000; ++n) {
        uint16_t id = 0, size = 0;
        if (!r.Le16(at, id) || !r.Le16(at + 2, size)) return {};
        if (id != arj::Id) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        if (size == 0) {
            if (n == 0) return StructuralSize::Reject();
            return StructuralSize::Sized(at + 4);
        }
        uint8_t first = 0;
        if (size > arj::MaxHeader || !r.U8(at + arj::FirstHeaderSize, first) || first > size)
            return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        uint32_t stored = 0;
        uLong crc = crc32(0, nullptr, 0);
        const ByteSpan header = r.View(at + 4, size);
        if (header.size() < size || !r.Le32(at + 4 + size, stored)) return {};
        crc = crc32(crc, header.data(), size);
        if (uint32_t(crc) != stored) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        uint64_t next = at + 4 + size + 4;
        // Extended headers, each with its own CRC, to an empty one.
        for (int k = 0; k < 64; ++k) {
            uint16_t extended = 0;
            if (!r.Le16(next, extended)) return {};
            next += 2;
            if (extended == 0) break;
            next += extended + 4u;
        }
        uint32_t compressed = 0;
        if (n > 0) {
            if (!r.Le32(at + arj::CompressedSize, compressed)) return {};
        }
        at = next + compressed;
    }
    return {};
}

namespace ha {
inline constexpr uint64_t Count = 2, FirstFile = 4, FileHeader = 17;
inline constexpr uint8_t Version = 2;
}  // namespace ha

// The file count, then each file's header (method and version, packed
// size, ...) and its data: only archives whose headers hold up are kept.
StructuralSize HaSize(BoundedReader& r) {
    uint16_t count = 0;
    if (!r.Equals(0, "HA") || !r.Le16(ha::Count, count)) return {};
    if (count == 0) return StructuralSize::Reject();
    uint64_t at = ha::FirstFile;
    for (uint16_t n = 0; n < count; ++n) {
        uint8_t type = 0;
        uint32_t packed = 0;
        if (!r.U8(at, type) || !r.Le32(at + 1, packed)) return {};
        const uint8_t method = type & 15;
        if (type >> 4 != ha::Version || (method > 2 && method != 14 && method != 15))
            return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        // The path and the name, each ended by a zero byte, then the
        // machine information and its length.
        uint64_t p = at + ha::FileHeader;
        for (int field = 0; field < 2; ++field) {
            const uint64_t zero = r.Find(p, p + 4096, std::string_view("\0", 1));
            if (zero == BoundedReader::kNotFound) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
            p = zero + 1;
        }
        uint8_t machine = 0;
        if (!r.U8(p, machine)) return {};
        at = p + 1 + machine + packed;
    }
    if (!r.Has(0, at)) return {};
    return StructuralSize::Sized(at);
}

}  // namespace vx
