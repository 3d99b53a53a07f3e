#pragma once
// Structural sizes: a lost file's end read from the file's own structure (a
// marker walk, a chunk or box walk, a directory's reach, a header's size
// field). Each format family has one rule, a function over a bounded reader
// positioned at the candidate's start.
#include <algorithm>
#include <cstdint>

#include "signatures/sizes/BoundedReader.h"

namespace vx {

// How far a size was proven, which decides what the file may hide: only a
// file whose structure was checked to its end owns what lies inside it.
enum class SizeCheck : uint8_t {
    // Read from a header, reached by jumping over stated lengths or by a
    // forward search for an end marker: the bytes inside may be anything,
    // another file's included. It hides nothing.
    None,
    // The structure checked to its end (markers and entropy data to the end
    // marker, local headers that meet their central directory, chunk offsets
    // inside the walked boxes) with payloads left unchecked: it hides the
    // candidates inside whose own size is not checked; one checked as well
    // is a file of its own written over the payload.
    Structure,
    // Every byte checked (a checksum over the whole file), or an archive
    // whose checked structure says that what lies inside is its members:
    // it hides all.
    Content
};

enum class SizeVerdict : uint8_t {
    Unknown,       // the structure did not end cleanly inside the limit
    Sized,         // size holds the file's length
    NotThisFormat, // the bytes cannot start a file of the format: drop the candidate
    // The structure starts as the format's but breaks before its end, where
    // the format's checks (CRCs, checksums, tight field values) are strong
    // enough to tell: a fragmented or overwritten file. `size` holds the
    // valid part before the break, which is kept and marked damaged; a
    // bare header (no valid part of a sector or more) is dropped.
    Damaged
};

struct StructuralSize {
    SizeVerdict verdict = SizeVerdict::Unknown;
    uint64_t size = 0;
    uint32_t width = 0;   // pixels, when the structure gave them
    uint32_t height = 0;
    int32_t formatId = 0;  // a more precise format of the family, or 0
    // Set by rules whose check depends on what they found; the scan takes
    // the stronger of this and the rule's own.
    SizeCheck check = SizeCheck::None;

    static StructuralSize Sized(uint64_t size) { return {SizeVerdict::Sized, size}; }
    static StructuralSize Unknown() { return {}; }
    static StructuralSize Reject() { return {SizeVerdict::NotThisFormat}; }
    // `validPart`: the bytes before the break that hold up, 0 when none do.
    static StructuralSize Broken(uint64_t validPart = 0) { return {SizeVerdict::Damaged, validPart}; }
    // Keeps what was learnt (dimensions, family) and marks the file broken.
    StructuralSize& MarkBroken(uint64_t validPart = 0) {
        verdict = SizeVerdict::Damaged;
        size = validPart;
        return *this;
    }
    // The candidate is not kept.
    bool Dropped() const {
        return verdict == SizeVerdict::NotThisFormat || (verdict == SizeVerdict::Damaged && size == 0);
    }
};

// How far the files found so far own what lies inside them. Before `all`
// lies a file checked byte by byte or an archive's members: every candidate
// there is its content. Before `unchecked` lies a file whose structure was
// checked: a candidate there is its content unless its own size was checked
// too (a file written over the payload). Files whose size was not checked
// own nothing.
struct Coverage {
    uint64_t all = 0;
    uint64_t unchecked = 0;  // never below `all`

    void Add(uint64_t end, SizeCheck check) {
        if (check == SizeCheck::Content) all = std::max(all, end);
        if (check != SizeCheck::None) unchecked = std::max(unchecked, end);
    }
    void Join(const Coverage& other) {
        all = std::max(all, other.all);
        unchecked = std::max(unchecked, other.unchecked);
    }
    bool Hides(uint64_t start, SizeCheck own) const {
        return start < all || (start < unchecked && own == SizeCheck::None);
    }
    bool operator==(const Coverage&) const = default;
};

using SizeRuleFunction = StructuralSize (*)(BoundedReader& reader);

// The least valid part a damaged file is kept with.
inline constexpr uint64_t kMinDamagedPart = 512;

// Look-ahead allowed to rules that search forward through the data.
inline constexpr uint64_t kMaxLookAhead = 64ull << 20;

struct SizeRuleEntry {
    SizeRuleFunction rule = nullptr;
    // The largest file of the format the rule accepts.
    uint64_t ceiling = 0;
    // True when the rule only follows sizes the file's headers state, so it
    // may reach past the look-ahead allowance (up to the ceiling).
    bool headerSized = false;
    // What a size the rule finds proves, for every file it sizes.
    SizeCheck check = SizeCheck::None;
};

// What a result of `entry`'s rule proves: nothing unless it is a size.
inline SizeCheck ProvenBy(const SizeRuleEntry& entry, const StructuralSize& result) {
    if (result.verdict != SizeVerdict::Sized) return SizeCheck::None;
    return entry.check > result.check ? entry.check : result.check;
}

// The rule of a format id; rule null when the format has none.
SizeRuleEntry FindSizeRule(int32_t formatId);

// Runs the rule of `formatId` over `source` from `start`, with `available`
// bytes readable before the volume's end: the one entry point of the scan,
// the tests and the fuzzing harness. `window` is scratch memory kept by the
// caller between calls. A sized result never exceeds what may be read.
StructuralSize ReadStructuralSize(int32_t formatId, IByteSource& source, uint64_t start, uint64_t available,
                                  std::vector<uint8_t>& window);

// --- The rules, one file per family -------------------------------------------
StructuralSize JpegSize(BoundedReader& r);
StructuralSize PngSize(BoundedReader& r);
StructuralSize GifSize(BoundedReader& r);
StructuralSize BmpSize(BoundedReader& r);
StructuralSize RiffSize(BoundedReader& r);
StructuralSize ZipSize(BoundedReader& r);
StructuralSize PdfSize(BoundedReader& r);
StructuralSize PostScriptSize(BoundedReader& r);  // PostScript and EPS
StructuralSize GzipSize(BoundedReader& r);
StructuralSize OggSize(BoundedReader& r);
StructuralSize Mp3Size(BoundedReader& r);
StructuralSize IsoMediaSize(BoundedReader& r);  // MP4, MOV, 3GP, M4A, HEIF, CR3
StructuralSize TiffSize(BoundedReader& r);
StructuralSize FontSize(BoundedReader& r);
StructuralSize ElfSize(BoundedReader& r);
StructuralSize PeSize(BoundedReader& r);
StructuralSize SevenZipSize(BoundedReader& r);
StructuralSize RarSize(BoundedReader& r);
StructuralSize Bzip2Size(BoundedReader& r);
StructuralSize SqliteSize(BoundedReader& r);
StructuralSize TarSize(BoundedReader& r);
StructuralSize MatroskaSize(BoundedReader& r);
StructuralSize XzSize(BoundedReader& r);
StructuralSize ZstdSize(BoundedReader& r);
StructuralSize FlacSize(BoundedReader& r);
StructuralSize AsfSize(BoundedReader& r);
StructuralSize AuSize(BoundedReader& r);
StructuralSize IconSize(BoundedReader& r);
StructuralSize ArjSize(BoundedReader& r);
StructuralSize HaSize(BoundedReader& r);
StructuralSize CompressSize(BoundedReader& r);

}  // namespace vx
