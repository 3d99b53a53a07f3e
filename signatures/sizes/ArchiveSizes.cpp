// 7Z, RAR and TAR archives.
#include <zlib.h>

#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace sevenzip {
// Offsets into the 32-byte start header. The next header's offset counts from the end of this
// header, which is why SevenZipSize adds StartHeaderSize to it.
inline constexpr uint64_t StartHeaderCrc = 8, NextHeaderOffset = 12, NextHeaderSize = 20, NextHeaderCrc = 28,
                          StartHeaderSize = 32;
}  // namespace sevenzip


// The archive ends at the header it points to: the start header, then `offset` bytes, then `size`
// bytes. It returns Reject on a wrong signature or start-header CRC, Broken when the next header's
// CRC fails, and the default result when the bytes run past the limit.
StructuralSize SevenZipSize(BoundedReader& r) {
    uint8_t header[sevenzip::StartHeaderSize];
    if (!r.Read(0, header, sizeof header)) return {};
    if (std::string_view(reinterpret_cast<char*>(header), 6) != std::string_view("7z\xBC\xAF\x27\x1C", 6))
        return StructuralSize::Reject();
    const ByteSpan h(header, sizeof header);
    // The CRC covers bytes 12 to 31, which hold the next header's offset, size and CRC. A change
    // to any of them rejects the candidate.
    const uint32_t crc = uint32_t(crc32(0, header + sevenzip::NextHeaderOffset, 20));
    if (crc != le32(h, sevenzip::StartHeaderCrc)) return StructuralSize::Reject();
    const uint64_t offset = le64(h, sevenzip::NextHeaderOffset), size = le64(h, sevenzip::NextHeaderSize);
    // These caps keep 32 + offset + size far below uint64 overflow. For example, offset 1000 and
    // size 50 give an end of 1082.
    if (offset > (1ull << 48) || size > (1ull << 32)) return StructuralSize::Reject();
    const uint64_t end = sevenzip::StartHeaderSize + offset + size;
    if (!r.Has(0, end)) return {};
    // The header at the end carries its CRC: the archive is whole only when
    // the bytes found there are that header.
    uint32_t nextCrc = 0;
    if (!r.Crc32(sevenzip::StartHeaderSize + offset, size, nextCrc)) return {};
    if (nextCrc != le32(h, sevenzip::NextHeaderCrc)) return StructuralSize::Broken();
    return StructuralSize::Sized(end);
}

namespace {

// The walk starts after the 8-byte signature. Each header is a 4-byte CRC, then varints for the
// header size, type and flags, then an optional extra-area size (flag 1) and data size (flag 2). A
// failure on the first header means the candidate is not this format; a failure later means
// damage.
StructuralSize Rar5Size(BoundedReader& r) {
    uint64_t at = 8;
    for (uint32_t n = 0; n < 10000000; ++n) {
        uint64_t headerSize = 0, used = 0, type = 0, typeUsed = 0, flags = 0, flagsUsed = 0;
        // The header size must be between 1 and 2 MiB (2u << 20 = 2,097,152).
        if (!r.Varint(at + 4, 10, headerSize, used) || headerSize == 0 || headerSize > (2u << 20)) return {};
        // `headerSize` counts from here, so the next header starts at fields + headerSize +
        // dataSize.
        const uint64_t fields = at + 4 + used;
        if (!r.Varint(fields, 10, type, typeUsed) || !r.Varint(fields + typeUsed, 10, flags, flagsUsed)) return {};
        uint64_t dataSize = 0;
        uint64_t cursor = fields + typeUsed + flagsUsed;
        if (flags & 1) {
            uint64_t extra = 0, u = 0;
            if (!r.Varint(cursor, 10, extra, u)) return {};
            // The extra-area size is read only to step past it to the data size; the area itself
            // lies inside headerSize.
            cursor += u;
        }
        if (flags & 2) {
            uint64_t u = 0;
            if (!r.Varint(cursor, 10, dataSize, u)) return {};
        }
        if (type == 0 || type > 5) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        // Every header carries the CRC-32 of its size field and body.
        uint32_t stored = 0, crc = 0;
        // The CRC covers `used + headerSize` bytes from at + 4, that is, the size varint and the
        // body.
        if (!r.Le32(at, stored) || !r.Crc32(at + 4, used + headerSize, crc)) return {};
        if (crc != stored) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        // For example, at = 8 with a 1-byte size varint, headerSize 20 and no data gives fields =
        // 13 and the next header at 33.
        at = fields + headerSize + dataSize;
        // A type-5 header ends the walk. Its end is reported only when it lies within the limit.
        if (type == 5) return r.Has(0, at) ? StructuralSize::Sized(at) : StructuralSize::Unknown();
    }
    // Reaching the header cap gives the default result.
    return {};
}

// The walk starts after the 7-byte signature. Each header is a 2-byte CRC, a type byte, 2 bytes of
// flags and a 2-byte size that counts the whole header.
StructuralSize Rar4Size(BoundedReader& r) {
    uint64_t at = 7;
    for (uint32_t n = 0; n < 10000000; ++n) {
        uint8_t type = 0;
        uint16_t flags = 0, size = 0;
        if (!r.U8(at + 2, type) || !r.Le16(at + 3, flags) || !r.Le16(at + 5, size)) return {};
        // A size under 7 would not cover the fixed fields; the check also keeps `size - 2u` below
        // from wrapping.
        if (type < 0x72 || type > 0x7B || size < 7) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        // Every header carries the low half of the CRC-32 of its bytes after the CRC field.
        uint16_t stored = 0;
        uint32_t crc = 0;
        if (!r.Le16(at, stored) || !r.Crc32(at + 2, size - 2u, crc)) return {};
        if ((crc & 0xFFFF) != stored) return n == 0 ? StructuralSize::Reject() : StructuralSize::Broken();
        uint64_t add = 0;
        // A 4-byte data size at at + 7 follows when flag 0x8000 is set or the type is 0x74. The
        // walk steps over that data too.
        if ((flags & 0x8000) || type == 0x74) {
            uint32_t a = 0;
            if (!r.Le32(at + 7, a)) return {};
            add = a;
        }
        // For example, size 13 with add 100 moves the walk on by 113 bytes.
        at += size + add;
        // A header of type 0x7B ends the walk.
        if (type == 0x7B) return r.Has(0, at) ? StructuralSize::Sized(at) : StructuralSize::Unknown();
    }
    return {};
}
}  // namespace

