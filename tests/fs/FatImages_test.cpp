// The FAT analysis on images made by mkfs.fat and mtools: folders, long
// names, deleted files and folders, and fragmented files, live and deleted.
#include <gtest/gtest.h>

#include "fs/FatTime.h"
#include "fs/ObjectRuns.h"
#include "settings/EventLog.h"
#include "tests/fs/FatFixture.h"
#include "tests/support/FunctionSink.h"

namespace vx {
namespace {

using test::Mtools;
using test::Quote;

// One file put into every image. An empty `listed` means the file is looked up under `path`.
struct SourceFile {
    std::string path;    // inside the image
    size_t size;
    bool deleted;
    std::string listed;  // the path it is listed under, when not `path`
};

// Files written into every image. The fragmented ones are written by the
// script below; deleted ones are removed at the end.
const std::vector<SourceFile> kFiles = {
    {"/readme.txt", 6, false, ""},
    {"/DOCS/Résumé été.txt", 1500, false, ""},
    {"/DOCS/SUB/日本語のファイル.txt", 700, false, ""},
    {"/DOCS/SUB/DEEP/deep file.bin", 3000, false, ""},
    {"/DOCS/old report.txt", 2000, true, ""},
    // Short names lose their first character when deleted.
    {"/TRASH/gone1.txt", 600, true, "/_RASH/_one1.txt"},
    {"/TRASH/INNER/gone2.bin", 1100, true, "/_RASH/_NNER/_one2.bin"},
    {"/FRAG/big fragment.bin", 9000, false, ""},
    {"/FRAG/deleted fragment.bin", 9000, true, ""},
};

// `mkfs` is a command with the placeholder IMG, which Build replaces with the quoted image path;
// `typeCode` is the value the opened volume must report.
struct ImageKind {
    const char* name;
    const char* mkfs;
    uint32_t typeCode;
};

// Each kind makes one instance of every FatImageTest test, named after `name`. The last kind uses
// 4096-byte logical sectors, so its sector numbers differ from the 512-byte units the
// faulty-sector tests compute.
const ImageKind kKinds[] = {
    {"Fat12Floppy", "mkfs.fat -C -F 12 IMG 1440", 1},
    {"Fat16", "mkfs.fat -C -F 16 -s 4 IMG 16384", 4},
    {"Fat32", "mkfs.fat -C -F 32 -s 1 IMG 40000", 11},
    {"Fat16Sectors4096", "mkfs.fat -C -S 4096 -s 1 -F 16 IMG 65536", 4},
};

// Images are built once per kind into a directory that lives for the whole suite, so later tests
// reuse what the first test of a kind built.
class FatImageTest : public ::testing::TestWithParam<ImageKind> {
protected:
    // Created before the first test of the suite and deleted after the last, so an image outlives
    // the test that built it.
    static void SetUpTestSuite() { dir_ = new test::TempDir; }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Builds the image of this kind once, with its source files beside it.
    static std::string Build(const ImageKind& kind) {
        const std::string image = *dir_ / (std::string(kind.name) + ".img");
        // A non-empty image already on disk is reused as it is; only the first test of a kind pays
        // for the mkfs and mtools script.
        if (test::Run("test -s " + Quote(image)).status == 0) return image;
        const std::string src = *dir_ / (std::string(kind.name) + "-src");
        std::string mkfs = kind.mkfs;
        // Only the first IMG is replaced, and each mkfs template holds one.
        mkfs.replace(mkfs.find("IMG"), 3, Quote(image));
        test::MustRun(mkfs + " >/dev/null");
        test::MustRun("mkdir -p " + Quote(src + "/DOCS/SUB/DEEP") + " " + Quote(src + "/TRASH/INNER") + " " +
                      Quote(src + "/FRAG"));
        uint32_t seed = 1;
        // Seeds run 1, 2, 3 in kFiles order, so the contents are the same on every build. The
        // tests compare against these host files, not against regenerated bytes.
        for (const SourceFile& f : kFiles) test::WriteFile(src + f.path, test::RandomBytes(f.size, seed++));
        // Overwrites the random bytes given to readme.txt with six known bytes, the same size
        // kFiles states.
        test::WriteFile(src + "/readme.txt", "hello\n");
        // A 512-byte filler copied into /FRAG several times to leave holes for the fragmented
        // files.
        test::WriteFile(src + "/chunk", test::RandomBytes(512, 99));
        // Gives every source file one modification time. mcopy -m keeps it, and the test checks it
        // through `stamp`.
        test::MustRun("find " + Quote(src) + " -type f -exec touch -d '2021-06-15 10:20:30 UTC' {} +");
        const std::string i = "-i " + Quote(image) + " ";
        // FAT32's free-cluster hint sends mtools past every hole; clearing it
        // makes it fill holes from the start, as the fragmenting needs.
        const std::string clearHint =
            kind.typeCode == 11 ? "printf '\\377\\377\\377\\377' | dd of=" + Quote(image) +
                                      " bs=1 seek=1004 conv=notrunc status=none; "
                                : "";
        // Builds one mcopy step, from the source tree to the same path in the image, ending in ";
        // " so the steps can be chained into one shell script.
        auto put = [&](const std::string& from, const std::string& to) {
            return Mtools("mcopy -m " + i + Quote(src + from) + " " + Quote("::" + to)) + "; ";
        };
        // Every folder is made before any file is copied, because mcopy puts files into folders
        // that must already exist.
        std::string script = Mtools("mmd " + i + "::/DOCS ::/DOCS/SUB ::/DOCS/SUB/DEEP ::/TRASH ::/TRASH/INNER ::/FRAG") + "; ";
        for (const SourceFile& f : kFiles)
            if (f.path.rfind("/FRAG/", 0) != 0) script += put(f.path, f.path);
        for (int n = 1; n <= 6; ++n) script += put("/chunk", "/FRAG/h" + std::to_string(n));
        // Deleting h1, h3 and h5 leaves free gaps between h2, h4 and h6. Clearing the hint makes
        // the next copy start at the first gap, so "big fragment.bin" is split across the gaps and
        // the space after them.
        script += Mtools("mdel " + i + "::/FRAG/h1 ::/FRAG/h3 ::/FRAG/h5") + "; " + clearHint;
        script += put("/FRAG/big fragment.bin", "/FRAG/big fragment.bin");
        for (int n = 1; n <= 4; ++n) script += put("/chunk", "/FRAG/g" + std::to_string(n));
        // The same again with g1 and g3, so the file copied next is split too and is then deleted
        // with its chain freed.
        script += Mtools("mdel " + i + "::/FRAG/g1 ::/FRAG/g3") + "; " + clearHint;
        script += put("/FRAG/deleted fragment.bin", "/FRAG/deleted fragment.bin");
        script += Mtools("mdel " + i + Quote("::/FRAG/deleted fragment.bin") + " " + Quote("::/DOCS/old report.txt")) + "; ";
        // Removing TRASH deletes a folder tree, whose entries come back under the names with a
        // lost first character listed in kFiles.
        script += Mtools("mdeltree " + i + "::/TRASH");
        // With set -e, the first failing command stops the script, and MustRun fails the build
        // instead of leaving a half-made image.
        test::MustRun("set -e; " + script);
        return image;
    }

