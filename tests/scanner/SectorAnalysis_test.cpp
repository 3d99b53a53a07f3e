// The sector phase over a volume with the full built-in format table: what
// each kind of match becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "analysis/Analysis.h"
#include "analysis/AnalysisState.h"
#include "analysis/LostVolumeSearch.h"
#include "common/Notifier.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SignatureFile.h"
#include "tests/scanner/CompoundWriter.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

class SectorAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override { FileTypes().LoadDatabase(); }

    // A 4 MiB image with `parts` written at their byte offsets.
    CVolume* Volume(const std::vector<std::pair<uint64_t, std::string>>& parts) {
        std::string image(4 << 20, '\0');
        for (const auto& [at, bytes] : parts) image.replace(at, bytes.size(), bytes);
        const std::string path = dir_ / ("v" + std::to_string(++images_) + ".img");
        test::WriteFile(path, image);
        return Computer().LoadImage(path);
    }
    // The first sector of a freshly made FAT32 volume.
    std::string Fat32BootSector() {
        const std::string path = dir_ / "fat32.img";
        MustRun("mkfs.fat -C -F 32 -s 1 -n INSIDE " + Quote(path) + " 40960 >/dev/null");
        return test::ReadFile(path).substr(0, 512);
    }
    // A small archive and a small TIFF image, made by their tools.
    std::string Zip() {
        test::WriteFile(dir_ / "note.txt", "a note\n");
        MustRun("cd " + Quote(dir_.path()) + " && zip -q -X note.zip note.txt");
        return test::ReadFile(dir_ / "note.zip");
    }
    std::string Tiff() {
        MustRun("convert -size 4x3 xc:red " + Quote(dir_ / "red.tif"));
        return test::ReadFile(dir_ / "red.tif");
    }
    static const FoundObject* At(CVolume& volume, uint64_t start) { return volume.collection.FindByPosition(start); }

    test::ScopedConfig config_;
    test::TempDir dir_;
    int images_ = 0;
};

TEST_F(SectorAnalysisTest, EachKindOfMatchBecomesWhatItIs) {
    const std::string tiff = Tiff();
    CVolume* volume = Volume({{512 * 20, tiff}, {1 << 20, Fat32BootSector()}, {512 * 40, "FILE0\0\3\0"},
                              {(4 << 20) - 512, "%PDF-1.5\n"}});
    ASSERT_TRUE(volume);
    test::RecordingNotifier notifier;
    test::LogMark mark;
    AnalyseSectors(*volume);
    // The scan's settings: the default block size is stored, the scan mode the views show is set.
    EXPECT_EQ(Settings().Word(settings_offset::ScanBlockSize), 2097152u);
    EXPECT_EQ(Settings().Word(settings_offset::ScanMode), 1u);

    // One lost file for the TIFF header: the first TIFF-like format in list
    // order matches, and the image's own directory names it a plain TIFF.
    const FoundObject* photo = At(*volume, 512 * 20);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->type, 87);
    EXPECT_STREQ(photo->name, "image_10240.tiff");
    EXPECT_EQ(photo->size, tiff.size());
    EXPECT_EQ(photo->width, 4u);
    EXPECT_EQ(photo->height, 3u);
    EXPECT_EQ(photo->flags & 0x1001, 0x1001);
    const FoundObject* group = volume->collection.FindFolder(photo->parent);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->parent, object_id::LostFiles);
    // A header in the last sector of the volume is found.
    const FoundObject* pdf = At(*volume, (4 << 20) - 512);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->type, 47);
    // The FAT32 boot sector is a Found volume, not a lost file; the NTFS record is nothing.
    ASSERT_TRUE(At(*volume, 1 << 20));
    EXPECT_FALSE(At(*volume, 1 << 20)->IsFoundByContent());  // the Found volume's node
    EXPECT_FALSE(At(*volume, 512 * 40));
    bool found = false;
    for (CVolume* child : volume->Children())
        found |= child->rootRecord.start == (1 << 20) && child->typeCode == 11;
    EXPECT_TRUE(found);

    // Four formats match the TIFF header; the file counts once.
    EXPECT_EQ(volume->sectorFilesFound.load(), 2u);
    EXPECT_TRUE(mark.Contains("Beginning drive sectors analysis, searching lost files."));
    EXPECT_TRUE(mark.Contains("Analyze Finished. Found 0 folder(s) and 2 file(s)."));
    const auto events = notifier.analysisEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), WM_SECTOR_ANALYSIS_DONE), events.end());
}