StructuralSize RarSize(BoundedReader& r) {
    // The version is chosen by signature; a candidate matching neither is rejected.
    if (r.Equals(0, std::string_view("Rar!\x1A\x07\x01\x00", 8))) return Rar5Size(r);
    if (r.Equals(0, std::string_view("Rar!\x1A\x07\x00", 7))) return Rar4Size(r);
    return StructuralSize::Reject();
}

namespace tar {
inline constexpr uint64_t Block = 512, Size = 124, Checksum = 148, Magic = 257;
inline constexpr uint64_t Record = 10240;  // what tar pads its archives to
}  // namespace tar

namespace {
// Leading spaces are skipped. A first byte with its high bit set starts a base-256 number: its low
// 6 bits, then the remaining bytes big-endian. Otherwise octal digits are read up to the first
// non-digit, so "0000644 " gives 420. It returns false when there is no digit at all.
bool Octal(const uint8_t* field, size_t width, uint64_t& value) {
    value = 0;
    size_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    if (i < width && (field[i] & 0x80)) {
        // base-256, for sizes past 8 GiB
        value = field[i] & 0x3F;
        for (++i; i < width; ++i) value = value << 8 | field[i];
        return true;
    }
    bool any = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        value = value * 8 + (field[i] - '0');
        any = true;
    }
    return any;
}

// 1 a valid header, 0 a zero block, -1 neither.
int Header(BoundedReader& r, uint64_t at, uint64_t& dataSize) {
    uint8_t block[tar::Block];
    // An unreadable block is reported as neither header nor zero block.
    if (!r.Read(at, block, sizeof block)) return -1;
    uint64_t sum = 0, stored = 0;
    bool zero = true;
    for (size_t i = 0; i < sizeof block; ++i) {
        zero = zero && block[i] == 0;
        // The checksum sums all 512 bytes, counting the 8 checksum bytes as spaces.
        sum += (i >= tar::Checksum && i < tar::Checksum + 8) ? ' ' : block[i];
    }
    // This check must come before the checksum: an all-zero block has no octal digits, so it would
    // otherwise come back as -1.
    if (zero) return 0;
    if (!Octal(block + tar::Checksum, 8, stored) || stored != sum) return -1;
    if (!Octal(block + tar::Size, 12, dataSize)) dataSize = 0;
    const uint8_t type = block[156];
    // Links, folders and devices carry no data whatever their size field says.
    if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6') dataSize = 0;
    return 1;
}
}  // namespace

StructuralSize TarSize(BoundedReader& r) {
    uint64_t at = 0, dataSize = 0;
    const int first = Header(r, 0, dataSize);
    // With 512 bytes available, a bad first header means the candidate is not this format; with
    // fewer, it cannot be told.
    if (first != 1) return r.Has(0, tar::Block) ? StructuralSize::Reject() : StructuralSize::Unknown();
    for (uint32_t n = 0; n < 50000000; ++n) {
        const int kind = Header(r, at, dataSize);
        // Each header carries its checksum: one that fails is damage.
        if (kind < 0) return r.Has(at, tar::Block) ? StructuralSize::Broken() : StructuralSize::Unknown();
        if (kind == 0) {
            uint64_t ignored = 0;
            // The archive ends with two zero blocks. A lone zero block followed by anything else
            // is damage.
            if (Header(r, at + tar::Block, ignored) != 0)
                return r.Has(at, 2 * tar::Block) ? StructuralSize::Broken() : StructuralSize::Unknown();
            uint64_t end = at + 2 * tar::Block;
            // Zeros up to the next whole record belong to the archive.
            const uint64_t record = (end + tar::Record - 1) / tar::Record * tar::Record;
            bool zeros = r.Has(0, record);
            for (uint64_t b = end; zeros && b < record; b += tar::Block) zeros = Header(r, b, ignored) == 0;
            return StructuralSize::Sized(zeros ? record : end);
        }
        // The data is rounded up to whole blocks: dataSize 1000 takes 1024 bytes, so `at` advances
        // by 1536.
        at += tar::Block + (dataSize + tar::Block - 1) / tar::Block * tar::Block;
    }
    return {};
}

}  // namespace vx
