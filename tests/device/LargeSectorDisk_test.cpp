// A disk image of 4096-byte logical sectors: its MBR entries count those
// sectors. info tells the sector size and lists the partition at its real
// byte offset, and the partition's files are read.
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(LargeSectorDisk, MbrEntriesCountLogicalSectorsOf4096Bytes) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string disk = dir / "disk.img", file = dir / "hi.txt";
    test::WriteFile(file, "hello from a 4Kn disk\n");
    // fdisk writes the table in 4096-byte sectors: the partition at sector 256 is 1 MiB in.
    MustRun("truncate -s 40M " + Quote(disk) + " && printf 'o\\nn\\np\\n1\\n256\\n8447\\nt\\n6\\nw\\n' | fdisk -b 4096 " +
            Quote(disk) + " >/dev/null 2>&1");
    MustRun("mkfs.fat -F 16 -S 4096 -s 1 --offset=256 " + Quote(disk) + " 32768 >/dev/null 2>&1");
    MustRun(test::Mtools("mcopy -i " + Quote(disk) + "@@1M " + Quote(file) + " ::/HI.TXT"));
    const std::string cli = "XDG_CONFIG_HOME=" + Quote(config.folder()) + " " + Quote(test::CliPath());
    const std::string info = MustRun(cli + " info " + Quote(disk));
    EXPECT_NE(info.find("Sector size:    4096 bytes"), std::string::npos) << info;
    EXPECT_NE(info.find("at byte 1048576        type 0x06  type code 4   FAT16"), std::string::npos) << info;
    EXPECT_NE(MustRun(cli + " info --json " + Quote(disk)).find("\"logical_sector_size\": 4096"), std::string::npos);
    test::CommandResult r = test::Run(cli + " analyze --fs-only --json --partition 1 " + Quote(disk));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"name\": \"HI.TXT\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vx
