// A source with no file system the program reads: analyze and recover name
// what they found, point at --scan-only and end with status 1; type 0x07 is
// told apart by the boot sector (NTFS, exFAT, or neither).
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

// Each test gets a fresh TempDir and ScopedConfig that live as long as the fixture; Cli hands
// both, with the arguments, to test::CliCommand.
class NoFileSystem : public ::testing::Test {
protected:
    std::string Cli(const std::string& args) { return test::CliCommand(dir_.path(), config_, args); }
    test::TempDir dir_;
    test::ScopedConfig config_;
};

TEST_F(NoFileSystem, NamesWhatWasFoundAndExitsOne) {
    const std::string empty = dir_ / "empty.img", ext = dir_ / "ext.img", zeros = dir_ / "zeros.img";
    // Three sources: a zero-length file, a 4 MiB file that truncate fills with zeros, and an 8 MiB
    // ext4 image whose mkfs output is discarded.
    MustRun(": > " + Quote(empty) + " && truncate -s 4M " + Quote(zeros) + " && truncate -s 8M " + Quote(ext) +
            " && mkfs.ext4 -q -F " + Quote(ext) + " >/dev/null 2>&1");
    // Each case pairs a command line with a substring its standard error must contain.
    struct Case {
        std::string args;
        std::string found;
    } cases[] = {
        {"analyze " + Quote(empty), "empty.img: no FAT, exFAT or NTFS file system was found (found: an empty source)"},
        {"analyze --fs-only " + Quote(ext), "ext.img: no FAT, exFAT or NTFS file system was found (found: ext2/ext3/ext4)"},
        {"recover " + Quote(ext) + " --to out", "(found: ext2/ext3/ext4)"},
        {"recover " + Quote(zeros) + " --to out", "(found: zeros only)"},
    };
    // Every case must end with status 1, name what was found, and point at --scan-only.
    for (const Case& c : cases) {
        test::CommandResult r = test::Run(Cli(c.args));
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.found), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("--scan-only looks for lost files by their content"), std::string::npos) << r.err;
    }
    // Looking by content is what the message offers: it says nothing then.
    test::CommandResult scan = test::Run(Cli("analyze --scan-only " + Quote(ext)));
    // The same ext4 image scanned by content ends with status 0 and prints no "no FAT" message.
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.err.find("no FAT"), std::string::npos) << scan.err;
}

TEST_F(NoFileSystem, AFileAtTheFirstByteIsListed) {
    const std::string raw = dir_ / "raw.img", jpeg = dir_ / "a.jpg";
    // One JPEG is written twice into a 4 MiB image of zeros: at byte 0 and at sector 100, i.e. 100
    // × 512 = 51200; conv=notrunc keeps the image at 4 MiB.
    MustRun("/usr/bin/convert -size 100x80 plasma:fractal -seed 2 " + Quote(jpeg) + " && truncate -s 4M " +
            Quote(raw) + " && dd if=" + Quote(jpeg) + " of=" + Quote(raw) + " conv=notrunc status=none && dd if=" +
            Quote(jpeg) + " of=" + Quote(raw) + " bs=512 seek=100 conv=notrunc status=none");
    const std::string size = std::to_string(test::ReadFile(jpeg).size());
    const std::string json = MustRun(Cli("analyze --scan-only --json " + Quote(raw)));
    // Both copies must be listed with the JPEG's exact size and type 83; the copy at byte 0 is the
    // one the test's name is about.
    for (const char* start : {"0", "51200"}) {
        SCOPED_TRACE(start);
        EXPECT_NE(json.find("\"start\": " + std::string(start) + ", \"size\": " + size + ", \"type\": 83,"),
                  std::string::npos)
            << json;
    }
}

TEST_F(NoFileSystem, TypeSevenIsToldApartByItsBootSector) {
    const std::string disk = dir_ / "disk.img", fx = dir_ / "fx.img", nt = dir_ / "nt.img";
    // The MBR has three type-7 partitions starting at sectors 2048, 32768 and 65536, i.e. bytes
    // 1048576, 16777216 and 33554432; 30720 sectors are 15 MiB and 20480 sectors are 10 MiB.
    MustRun("truncate -s 64M " + Quote(disk) + " && printf 'label: dos\\nstart=2048, size=30720, type=7\\n" +
            "start=32768, size=30720, type=7\\nstart=65536, size=20480, type=7\\n' | sfdisk -q " + Quote(disk));
    MustRun("truncate -s 15M " + Quote(fx) + " && mkfs.exfat " + Quote(fx) + " >/dev/null && dd if=" + Quote(fx) +
            " of=" + Quote(disk) + " bs=512 seek=2048 conv=notrunc status=none");
    // NTFS goes into partition 2, with -p 32768 giving the hidden-sector count that matches its
    // start; partition 3 is left as zeros.
    MustRun("truncate -s 15M " + Quote(nt) + " && mkntfs -F -Q -q -p 32768 " + Quote(nt) + " >/dev/null 2>&1 && dd if=" +
            Quote(nt) + " of=" + Quote(disk) + " bs=512 seek=32768 conv=notrunc status=none");
    const std::string json = MustRun(Cli("info --json " + Quote(disk)));
    EXPECT_NE(json.find("{\"start\": 1048576, \"type\": 7, \"type_code\": 7, \"total_bytes\": 15728640, "
                        "\"fs_name\": \"exFAT\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"start\": 16777216, \"type\": 7, \"type_code\": 7, \"total_bytes\": 15728640, "
                        "\"fs_name\": \"NTFS\""),
              std::string::npos)
        << json;
    // The partition with no recognised boot sector keeps type 7 but reports type_code 0 and
    // "Unknown".
    EXPECT_NE(json.find("{\"start\": 33554432, \"type\": 7, \"type_code\": 0, \"total_bytes\": 10485760, "
                        "\"fs_name\": \"Unknown\""),
              std::string::npos)
        << json;
    // Across all partitions, only partition 3 may be reported as lacking a file system, and the
    // run must end with status 1.
    test::CommandResult r = test::Run(Cli("analyze --fs-only --all-partitions " + Quote(disk)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("disk.img partition 3: no FAT, exFAT or NTFS file system was found (found: zeros only)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("partition 1: no FAT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("partition 2: no FAT"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vx
