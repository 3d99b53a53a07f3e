// A listed volume whose boot sector is damaged is read through its backup:
// FAT32's in its reserved area, NTFS's in the volume's last sector. The log
// says which copy was used.
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

// Gives each test its own temporary folder and config. `Cli` builds a CLI command line that uses
// both.
class BackupBootSector : public ::testing::Test {
protected:
    std::string Cli(const std::string& args) { return test::CliCommand(dir_.path(), config_, args); }
    // Zeroes one 512-byte sector in place. `conv=notrunc` keeps the image's length, so only that
    // sector changes, e.g. Zero(disk, 2048) clears bytes 1048576 to 1049087.
    void Zero(const std::string& image, uint64_t sector) {
        MustRun("dd if=/dev/zero of=" + Quote(image) + " bs=512 seek=" + std::to_string(sector) +
                " count=1 conv=notrunc status=none");
    }
    test::TempDir dir_;
    test::ScopedConfig config_;
};

TEST_F(BackupBootSector, NtfsWithSectorZeroWipedListsItsNames) {
    const std::string file = dir_ / "notes.bin", bare = dir_ / "bare.img", disk = dir_ / "disk.img";
    test::WriteFile(file, test::RandomBytes(5000, 7));
    // Builds a 16 MiB NTFS volume with no partition table and copies the 5000-byte file into it.
    MustRun("truncate -s 16M " + Quote(bare) + " && mkntfs -F -Q -q " + Quote(bare) + " >/dev/null 2>&1 && ntfscp " +
            Quote(bare) + " " + Quote(file) + " notes.bin");
    test::MakeDosDisk(disk, "20M", {"start=2048, size=32768, type=7"});
    // Puts a copy of the same volume into partition 1 at sector 2048, so the backup is exercised
    // both on a bare volume and inside a partition.
    MustRun("dd if=" + Quote(bare) + " of=" + Quote(disk) + " bs=512 seek=2048 conv=notrunc status=none");
    // Both copies lose their first boot sector. Only the NTFS backup in the volume's last sector
    // remains.
    Zero(bare, 0);
    Zero(disk, 2048);
    const std::string out = dir_ / "out";
    for (const std::string& args : {Quote(bare), "--partition 1 " + Quote(disk)}) {
        test::CommandResult r = test::Run(Cli("analyze --fs-only --json " + args));
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        EXPECT_NE(r.out.find("\"name\": \"notes.bin\""), std::string::npos) << args << "\n" << r.out;
    }
    // The recovered bytes must match the source, which shows file data is read through the
    // backup-derived geometry too.
    MustRun(Cli("recover --fs-only " + Quote(bare) + " --to " + Quote(out)));
    EXPECT_EQ(test::Sha256File(out + "/notes.bin"), test::Sha256File(file));
}

TEST_F(BackupBootSector, Fat32WithZeroedBootSectorListsItsNames) {
    const std::string file = dir_ / "report.bin", disk = dir_ / "disk.img";
    test::WriteFile(file, test::RandomBytes(70000, 3));
    test::MakeDosDisk(disk, "48M", {"start=2048, size=86016, type=c"});
    // 43008 KiB = 86016 sectors, the whole partition. mkfs.fat counts 1 KiB blocks.
    MustRun("mkfs.fat -F 32 --offset=2048 " + Quote(disk) + " 43008 >/dev/null");
    // `@@1M` is the partition's byte offset, 2048 × 512.
    MustRun(test::Mtools("mcopy -i " + Quote(disk) + "@@1M " + Quote(file) + " ::/REPORT.BIN"));
    // Only the primary FAT32 boot sector is wiped. The copy in the reserved area stays intact.
    Zero(disk, 2048);
    test::CommandResult r = test::Run(Cli("analyze --fs-only --json --partition 1 " + Quote(disk)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"REPORT.BIN\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vx
