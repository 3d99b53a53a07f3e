#include <algorithm>

#include "signatures/FormatIds.h"
#include "signatures/sizes/SizeRule.h"

namespace vx {

namespace {

constexpr uint64_t MiB = 1ull << 20, GiB = 1ull << 30;

struct Row {
    int32_t id;
    SizeRuleEntry entry;
};

namespace f = format_id;

// Ceilings: well above the largest file of the format a user keeps, so that
// only a damaged or forged header reaches them.
const Row kRules[] = {
    {f::Jpeg, {JpegSize, 256 * MiB, false, SizeCheck::Structure}},
    {f::Png, {PngSize, 1 * GiB, true, SizeCheck::Content}},
    {f::Gif, {GifSize, 256 * MiB, false, SizeCheck::Structure}},
    {f::Bitmap, {BmpSize, 1 * GiB, true}},
    {f::Wave, {RiffSize, 4 * GiB, true}},
    {f::Avi, {RiffSize, 64 * GiB, true}},
    {f::CorelDraw, {RiffSize, 1 * GiB, true}},
    {f::WebP, {RiffSize, 256 * MiB, true}},
    {f::Zip, {ZipSize, 4 * GiB, true}},
    {f::Jar, {ZipSize, 4 * GiB, true}},
    {f::Epub, {ZipSize, 4 * GiB, true}},
    {f::Pdf, {PdfSize, 2 * GiB, false}},
    {f::PostScript, {PostScriptSize, 1 * GiB, false}},
    {f::Gzip, {GzipSize, 4 * GiB, false, SizeCheck::Content}},
    {f::GzipMember, {GzipSize, 4 * GiB, false, SizeCheck::Content}},
    {f::Ogg, {OggSize, 4 * GiB, true, SizeCheck::Content}},
    {f::Mp3, {Mp3Size, 1 * GiB, false}},
    {f::Mp4, {IsoMediaSize, 64 * GiB, true}},
    {f::QuickTime, {IsoMediaSize, 64 * GiB, true}},
    {f::Mobile3gp, {IsoMediaSize, 16 * GiB, true}},
    {f::M4a, {IsoMediaSize, 4 * GiB, true}},
    {f::Heif, {IsoMediaSize, 1 * GiB, true}},
    {f::CanonCr3, {IsoMediaSize, 1 * GiB, true}},
    {f::Tiff, {TiffSize, 4 * GiB, true}},
    {f::NikonRaw, {TiffSize, 4 * GiB, true}},
    {f::PentaxRaw, {TiffSize, 4 * GiB, true}},
    {f::SonyRaw, {TiffSize, 4 * GiB, true}},
    {f::Dng, {TiffSize, 4 * GiB, true}},
    {f::SonyArw, {TiffSize, 4 * GiB, true}},
    {f::TrueType, {FontSize, 256 * MiB, true, SizeCheck::Content}},
    {f::OpenType, {FontSize, 256 * MiB, true, SizeCheck::Content}},
    {f::Elf, {ElfSize, 4 * GiB, true}},
    {f::Executable, {PeSize, 4 * GiB, true}},
    {f::SevenZip, {SevenZipSize, 64 * GiB, true, SizeCheck::Content}},
    {f::Rar, {RarSize, 64 * GiB, true, SizeCheck::Content}},
    {f::Bzip2, {Bzip2Size, 4 * GiB, false, SizeCheck::Content}},
    {f::Sqlite, {SqliteSize, 64 * GiB, true}},
    {f::Tar, {TarSize, 64 * GiB, false, SizeCheck::Content}},
    {f::Matroska, {MatroskaSize, 64 * GiB, true, SizeCheck::Structure}},
    {f::WebM, {MatroskaSize, 64 * GiB, true, SizeCheck::Structure}},
    {f::Xz, {XzSize, 4 * GiB, false, SizeCheck::Content}},
    {f::Zstd, {ZstdSize, 4 * GiB, true, SizeCheck::Structure}},
    {f::Flac, {FlacSize, 4 * GiB, false, SizeCheck::Content}},
    {f::Asf, {AsfSize, 64 * GiB, true}},
    {f::Au, {AuSize, 4 * GiB, true}},
    {f::Icon, {IconSize, 64 * MiB, true}},
    {f::Arj, {ArjSize, 4 * GiB, true, SizeCheck::Content}},
    {f::Ha, {HaSize, 4 * GiB, true}},
    {f::Compress, {CompressSize, 4 * GiB, false}},
};

}  // namespace

SizeRuleEntry FindSizeRule(int32_t formatId) {
    for (const Row& row : kRules)
        if (row.id == formatId) return row.entry;
    return {};
}

StructuralSize ReadStructuralSize(int32_t formatId, IByteSource& source, uint64_t start, uint64_t available,
                                  std::vector<uint8_t>& window) {
    const SizeRuleEntry entry = FindSizeRule(formatId);
    if (!entry.rule) return {};
    const uint64_t bound = std::min(available, entry.ceiling);
    const uint64_t limit = entry.headerSized ? bound : std::min(bound, kMaxLookAhead);
    BoundedReader reader(source, start, limit, window);
    StructuralSize result = entry.rule(reader);
    if (result.verdict == SizeVerdict::Sized && (result.size == 0 || result.size > limit)) {
        result.verdict = SizeVerdict::Unknown;
        result.size = 0;
    }
    // Less than a sector before the break is a bare header, not a part of a file.
    if (result.verdict == SizeVerdict::Damaged && (result.size < kMinDamagedPart || result.size > limit))
        result.size = 0;
    // Sizes the file's headers state that reach past the volume's end (not
    // past a ceiling): the file cannot be whole there, its other clusters lie
    // elsewhere (an allocator that wrapped around to the volume's start).
    // A rule that only searched on to the end without finding one leaves the
    // decision to the size rules.
    if (result.verdict == SizeVerdict::Unknown && entry.headerSized && reader.ReachedLimit() && limit == available)
        result.MarkBroken();
    return result;
}

}  // namespace vx
