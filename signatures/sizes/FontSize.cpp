// TrueType and OpenType fonts: the table directory; the file reaches to the
// end of its farthest table, padded to four bytes as font tools write it.
// Every table's checksum is checked, so the whole file has been read.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace font {
inline constexpr uint64_t TableCount = 4, Directory = 12, EntrySize = 16;
inline constexpr uint64_t EntryChecksum = 4, EntryOffset = 8, EntryLength = 12;
inline constexpr uint64_t HeadAdjustment = 8;  // in 'head': the whole file's checksum, left out of the table's
inline constexpr uint16_t MaxTables = 256;
}  // namespace font

namespace {
// The sum of a table's big-endian 32-bit words, its last word zero-padded.
bool TableChecksum(BoundedReader& r, uint64_t at, uint32_t length, uint32_t& sum) {
    sum = 0;
    uint32_t word = 0, k = 0;
    for (uint64_t done = 0; done < length;) {
        ByteSpan part = r.View(at + done, size_t(std::min<uint64_t>(length - done, BoundedReader::kMaxView)));
        if (part.empty()) return false;
        for (uint8_t b : part) {
            word = word << 8 | b;
            if (++k == 4) {
                sum += word;
                word = 0;
                k = 0;
            }
        }
        done += part.size();
    }
    if (k) sum += word << (8 * (4 - k));
    return true;
}
}  // namespace

StructuralSize FontSize(BoundedReader& r) {
    uint32_t version = 0;
    uint16_t tables = 0;
    if (!r.Be32(0, version) || !r.Be16(font::TableCount, tables)) return {};
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
        return StructuralSize::Reject();
    if (tables == 0 || tables > font::MaxTables) return StructuralSize::Reject();
    const uint64_t directoryEnd = font::Directory + font::EntrySize * tables;
    uint64_t end = directoryEnd;
    for (uint16_t i = 0; i < tables; ++i) {
        const uint64_t entry = font::Directory + font::EntrySize * i;
        uint8_t tag[4];
        uint32_t offset = 0, length = 0;
        if (!r.Read(entry, tag, 4) || !r.Be32(entry + 8, offset) || !r.Be32(entry + 12, length)) return {};
        for (uint8_t c : tag)
            if (c < 0x20 || c > 0x7E) return StructuralSize::Reject();
        if (offset < directoryEnd) return StructuralSize::Reject();
        end = std::max(end, uint64_t(offset) + length);
    }
    end = (end + 3) & ~uint64_t(3);
    if (!r.Has(0, end)) return {};
    for (uint16_t i = 0; i < tables; ++i) {
        const uint64_t entry = font::Directory + font::EntrySize * i;
        uint32_t stored = 0, offset = 0, length = 0, sum = 0;
        if (!r.Be32(entry + font::EntryChecksum, stored) || !r.Be32(entry + font::EntryOffset, offset) ||
            !r.Be32(entry + font::EntryLength, length) || !TableChecksum(r, offset, length, sum))
            return {};
        if (r.Equals(entry, "head")) {
            uint32_t adjustment = 0;
            if (length >= font::HeadAdjustment + 4 && r.Be32(offset + font::HeadAdjustment, adjustment)) sum -= adjustment;
        }
        if (sum != stored) return StructuralSize::Broken();
    }
    return StructuralSize::Sized(end);
}

}  // namespace vx
