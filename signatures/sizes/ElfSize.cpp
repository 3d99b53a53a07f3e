// ELF: the farthest of the section header table, the program headers'
// segments and the sections' contents.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace elf {
// Offsets of the class and byte-order bytes in the identification bytes.
inline constexpr uint64_t Class = 4, Data = 5;
inline constexpr uint8_t Class32 = 1, Class64 = 2, Little = 1, Big = 2;
inline constexpr uint32_t NoBits = 8, StringTable = 3;
// A cap on the program and section headers walked.
inline constexpr uint16_t MaxHeaders = 65000;
}  // namespace elf

namespace {
// Reads fields in the file's byte order. Addr reads 8 bytes for a 64-bit file, and 4 bytes widened
// for a 32-bit one.
struct Fields {
    BoundedReader& r;
    bool big;
    bool wide;
    bool U16(uint64_t at, uint16_t& v) { return big ? r.Be16(at, v) : r.Le16(at, v); }
    bool U32(uint64_t at, uint32_t& v) { return big ? r.Be32(at, v) : r.Le32(at, v); }
    bool Addr(uint64_t at, uint64_t& v) {
        if (wide) return big ? r.Be64(at, v) : r.Le64(at, v);
        uint32_t n = 0;
        if (!U32(at, n)) return false;
        v = n;
        return true;
    }
};
}  // namespace

StructuralSize ElfSize(BoundedReader& r) {
    uint8_t cls = 0, data = 0;
    if (!r.Equals(0, "\x7F" "ELF") || !r.U8(elf::Class, cls) || !r.U8(elf::Data, data)) return StructuralSize::Reject();
    if ((cls != elf::Class32 && cls != elf::Class64) || (data != elf::Little && data != elf::Big))
        return StructuralSize::Reject();
    Fields f{r, data == elf::Big, cls == elf::Class64};
    const uint64_t w = f.wide ? 8 : 4;
    uint64_t phoff = 0, shoff = 0;
    uint16_t ehsize = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    // e_phoff follows the w-byte entry at 24. For a 64-bit file, phoff is at 32, shoff at 40 and
    // ehsize at 52; for a 32-bit file, they are at 28, 32 and 40.
    const uint64_t base = 24 + w;  // e_phoff
    if (!f.Addr(base, phoff) || !f.Addr(base + w, shoff) || !f.U16(base + 2 * w + 4, ehsize) ||
        !f.U16(base + 2 * w + 6, phentsize) || !f.U16(base + 2 * w + 8, phnum) ||
        !f.U16(base + 2 * w + 10, shentsize) || !f.U16(base + 2 * w + 12, shnum))
        return {};
    // The header must reach past the section-names index: 64 bytes for 64-bit, 52 for 32-bit.
    if (ehsize < base + 2 * w + 16) return StructuralSize::Reject();
    // Entries shorter than the format's own program-header and section-header entries are
    // rejected.
    if ((phnum && phentsize < (f.wide ? 56 : 32)) || (shnum && shentsize < (f.wide ? 64 : 40)))
        return StructuralSize::Reject();
    uint64_t end = ehsize;
    // Both counts are 16-bit, and the products are taken in uint64.
    if (phnum) end = std::max(end, phoff + uint64_t(phnum) * phentsize);
    if (shnum) end = std::max(end, shoff + uint64_t(shnum) * shentsize);
    for (uint16_t i = 0; i < phnum && i < elf::MaxHeaders; ++i) {
        const uint64_t h = phoff + uint64_t(i) * phentsize;
        uint64_t offset = 0, filesz = 0;
        // These are the file offset and file size fields of a program header for each class.
        const bool ok = f.wide ? f.Addr(h + 8, offset) && f.Addr(h + 32, filesz)
                               : f.Addr(h + 4, offset) && f.Addr(h + 16, filesz);
        if (!ok) return {};
        end = std::max(end, offset + filesz);
    }
    for (uint16_t i = 0; i < shnum && i < elf::MaxHeaders; ++i) {
        const uint64_t h = shoff + uint64_t(i) * shentsize;
        uint32_t type = 0;
        uint64_t offset = 0, size = 0;
        const bool ok = f.U32(h + 4, type) && (f.wide ? f.Addr(h + 24, offset) && f.Addr(h + 32, size)
                                                      : f.Addr(h + 16, offset) && f.Addr(h + 20, size));
        if (!ok) return {};
        // NoBits sections take no bytes in the file.
        if (type != elf::NoBits) end = std::max(end, offset + size);
    }
    // An end past the limit gives the default result rather than a size.
    if (!r.Has(0, end)) return {};
    // The section header table (usually the file's last bytes) opens with an
    // all-zero entry, and the section names are a string table: other bytes
    // there are another file's.
    if (shnum) {
        uint16_t names = 0;
        if (!f.U16(base + 2 * w + 14, names)) return {};
        ByteSpan first = r.View(shoff, shentsize);
        if (first.size() < shentsize) return {};
        for (uint8_t b : first)
            if (b != 0) return StructuralSize::Broken();
        // 0: no names; from FF00 on: reserved indexes (the real one elsewhere).
        if (names != 0 && names < 0xFF00) {
            uint32_t type = 0;
            // The names index must name an existing section, and that section must be a string
            // table.
            if (names >= shnum || !f.U32(shoff + uint64_t(names) * shentsize + 4, type) || type != elf::StringTable)
                return StructuralSize::Broken();
        }
    }
    return StructuralSize::Sized(end);
}

}  // namespace vx
