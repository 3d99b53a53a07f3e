// search-lost lists what it found and, apart from it, the partitions of the
// table whose boot sectors it met: "found nothing" and "confirmed the
// table" read differently.
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(SearchLostReport, ConfirmedTablePartitionsAreListedApart) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string disk = dir / "disk.img", empty = dir / "empty.img";
    test::MakeDosDisk(disk, "24M", {"start=2048, size=16384, type=6"});
    MustRun("mkfs.fat -F 16 -s 1 --offset=2048 -n TABLED " + Quote(disk) + " 8192 >/dev/null && truncate -s 4M " +
            Quote(empty));
    const std::string cli = "XDG_CONFIG_HOME=" + Quote(config.folder()) + " " + Quote(test::CliPath());
    test::CommandResult json = test::Run(cli + " search-lost --json " + Quote(disk));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"start\": 1048576, \"type_code\": 4, \"fs_name\": \"FAT16\", \"label\": \"TABLED\", "
                        "\"total_bytes\": 8388608, \"in_partition_table\": true}\n");
    EXPECT_NE(json.err.find("the search found no volume beyond the partition table's"), std::string::npos) << json.err;
    test::CommandResult text = test::Run(cli + " search-lost " + Quote(disk));
    EXPECT_NE(text.out.find("(in the partition table, confirmed)"), std::string::npos) << text.out;
    test::CommandResult none = test::Run(cli + " search-lost " + Quote(empty));
    EXPECT_NE(none.err.find("the search found no volume\n"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace vx
