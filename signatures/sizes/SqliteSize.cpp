// SQLite: the page size times the page count of the header, when the header
// says the count is current. Every page is then checked to be what a
// database holds: a b-tree page, an overflow or freelist trunk page (which
// open with a page number), a pointer-map page, or a freelist leaf (whose
// bytes are left over and not checked).
#include <algorithm>
#include <vector>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace sqlite {
inline constexpr uint64_t PageSize = 16, ChangeCounter = 24, PageCount = 28, FirstTrunk = 32, FreePages = 36,
                          LargestRoot = 52, ValidFor = 92, FileHeader = 100;
inline constexpr uint8_t IndexInterior = 2, TableInterior = 5, IndexLeaf = 10, TableLeaf = 13;
inline constexpr uint64_t CellCount = 3, ContentStart = 5;
inline constexpr uint64_t LockBytePage = 1073741824;  // the page holding this offset is never used
inline constexpr uint32_t MaxPagesChecked = 1u << 22;
}  // namespace sqlite

namespace {
bool IsBtreePage(BoundedReader& r, uint64_t at, uint32_t pageSize) {
    uint8_t type = 0;
    uint16_t cells = 0, content = 0;
    if (!r.U8(at, type) || !r.Be16(at + sqlite::CellCount, cells) || !r.Be16(at + sqlite::ContentStart, content))
        return false;
    if (type != sqlite::IndexInterior && type != sqlite::TableInterior && type != sqlite::IndexLeaf &&
        type != sqlite::TableLeaf)
        return false;
    const uint32_t start = content == 0 ? 65536 : content;
    return uint64_t(cells) * 2 < pageSize && start <= pageSize;
}
}  // namespace

StructuralSize SqliteSize(BoundedReader& r) {
    uint16_t pageSize = 0;
    uint32_t pages = 0, changes = 0, validFor = 0, trunk = 0, freePages = 0, largestRoot = 0;
    if (!r.Equals(0, std::string_view("SQLite format 3\0", 16))) return StructuralSize::Reject();
    if (!r.Be16(sqlite::PageSize, pageSize) || !r.Be32(sqlite::PageCount, pages) ||
        !r.Be32(sqlite::ChangeCounter, changes) || !r.Be32(sqlite::ValidFor, validFor) ||
        !r.Be32(sqlite::FirstTrunk, trunk) || !r.Be32(sqlite::FreePages, freePages) ||
        !r.Be32(sqlite::LargestRoot, largestRoot))
        return {};
    const uint32_t size = pageSize == 1 ? 65536 : pageSize;
    if (size < 512 || (size & (size - 1))) return StructuralSize::Reject();
    if (pages == 0 || changes != validFor) return {};
    const uint64_t end = uint64_t(size) * pages;
    if (!r.Has(0, end)) return {};
    if (pages > sqlite::MaxPagesChecked) return StructuralSize::Sized(end);
    if (!IsBtreePage(r, sqlite::FileHeader, size)) return StructuralSize::Broken();

    // Freelist leaves, from the trunk pages' lists.
    std::vector<bool> leaf(pages + 1, false);
    for (uint32_t n = 0; trunk && n < pages; ++n) {
        if (trunk > pages) return StructuralSize::Broken();
        const uint64_t at = uint64_t(trunk - 1) * size;
        uint32_t next = 0, count = 0;
        if (!r.Be32(at, next) || !r.Be32(at + 4, count)) return {};
        if (count > size / 4 - 2) return StructuralSize::Broken();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t page = 0;
            if (!r.Be32(at + 8 + 4ull * i, page)) return {};
            if (page == 0 || page > pages) return StructuralSize::Broken();
            leaf[page] = true;
        }
        trunk = next;
    }
    const uint64_t lockPage = sqlite::LockBytePage / size + 1;
    for (uint32_t page = 2; page <= pages; ++page) {
        if (leaf[page] || page == lockPage) continue;
        const uint64_t at = uint64_t(page - 1) * size;
        if (IsBtreePage(r, at, size)) continue;
        // An overflow or trunk page opens with the next page's number (0 at the end).
        uint32_t next = 0;
        if (!r.Be32(at, next)) return {};
        if (next <= pages) continue;
        // Pointer-map pages of an auto-vacuum database: 5-byte entries, a type from 1 to 5.
        uint8_t type = 0;
        if (largestRoot && r.U8(at, type) && type >= 1 && type <= 5) continue;
        return StructuralSize::Broken();
    }
    return StructuralSize::Sized(end);
}

}  // namespace vx