TEST_F(SectorAnalysisTest, ObjectAlreadyListedIsMarkedSeenAgain) {
    CVolume* volume = Volume({{512 * 8, Zip()}, {512 * 9, Zip()}});
    ASSERT_TRUE(volume);
    FoundObject known;
    known.start = 512 * 8;
    known.size = 100;
    known.id = 77;
    known.parent = volume->collection.rootId;
    known.name = "known.zip";
    volume->collection.AddFromFileSystem(known);
    const size_t before = volume->collection.Count();
    AnalyseSectors(*volume);
    const FoundObject* listed = At(*volume, 512 * 8);
    ASSERT_TRUE(listed);
    EXPECT_STREQ(listed->name, "known.zip");
    EXPECT_TRUE(listed->Is(object_flag::SeenAgain));
    ASSERT_TRUE(At(*volume, 512 * 9));
    EXPECT_FALSE(At(*volume, 512 * 9)->Is(object_flag::SeenAgain));
    EXPECT_GT(volume->collection.Count(), before);
}

TEST_F(SectorAnalysisTest, SearchOnlyAddsNoLostFiles) {
    CVolume* volume = Volume({{512 * 8, Zip()}, {1 << 20, Fat32BootSector()}});
    ASSERT_TRUE(volume);
    volume->searchOnly = 1;
    AnalyseSectors(*volume);
    EXPECT_FALSE(At(*volume, 512 * 8));
    EXPECT_EQ(volume->Children().size(), 1u);
}

TEST_F(SectorAnalysisTest, FullAnalysisAfterASearchListsLostFilesAgain) {
    // No boot sector inside: the analysis scans this volume itself.
    CVolume* volume = Volume({{512 * 8, Zip()}});
    ASSERT_TRUE(volume);
    ASSERT_TRUE(SearchLostVolumes(*volume));
    volume->WaitForSectorAnalysis();
    EXPECT_FALSE(At(*volume, 512 * 8));
    EXPECT_EQ(volume->searchOnly.load(), 1u);

    AnalysisController().StartAnalysis(volume);
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 30000));
    ASSERT_TRUE(At(*volume, 512 * 8));
    EXPECT_EQ(At(*volume, 512 * 8)->type, 300);
    EXPECT_EQ(volume->searchOnly.load(), 0u);
}


// Every format found gets a place in the tree under Lost Files, whatever its
// id, and the name people know it by.
TEST_F(SectorAnalysisTest, EveryFoundFormatIsInTheTreeUnderTheNameItIsKnownBy) {
    // A user's format of a large id, added as a signature file.
    auto large = FileType::Create(40000, group_id::Documents, "Notes of a large id", "notes", "LRG");
    large->AddSignature(CondBytes, {'V', 'X', 'L', 'A', 'R', 'G', 'E', '!'}, 0, 8);
    ASSERT_EQ(WriteSignatureFile(*large, dir_ / "large.filesig"), 1);
    ASSERT_TRUE(AddSignatureFile(dir_ / "large.filesig"));

    const std::string d = dir_.path();
    auto made = [&](const std::string& name, const std::string& command) {
        MustRun("cd " + Quote(d) + " && " + command);
        return test::ReadFile(dir_ / name);
    };
    auto clip = [&](const std::string& brand) {
        return made(brand + ".mp4", "ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=2 -t 1 -c:v mpeg4 -brand " +
                                        brand + " -y " + brand + ".mp4");
    };
    test::WriteFile(dir_ / "[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    for (const char* part : {"word/document.xml", "xl/workbook.xml", "ppt/presentation.xml"}) {
        std::filesystem::create_directories(std::filesystem::path(dir_ / part).parent_path());
        test::WriteFile(dir_ / part, "<?xml version=\"1.0\"?><part/>");
    }
    auto package = [&](const std::string& name, const std::string& part) {
        return made(name, "zip -q -X " + name + " '[Content_Types].xml' " + part);
    };
    auto openDocument = [&](const std::string& name, const std::string& kind) {
        test::WriteFile(dir_ / "mimetype", "application/vnd.oasis.opendocument." + kind);
        return made(name, "rm -f " + name + " && zip -q -X -0 " + name + " mimetype && zip -q -X " + name +
                              " '[Content_Types].xml'");
    };
    test::WriteFile(dir_ / "text.txt", std::string(3000, 'a') + "the end\n");
    const std::string stream(5000, 's');

    struct Case {
        std::string what, bytes;
        int32_t type;  // 0: any type of the family
        std::string extension;
    };
    const std::vector<Case> cases = {
        {"a format of id 40000", "VXLARGE!" + std::string(300, 'n'), 40000, ".lrg"},
        {"a Hangul word processor document", test::BuildCompoundFile({{"BodyText", stream}}), 521, ".hwp"},
        {"a PowerPoint presentation", test::BuildCompoundFile({{"PowerPoint Document", stream}}), 503, ".ppt"},
        {"an XAVC camera clip", clip("XAVC"), 141, ".mp4"},
        {"an MSNV camera clip", clip("MSNV"), 141, ".mp4"},
        {"a Word document", package("a.docx", "word/document.xml"), 916, ".docx"},
        {"an Excel workbook", package("a.xlsx", "xl/workbook.xml"), 917, ".xlsx"},
        {"a PowerPoint package", package("a.pptx", "ppt/presentation.xml"), 918, ".pptx"},
        {"an OpenDocument text", openDocument("a.odt", "text"), 919, ".odt"},
        {"an OpenDocument spreadsheet", openDocument("a.ods", "spreadsheet"), 920, ".ods"},
        {"an OpenDocument presentation", openDocument("a.odp", "presentation"), 921, ".odp"},
        {"a gzip file", made("text.txt.gz", "gzip -k -f text.txt"), 0, ".gz"},
        {"a bzip2 file", made("text.txt.bz2", "bzip2 -k -f text.txt"), 0, ".bz2"},
    };
    std::vector<std::pair<uint64_t, std::string>> parts;
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_LT(cases[i].bytes.size(), 65536u) << cases[i].what;
        parts.emplace_back(65536 * (i + 1), cases[i].bytes);
    }
    CVolume* volume = Volume(parts);
    ASSERT_TRUE(volume);
    AnalyseSectors(*volume);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const FoundObject* found = At(*volume, parts[i].first);
        ASSERT_TRUE(found) << c.what;
        if (c.type) {
            EXPECT_EQ(found->type, c.type) << c.what;
        }
        const std::string name = found->name;
        EXPECT_TRUE(name.ends_with(c.extension)) << c.what << ": " << name;
        const FoundObject* group = volume->collection.FindFolder(found->parent);
        ASSERT_TRUE(group) << c.what;
        EXPECT_EQ(group->parent, object_id::LostFiles) << c.what;
    }
}
}  // namespace
}  // namespace vx

