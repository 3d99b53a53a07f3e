// EXE: a PE image reaches to the end of its farthest section or of its
// certificate table; a plain DOS program to the pages its header counts.
#include <algorithm>

#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace pe {
inline constexpr uint64_t DosLastPageBytes = 2, DosPages = 4, DosHeaderParagraphs = 8, NewHeader = 0x3C;
inline constexpr uint64_t SectionCount = 6, OptionalSize = 20, OptionalHeader = 24;
// In the COFF header: the symbol table, which the string table follows
// (GNU linkers keep both in the image, after its sections).
inline constexpr uint64_t SymbolTable = 12, SymbolCount = 16, SymbolSize = 18;
inline constexpr uint64_t SectionEntry = 40, RawSize = 16, RawPointer = 20;
inline constexpr uint16_t Pe32 = 0x10B, Pe32Plus = 0x20B;
inline constexpr uint32_t CertificateDirectory = 4;
inline constexpr uint64_t CheckSum = 64;  // in the optional header
}  // namespace pe

namespace {
// The image checksum over [0, end): 16-bit words summed with their carries
// folded in, the checksum field taken as zero, plus the length.
uint32_t ImageChecksum(BoundedReader& r, uint64_t end, uint64_t field) {
    uint64_t sum = 0;
    for (uint64_t at = 0; at < end;) {
        const ByteSpan part = r.View(at, size_t(std::min<uint64_t>(BoundedReader::kMaxView, end - at)));
        if (part.empty()) return 0;
        for (size_t i = 0; i < part.size(); ++i) {
            const uint64_t o = at + i;
            const uint32_t b = o >= field && o < field + 4 ? 0 : part[i];
            sum += (o & 1) ? b << 8 : b;
        }
        at += part.size();
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + end);
}
}  // namespace

StructuralSize PeSize(BoundedReader& r) {
    uint16_t lastPage = 0, pages = 0, paragraphs = 0;
    uint32_t newHeader = 0;
    if (!r.Equals(0, "MZ") || !r.Le16(pe::DosLastPageBytes, lastPage) || !r.Le16(pe::DosPages, pages) ||
        !r.Le16(pe::DosHeaderParagraphs, paragraphs) || !r.Le32(pe::NewHeader, newHeader))
        return StructuralSize::Reject();
    if (newHeader >= 0x40 && newHeader < (1u << 20) && r.Equals(newHeader, std::string_view("PE\0\0", 4))) {
        uint16_t sections = 0, optionalSize = 0, magic = 0;
        const uint64_t coff = newHeader + 4;
        if (!r.Le16(coff + 2, sections) || !r.Le16(coff + 16, optionalSize)) return {};
        const uint64_t optional = newHeader + pe::OptionalHeader;
        if (!r.Le16(optional, magic) || (magic != pe::Pe32 && magic != pe::Pe32Plus)) return StructuralSize::Reject();
        if (sections == 0 || sections > 96) return StructuralSize::Reject();
        const uint64_t directories = optional + (magic == pe::Pe32 ? 96 : 112);
        const uint64_t table = optional + optionalSize;
        uint64_t end = table + pe::SectionEntry * sections;
        for (uint16_t i = 0; i < sections; ++i) {
            uint32_t size = 0, pointer = 0;
            const uint64_t s = table + pe::SectionEntry * i;
            if (!r.Le32(s + pe::RawSize, size) || !r.Le32(s + pe::RawPointer, pointer)) return {};
            if (size) end = std::max(end, uint64_t(pointer) + size);
        }
        uint32_t symbols = 0, symbolCount = 0, strings = 0;
        if (r.Le32(newHeader + pe::SymbolTable, symbols) && r.Le32(newHeader + pe::SymbolCount, symbolCount) &&
            symbols && symbolCount) {
            const uint64_t stringTable = uint64_t(symbols) + uint64_t(symbolCount) * pe::SymbolSize;
            if (!r.Le32(stringTable, strings)) return {};
            end = std::max(end, stringTable + std::max<uint32_t>(strings, 4));
        }
        uint32_t certificate = 0, certificateSize = 0;
        if (optionalSize >= directories - optional + 8 * (pe::CertificateDirectory + 1) &&
            r.Le32(directories + 8 * pe::CertificateDirectory, certificate) &&
            r.Le32(directories + 8 * pe::CertificateDirectory + 4, certificateSize) && certificate && certificateSize)
            end = std::max(end, uint64_t(certificate) + certificateSize);
        if (!r.Has(0, end)) return {};
        // A stated image checksum that the bytes up to the end do not give:
        // other data in the image's clusters, or data appended past its
        // sections (an installer's payload). Either way the end is not known.
        uint32_t stored = 0;
        StructuralSize out = StructuralSize::Sized(end);
        if (r.Le32(optional + pe::CheckSum, stored) && stored) {
            if (ImageChecksum(r, end, optional + pe::CheckSum) != stored) return {};
            out.check = SizeCheck::Content;
        }
        return out;
    }
    // A DOS program: its header must fit the pages it counts.
    if (pages == 0 || lastPage >= 512 || paragraphs < 2 || uint64_t(paragraphs) * 16 > uint64_t(pages) * 512)
        return StructuralSize::Reject();
    const uint64_t end = uint64_t(pages) * 512 - (lastPage ? 512 - lastPage : 0);
    if (!r.Has(0, end)) return {};
    return StructuralSize::Sized(end);
}

}  // namespace vx
