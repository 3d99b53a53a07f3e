/*
 * Checks how compound documents are recognised. ClassifyStreams turns a raw directory buffer into
 * a kind id from the stream names it holds. ClassifyCompound takes a header, reads the directory
 * from a volume and also sets the candidate's size. Directory lays names out as 128-byte entries
 * whose name units carry one ASCII byte each, and Classify passes that buffer straight to
 * ClassifyStreams. The fixture writes a document into an image file, opens it as a volume and
 * classifies the header bytes it is handed, so a test can edit the header while the volume keeps
 * the original bytes.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "objects/FoundObject.h"
#include "signatures/CompoundDocument.h"
#include "tests/scanner/CompoundWriter.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::BuildCompoundFile;
using test::CompoundStream;

// A directory buffer of 100 entries holding the given names in order.
std::string Directory(const std::vector<std::string>& names) {
    // The buffer is zero-filled, so every unwritten unit ends a name; each name is cut to 31
    // characters so at least one zero unit follows it inside its entry.
    std::string dir(compound::DirectoryReadSize, '\0');
    for (size_t e = 0; e < names.size() && e < 200; ++e) {
        // Names past EntriesRead are not written at all.
        if (e >= compound::EntriesRead) break;
        for (size_t i = 0; i < names[e].size() && i < 31; ++i)
            put16(reinterpret_cast<uint8_t*>(dir.data()) + e * 128 + 2 * i, uint8_t(names[e][i]));
    }
    return dir;
}

int32_t Classify(const std::vector<std::string>& names) {
    std::string dir = Directory(names);
    return ClassifyStreams(AsBytes(dir.data(), dir.size()));
}

// The match ignores letter case (workbook gives 501) but needs the whole name: Symbo, Symbol and
// WordDocumentX all give 500.
TEST(ClassifyStreams, EachStreamNameGivesItsKind) {
    const struct { const char* stream; int32_t id; } cases[] = {
        {"Workbook", 501}, {"WordDocument", 502}, {"PowerPoint Document", 503}, {"Scene", 522},
        {"Props", 506}, {"VisioDocument", 505}, {"Envelope", 508}, {"Symbol 1", 523},
        {"DocumentViewStyles", 520}, {"BodyText", 521}, {"workbook", 501}, {"Symbol", 500},
        {"Symbo", 500}, {"WordDocumentX", 500}, {"Contents", 500},
    };
    // Each stream under test is entry 2, after the root and a stream of no kind.
    for (const auto& c : cases) EXPECT_EQ(Classify({"Root Entry", "Data", c.stream}), c.id) << c.stream;
}

// The first known name in directory order decides. The first entry must be Root Entry in any
// letter case; Root or an empty name there gives 500 even with WordDocument behind it.
TEST(ClassifyStreams, DirectoryOrderDecidesAndRootEntryIsRequired) {
    EXPECT_EQ(Classify({"Root Entry", "Data", "1Table", "WordDocument"}), 502);
    EXPECT_EQ(Classify({"Root Entry", "Workbook", "WordDocument"}), 501);
    EXPECT_EQ(Classify({"Root Entry", "WordDocument", "Workbook"}), 502);
    EXPECT_EQ(Classify({"ROOT ENTRY", "WordDocument"}), 502);
    EXPECT_EQ(Classify({"Root", "WordDocument"}), 500);
    EXPECT_EQ(Classify({"", "WordDocument"}), 500);

    std::vector<std::string> names(100, "Data");
    names[0] = "Root Entry";
    // Entry 99 is the last one read, so a Workbook there still counts.
    names[99] = "Workbook";
    EXPECT_EQ(Classify(names), 501);
    std::string dir = Directory(names);
    dir += std::string(128, '\0');  // entry 100 lies beyond what is read
    for (size_t i = 0; i < 8; ++i) put16(reinterpret_cast<uint8_t*>(dir.data()) + 100 * 128 + 2 * i, uint8_t("Workbook"[i]));
    // Turns entry 99 into Xorkbook, leaving the only Workbook at entry 100, so nothing known is
    // read and the result is 500.
    put16(reinterpret_cast<uint8_t*>(dir.data()) + 99 * 128, 'X');
    EXPECT_EQ(ClassifyStreams(AsBytes(dir.data(), dir.size())), 500);
}

TEST(ClassifyStreams, NameWithoutTerminatorIsBoundedByItsField) {
    std::string dir = Directory({"Root Entry"});
    // Forty units from byte 128 fill entry 1's name field and run on past it with no zero; the
    // name must end at its field and so matches nothing.
    for (size_t i = 0; i < 40; ++i) put16(reinterpret_cast<uint8_t*>(dir.data()) + 128 + 2 * i, 'A');
    EXPECT_EQ(ClassifyStreams(AsBytes(dir.data(), dir.size())), 500);
    EXPECT_EQ(ClassifyStreams(AsBytes(dir.data(), 100)), 500);  // less than one entry
}

class CompoundOnVolume : public ::testing::Test {
protected:
    // An image of `size` bytes with `document` at byte `offset`.
    std::unique_ptr<CVolume> ImageWith(const std::string& document, uint64_t offset, uint64_t size) {
        std::string image(size, '\0');
        // Both the replaced length and the inserted text are cut to size - offset, so the image
        // has exactly size bytes and a longer document is truncated; offset must not exceed size.
        image.replace(offset, std::min<uint64_t>(document.size(), size - offset), document.substr(0, size - offset));
        test::WriteFile(dir_ / "volume.img", image);
        auto volume = Computer().OpenSource(dir_ / "volume.img");
        EXPECT_TRUE(volume);
        return volume;
    }
    int32_t ClassifyAt(CVolume& volume, const std::string& document, uint64_t offset, FoundObject& candidate) {
        candidate.start = offset;
        candidate.size = kSizeUnknown;
        // The header comes from the first 512 bytes of document, not from the volume, so document
        // must hold at least 512 bytes. The directory is read from volume where that header places
        // it, and the size is written into candidate.
        return ClassifyCompound(volume, candidate, AsBytes(document.data(), 512));
    }
    test::ScopedConfig config_;
    test::TempDir dir_;
};

TEST_F(CompoundOnVolume, RealWordAndExcelFilesAreNamedAndSized) {
    const std::string doc = test::BuildWordDocument("Hello from Word");
    const std::string xls = test::BuildExcelWorkbook("cells");
    std::string image(1 << 20, '\0');
    image.replace(65536, doc.size(), doc);
    image.replace(262144, xls.size(), xls);
    test::WriteFile(dir_ / "volume.img", image);
    auto volume = Computer().OpenSource(dir_ / "volume.img");
    ASSERT_TRUE(volume);
    FoundObject a, b;
    EXPECT_EQ(ClassifyAt(*volume, doc, 65536, a), 502);
    // The size is allocation-table sectors × (sector size / 4) × sector size: 1 × 128 × 512 =
    // 65536.
    EXPECT_EQ(a.size, 128u * 1 * 512);
    EXPECT_EQ(ClassifyAt(*volume, xls, 262144, b), 501);
}

TEST_F(CompoundOnVolume, LargeSectorsPlaceTheDirectoryAndSize) {
    // Shift 12, directory sector 1, three allocation-table sectors.
    std::string doc = BuildCompoundFile({{"PowerPoint Document", "slides"}}, {.sectorShift = 12});
    ASSERT_FALSE(doc.empty());
    auto* h = reinterpret_cast<uint8_t*>(doc.data());
    // Three sectors of 4096 bytes give 3 × 1024 × 4096 = 12582912, the size checked below.
    put32(h + compound::FatSectorCount, 3);
    ASSERT_EQ(le16(AsBytes(doc.data() + 8192, 2), 0), 'R');  // the directory is sector 1
    auto volume = ImageWith(doc, 4096, 1 << 20);
    FoundObject c;
    EXPECT_EQ(ClassifyAt(*volume, doc, 4096, c), 503);
    EXPECT_EQ(c.size, 12582912u);
}

TEST_F(CompoundOnVolume, SizeArithmeticDoesNotWrap) {
    std::string doc = test::BuildWordDocument("x");
    // Shift 16 is accepted, so the size is 0xFFFFFFFF × 16384 × 65536, near 2^62; it comes out
    // right only if the product is formed in 64 bits.
    put16(reinterpret_cast<uint8_t*>(doc.data()) + compound::SectorShift, 16);
    put32(reinterpret_cast<uint8_t*>(doc.data()) + compound::FatSectorCount, 0xFFFFFFFF);
    put32(reinterpret_cast<uint8_t*>(doc.data()) + compound::FirstDirectorySector, 0);
    auto volume = ImageWith(doc, 0, 1 << 20);
    FoundObject c;
    ClassifyAt(*volume, doc, 0, c);
    EXPECT_EQ(c.size, uint64_t(16384) * (uint64_t(0xFFFFFFFF) * 65536));
}

TEST_F(CompoundOnVolume, UnplaceableHeadersAndDirectoriesAreDropped) {
    const std::string doc = test::BuildWordDocument("x");
    auto volume = ImageWith(doc, 0, 1 << 20);
    // 8 and 17 are rejected while 9, 12 and 16 pass in other tests, so these probe just below and
    // just above those.
    for (uint16_t shift : {0, 8, 17, 31}) {
        std::string bad = doc;
        put16(reinterpret_cast<uint8_t*>(bad.data()) + compound::SectorShift, shift);
        FoundObject c;
        EXPECT_EQ(ClassifyAt(*volume, bad, 0, c), 0) << shift;
    }
    std::string far = doc;
    // Sector 0x10000000 lies far past the end of the 1 MiB image, so no directory can be read and
    // the result is 0.
    put32(reinterpret_cast<uint8_t*>(far.data()) + compound::FirstDirectorySector, 0x10000000);
    FoundObject c;
    EXPECT_EQ(ClassifyAt(*volume, far, 0, c), 0);
    // A shift of 41 is 9 modulo 32.
    std::string wrapped = doc;
    put16(reinterpret_cast<uint8_t*>(wrapped.data()) + compound::SectorShift, 41);
    // Read as 9, the shift gives the same 512-byte sectors the unedited Word header gives, so the
    // Word kind comes back.
    EXPECT_EQ(ClassifyAt(*volume, wrapped, 0, c), 502);
}

TEST_F(CompoundOnVolume, DirectoryAtTheVeryEndIsReadShort) {
    const std::string doc = test::BuildExcelWorkbook("x");
    // The volume ends one sector after the directory.
    auto volume = ImageWith(doc, 0, 1024 + 512);
    FoundObject c;
    // The image is cut to 1536 bytes: the header, sector 0 and the directory at 1024. The
    // directory read stops at the volume's end, yet the Workbook name inside it suffices.
    EXPECT_EQ(ClassifyAt(*volume, doc, 0, c), 501);
}

TEST_F(CompoundOnVolume, NotACompoundHeaderKeepsTheFamily) {
    std::string other(4096, '\0');
    other[0] = char(0xD0);
    put16(reinterpret_cast<uint8_t*>(other.data()) + compound::SectorShift, 9);
    auto volume = ImageWith(other, 0, 1 << 20);
    FoundObject c;
    // Only the first signature byte is set, so this is not taken as a compound header. 500 comes
    // back, not the 0 given to compound headers that cannot be placed.
    EXPECT_EQ(ClassifyAt(*volume, other, 0, c), 500);
}

}  // namespace
}  // namespace vx