namespace vx {
namespace {

// "Scan free drive space only": the clusters in use are neither read nor
// tested; what lies in free clusters is found, and a deleted file the
// directory still lists is not listed twice.
TEST(FreeSpaceScanTest, ReadsAndTestsOnlyFreeClusters) {
    test::ScopedConfig config;
    test::TempDir dir;
    FileTypes().LoadDatabase();
    const std::string image = dir / "card.img";
    MustRun("truncate -s 40M " + Quote(image) + " && mkfs.fat -F 32 -s 1 " + Quote(image) + " >/dev/null");
    MustRun("convert logo: " + Quote(dir / "live.png") + " && convert rose: " + Quote(dir / "gone.gif") +
            " && convert wizard: " + Quote(dir / "lost.jpg"));
    // Most of the card is taken by a live file.
    MustRun("head -c 30M /dev/urandom > " + Quote(dir / "live.bin"));
    MustRun("mcopy -i " + Quote(image) + " " + Quote(dir / "live.png") + " " + Quote(dir / "gone.gif") + " " +
            Quote(dir / "live.bin") + " ::/");
    MustRun("mdel -i " + Quote(image) + " ::/gone.gif");
    // A file whose entry is gone altogether, in free clusters near the end.
    const uint64_t lostAt = (40u << 20) - (1u << 20);
    MustRun("dd if=" + Quote(dir / "lost.jpg") + " of=" + Quote(image) + " bs=512 seek=" + std::to_string(lostAt / 512) +
            " conv=notrunc status=none");

    Settings().SetFlag(settings_offset::ScanFreeSpaceOnly, true);
    CVolume* volume = Computer().LoadImage(image);
    ASSERT_TRUE(volume);
    AnalysisController().StartAnalysis(volume);
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 60000));
    Settings().SetFlag(settings_offset::ScanFreeSpaceOnly, false);

    EXPECT_GT(volume->scanBytesRead.load(), 0u);
    EXPECT_LT(volume->scanBytesRead.load(), volume->totalBytes - (30u << 20));
    const FoundObject* lost = volume->collection.FindByPosition(lostAt);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->IsFoundByContent());
    EXPECT_EQ(lost->size, test::ReadFile(dir / "lost.jpg").size());
    size_t gifs = 0, pngsByContent = 0;
    volume->collection.Visit([&](const FoundObject& r) {
        if (r.IsFoundByContent() && r.type == 85) ++gifs;
        if (r.IsFoundByContent() && r.type == 88) ++pngsByContent;
    });
    EXPECT_EQ(gifs, 0u);           // the deleted GIF is listed once, by its entry
    EXPECT_EQ(pngsByContent, 0u);  // the live PNG's clusters are not scanned
}

}  // namespace
}  // namespace vx
