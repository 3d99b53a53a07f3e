// A volume whose boot sector tells nothing is still scanned from its first
// sector to its last: its size comes from its partition entry, or from its
// source. A scan that covers no sector is never reported as a success, and
// a scan of a whole disk reads the whole disk.
#include <vector>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

class WholeVolumeScan : public ::testing::Test {
protected:
    std::string Cli(const std::string& args) { return test::CliCommand(dir_.path(), config_, args); }
    // A 64x48 JPEG made by ImageMagick, written at byte `offset` of `image`.
    void PutJpeg(const std::string& image, uint64_t offset) {
        const std::string jpeg = dir_ / "photo.jpg";
        MustRun("/usr/bin/convert -size 64x48 gradient:red-blue " + Quote(jpeg));
        MustRun("dd if=" + Quote(jpeg) + " of=" + Quote(image) + " bs=512 seek=" + std::to_string(offset / 512) +
                " conv=notrunc status=none");
    }
    static size_t Jpegs(const std::string& json) {
        size_t count = 0;
        for (size_t at = json.find("\"type_name\": \"JPEG"); at != std::string::npos;
             at = json.find("\"type_name\": \"JPEG", at + 1))
            ++count;
        return count;
    }
    test::TempDir dir_;
    test::ScopedConfig config_;
};

// Each disk holds one JPEG that only a scan of the whole volume (or disk) reaches.
TEST_F(WholeVolumeScan, EveryVolumeIsScannedToItsEnd) {
    struct Case {
        const char* what;
        const char* size;
        std::vector<std::string> table;
        std::string format;               // mkfs.fat options and size, at the first partition
        std::vector<uint64_t> zeroed;     // sectors wiped after
        uint64_t jpeg;                    // byte where the JPEG lies
        const char* target;               // what analyze is given besides the disk
    } cases[] = {
        {"a partition of a foreign type", "16M", {"start=2048, size=16384, type=83"}, "", {}, 2048 * 512 + (1u << 20),
         "--partition 1"},
        // Both the boot sector and its backup: nothing states the volume's size.
        {"FAT32 without boot sectors", "48M", {"start=2048, size=86016, type=c"}, "-F 32 --offset=2048 DISK 43008",
         {2048, 2048 + 6}, 2048 * 512 + (40u << 20), "--partition 1"},
        {"a whole disk", "24M", {"start=2048, size=16384, type=6", "start=18432, size=28672, type=83"},
         "-F 16 -s 1 --offset=2048 DISK 8192", {}, 18432 * 512 + (2u << 20), ""},
    };
    for (const Case& c : cases) {
        const std::string disk = dir_ / "disk.img";
        MustRun("rm -f " + Quote(disk));
        test::MakeDosDisk(disk, c.size, c.table);
        if (!c.format.empty()) {
            std::string format = c.format;
            format.replace(format.find("DISK"), 4, Quote(disk));
            MustRun("mkfs.fat " + format + " >/dev/null");
        }
        for (uint64_t sector : c.zeroed)
            MustRun("dd if=/dev/zero of=" + Quote(disk) + " bs=512 seek=" + std::to_string(sector) +
                    " count=1 conv=notrunc status=none");
        PutJpeg(disk, c.jpeg);
        test::CommandResult r = test::Run(Cli("analyze --scan-only --json " + std::string(c.target) + " " + Quote(disk)));
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(Jpegs(r.out), 1u) << c.what << "\n" << r.out;
    }
}

TEST_F(WholeVolumeScan, ScanOfNothingIsNoSuccess) {
    const std::string empty = dir_ / "empty.img";
    MustRun(": > " + Quote(empty));
    test::CommandResult r = test::Run(Cli("analyze --scan-only " + Quote(empty)));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("the sector scan covered no sector"), std::string::npos) << r.err;
}

// A whole disk analysed again counts what its scan finds again.
TEST_F(WholeVolumeScan, SecondScanOfAWholeDiskCountsItsFiles) {
    const std::string disk = dir_ / "disk.img";
    test::MakeDosDisk(disk, "16M", {"start=2048, size=16384, type=83"});
    PutJpeg(disk, 2048 * 512 + (1u << 20));
    FileTypes().EnsureLoaded();
    std::unique_ptr<CVolume> owned = Computer().OpenSource(disk);
    ASSERT_TRUE(owned);
    CVolume* volume = Computer().Volumes().Append(std::move(owned));
    for (int run = 1; run <= 2; ++run) {
        AnalysisController().StartAnalysis(volume);
        ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 60000));
        EXPECT_EQ(volume->sectorFilesFound.load(), 1u) << "analysis " << run;
    }
}

}  // namespace
}  // namespace vx