    static test::TempDir* dir_;
    // Per test, unlike dir_, which is shared by every test of the suite.
    test::ScopedConfig config_;
};

test::TempDir* FatImageTest::dir_ = nullptr;

TEST_P(FatImageTest, ListsLiveAndDeletedObjectsWithTheirData) {
    const ImageKind& kind = GetParam();
    const std::string image = Build(kind);
    const std::string src = *dir_ / (std::string(kind.name) + "-src");
    std::unique_ptr<CVolume> volume = test::OpenImage(image);
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->typeCode, kind.typeCode);
    test::AnalyseFat(*volume);
    auto listing = test::Listing(*volume);

    // The whole listing, with deleted entries marked, goes into every failure message below to
    // show what the analysis found.
    std::string all;
    for (const auto& [path, r] : listing) all += path + (r.IsDeleted() ? " (deleted)\n" : "\n");
    SCOPED_TRACE(all);

    for (const char* folder : {"/DOCS", "/DOCS/SUB", "/DOCS/SUB/DEEP", "/FRAG"}) {
        ASSERT_TRUE(listing.count(folder)) << folder;
        EXPECT_TRUE(listing[folder].IsFolder());
        EXPECT_FALSE(listing[folder].IsDeleted());
    }
    // The removed TRASH tree must come back as deleted folders under its listed names.
    for (const char* folder : {"/_RASH", "/_RASH/_NNER"}) {
        ASSERT_TRUE(listing.count(folder)) << folder;
        EXPECT_TRUE(listing[folder].IsFolder() && listing[folder].IsDeleted()) << folder;
    }
    // Packs the time the touch in Build sets, in the DOS date and time layout. The time field
    // stores seconds halved, so 15 stands for 30 seconds.
    const uint64_t stamp = DosDateTimeToFileTime((41 << 9) | (6 << 5) | 15, (10 << 11) | (20 << 5) | 15);
    for (const SourceFile& f : kFiles) {
        const std::string listed = f.listed.empty() ? f.path : f.listed;
        ASSERT_TRUE(listing.count(listed)) << listed;
        const FoundObject& r = listing[listed];
        EXPECT_EQ(r.IsDeleted(), f.deleted) << f.path;
        EXPECT_FALSE(r.IsFolder()) << f.path;
        EXPECT_EQ(r.size, std::string(f.path) == "/readme.txt" ? 6u : f.size) << f.path;
        EXPECT_EQ(r.modified, stamp) << f.path;
        // Only nonzero is checked, since the creation time is set by mtools when it copies, not by
        // touch.
        EXPECT_NE(r.created, 0u) << f.path;
        // Reads through the recovery path, so the deleted files' data must come back from their
        // freed clusters as well.
        EXPECT_EQ(test::Sha256Bytes(test::ReadObject(*volume, r)), test::Sha256File(src + f.path)) << f.path;
    }
    // Every listed record is counted once, as either a file or a folder.
    EXPECT_EQ(volume->fsFilesFound.load() + volume->fsFoldersFound.load(), listing.size());
    // No record ended up in a lost folder: each one reached its real parent, including the deleted
    // TRASH tree.
    EXPECT_TRUE(volume->collection.CopyChildren(object_id::LostFolders).empty());
}

TEST_P(FatImageTest, SectorRunsListTheFragmentsInFileOrder) {
    const std::string src = *dir_ / (std::string(GetParam().name) + "-src");
    std::unique_ptr<CVolume> volume = test::OpenImage(Build(GetParam()));
    test::AnalyseFat(*volume);
    auto listing = test::Listing(*volume);
    // readme.txt is a small file that is not fragmented, checked alongside the two fragmented
    // ones.
    for (const char* path : {"/FRAG/big fragment.bin", "/FRAG/deleted fragment.bin", "/readme.txt"}) {
        SCOPED_TRACE(path);
        const FoundObject& object = listing[path];
        const std::vector<SectorRun> runs = ObjectSectorRuns(*volume, object);
        ASSERT_FALSE(runs.empty());
        if (std::string(path).find("fragment") != std::string::npos) {
            // Only the fragmented files must have at least two runs; readme.txt may have one.
            EXPECT_GE(runs.size(), 2u);
        }
        std::string data;
        uint64_t sectors = 0;
        for (const SectorRun& run : runs) {
            // Each run is read whole, so the joined bytes cover the object rounded up to whole
            // sectors.
            std::string bytes(run.count * kSectorSize, '\0');
            ASSERT_EQ(volume->ReadSectors(bytes.data(), run.start, run.count), bytes.size());
            data += bytes;
            sectors += run.count;
        }
        // The runs cover the size rounded up. With 512-byte sectors, 9000 bytes need (9000 + 511)
        // / 512 = 18 sectors.
        EXPECT_EQ(sectors, (object.size + kSectorSize - 1) / kSectorSize);
        // Drops the slack after the file's end in its last sector before hashing.
        data.resize(object.size);
        EXPECT_EQ(test::Sha256Bytes(data), test::Sha256File(src + path));
    }
}

TEST_P(FatImageTest, FragmentedFilesReallyAreFragmented) {
    std::unique_ptr<CVolume> volume = test::OpenImage(Build(GetParam()));
    test::AnalyseFat(*volume);
    auto listing = test::Listing(*volume);
    auto* fat = dynamic_cast<CFileSystem_FAT*>(volume->analyser.get());
    ASSERT_TRUE(fat);
    const FoundObject& big = listing["/FRAG/big fragment.bin"];
    std::vector<uint32_t> chain;
    fat->ClusterChain(uint32_t(big.cluster), chain, 1000, false);
    ASSERT_GE(chain.size(), 2u);
    bool gap = false;
    // A gap is any pair of neighbouring clusters in the chain that are not consecutive.
    for (size_t k = 1; k < chain.size(); ++k) gap |= chain[k] != chain[k - 1] + 1;
    EXPECT_TRUE(gap) << "the live file's chain has holes";
    // The clusters right after the deleted file's first cluster are in use.
    const FoundObject& gone = listing["/FRAG/deleted fragment.bin"];
    // The deleted file's first cluster has been freed in the FAT.
    EXPECT_EQ(fat->FatEntry(uint32_t(gone.cluster)), 0u);
    // Its next cluster holds a filler file, so its data cannot be read as one contiguous run; test
    // one still expects its hash to match.
    EXPECT_NE(fat->FatEntry(uint32_t(gone.cluster) + 1), 0u);
}

// An unreadable sector inside the FAT costs only the entries it holds.
TEST_P(FatImageTest, AnUnreadableFatSectorCostsOnlyItsEntries) {
    const ImageKind& kind = GetParam();
    const std::string image = Build(kind);
    const std::string src = *dir_ / (std::string(kind.name) + "-src");
    const std::string boot = test::ReadFile(image).substr(0, 512);
    // The bytes-per-sector and reserved-sector fields of the boot sector, read little-endian.
    const uint32_t bytesPerSector = uint8_t(boot[11]) | (uint8_t(boot[12]) << 8);
    const uint32_t reserved = uint8_t(boot[14]) | (uint8_t(boot[15]) << 8);
    // The FAT's second sector: entries of clusters far above the files here.
    const uint64_t bad = (uint64_t(reserved) * bytesPerSector + bytesPerSector) / 512;
    test::ScopedFaultySectors faulty(image, {bad});
    test::LogMark mark;
    std::unique_ptr<CVolume> volume = test::OpenImage(image);
    test::AnalyseFat(*volume);
    // Confirms the analysis really tried to read the faulty sector, so the checks below are not
    // passing for the wrong reason.
    EXPECT_GT(faulty.failures(), 0u);
    // Matched word for word with the message as the code logs it.
    EXPECT_TRUE(mark.Contains("FAT sector(s) not readed"));
    auto listing = test::Listing(*volume);
    ASSERT_TRUE(listing.count("/FRAG/big fragment.bin"));
    EXPECT_EQ(test::Sha256Bytes(test::ReadObject(*volume, listing["/FRAG/big fragment.bin"])),
              test::Sha256File(src + "/FRAG/big fragment.bin"));
}

// The first FAT's unreadable sectors are read from the second copy: the
// chains they hold are not taken as free.
TEST_P(FatImageTest, UnreadableFirstFatIsTakenFromTheSecondCopy) {
    const ImageKind& kind = GetParam();
    const std::string image = Build(kind);
    const std::string src = *dir_ / (std::string(kind.name) + "-src");
    const std::string boot = test::ReadFile(image).substr(0, 512);
    const uint32_t bytesPerSector = uint8_t(boot[11]) | (uint8_t(boot[12]) << 8);
    const uint32_t reserved = uint8_t(boot[14]) | (uint8_t(boot[15]) << 8);
    // The first FAT's first sector: the entries of every file here.
    const uint64_t first = uint64_t(reserved) * bytesPerSector / 512;
    std::set<uint64_t> bad;
    for (uint64_t s = first; s < first + bytesPerSector / 512; ++s) bad.insert(s);
    test::ScopedFaultySectors faulty(image, bad);
    test::LogMark mark;
    std::unique_ptr<CVolume> volume = test::OpenImage(image);
    test::AnalyseFat(*volume);
    EXPECT_GT(faulty.failures(), 0u);
    // The log must say the entries were taken from the second FAT and must not say their clusters
    // were treated as free.
    EXPECT_TRUE(mark.Contains("taken from the second FAT"));
    EXPECT_FALSE(mark.Contains("their clusters are taken as free"));
    auto listing = test::Listing(*volume);
    for (const char* path : {"/FRAG/big fragment.bin", "/DOCS/SUB/DEEP/deep file.bin"}) {
        ASSERT_TRUE(listing.count(path)) << path;
        EXPECT_EQ(test::Sha256Bytes(test::ReadObject(*volume, listing[path])), test::Sha256File(src + path)) << path;
    }
}

// Names each instance after its kind, such as Kinds/FatImageTest.Fat16/0 becoming one with Fat16
// in its name.
INSTANTIATE_TEST_SUITE_P(Kinds, FatImageTest, ::testing::ValuesIn(kKinds),
                         [](const auto& p) { return std::string(p.param.name); });

// A walk says what it came to: whole, or failed with why, once in the log.
TEST(FatWalk, ARootClusterOutsideTheVolumeFailsTheWalk) {
    test::TempDir dir;
    const std::string image = dir / "root.img";
    // A FAT32 image with no files, so a whole walk reports nothing.
    test::MakeFatImage(image, "-F 32 -s 1", 40960, {});
    struct Case {
        const char* rootCluster;  // little-endian, at the boot sector's root-cluster field
        WalkOutcome outcome;
        size_t reported;
        const char* logged;
    };
    // The first case points the root at cluster 2 and walks with no records reported. The second
    // points far past the data area and must fail with the log line shown, exactly once.
    const Case cases[] = {
        {"\x02\x00\x00\x00", WalkOutcome::Walked, 0, nullptr},
        {"\xF0\xFF\xFF\x0F", WalkOutcome::Failed, 0,
         "ERR: FAT Root directory not readed! Root cluster 268435440 is outside the volume"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the four bytes before opening, so a case does not depend on what the
        // one before left there.
        test::WriteAt(image, 0x2C, std::string(c.rootCluster, 4));
        std::unique_ptr<CVolume> volume = test::OpenImage(image);
        ASSERT_TRUE(volume);
        // The file system is built directly rather than through AnalyseFat, to get the WalkResult
        // and to send records to a counting sink.
        CFileSystem_FAT fs(volume.get(), EventLog());
        size_t reported = 0;
        test::FunctionSink sink([&](const FoundObject&) { ++reported; });
        JobState job;
        job.running = 1;
        test::LogMark mark;
        const WalkResult walked = fs.ParseVolume(sink, job);
        EXPECT_EQ(walked.outcome, c.outcome);
        EXPECT_EQ(reported, c.reported);
        if (c.logged) {
            // Count rather than Contains, so a message logged twice fails.
            EXPECT_EQ(mark.Count(c.logged), 1u);
        }
    }
}

}  // namespace
}  // namespace vx
