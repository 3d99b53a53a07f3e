// vornex-cli analyze: the tree, the JSON lines, partitions of a whole disk.
#include <gtest/gtest.h>

#include "tests/fs/FatFixture.h"

namespace vx {
namespace {

using test::Quote;

// The suite builds a FAT16 image with a deleted file and a two-partition disk once, and every test
// runs the CLI against them.
class AnalyzeCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string src = *dir_ / "src";
        test::MustRun("mkdir -p " + Quote(src));
        // 2000 bytes gives the deleted file a known size for the tree and JSON checks.
        test::WriteFile(src + "/old report.txt", std::string(2000, 'o'));
        test::WriteFile(src + "/keep.txt", "keep\n");
        test::WriteFile(src + "/second.txt", "two\n");
        // `mcopy -m` keeps this modification time, and the JSON test expects it back as
        // "2021-06-15T10:20:30".
        test::MustRun("touch -d '2021-06-15 10:20:30 UTC' " + Quote(src + "/old report.txt"));
        image_ = *dir_ / "fat16.img";
        // Holds the shared "-i image " prefix for the mtools calls that follow.
        const std::string i = "-i " + Quote(image_) + " ";
        // The file is copied and then deleted with mdel, so it stays on the volume as a deleted
        // entry beside keep.txt.
        test::MustRun("mkfs.fat -C -F 16 " + Quote(image_) + " 16384 >/dev/null && " +
                      test::Mtools("mmd " + i + "::/DOCS ::/DOCS/SUB") + " && " +
                      test::Mtools("mcopy -m " + i + Quote(src + "/old report.txt") + " " + Quote(src + "/keep.txt") +
                                   " ::/DOCS/SUB/") +
                      " && " + test::Mtools("mdel " + i + Quote("::/DOCS/SUB/old report.txt")));
        // A disk with two FAT partitions.
        disk_ = *dir_ / "disk.img";
        // Partition 1 starts at sector 2048 (byte 1 MiB) and spans 30000 sectors. Partition 2
        // starts at sector 34816, byte 17825792, which is the "@@" offset given to mtools below.
        // Each partition gets a 15000 KiB FAT16.
        test::MustRun("truncate -s 40M " + Quote(disk_) + " && printf 'start=2048, size=30000, type=6\\nstart=34816, type=e\\n' | sfdisk -q " +
                      Quote(disk_) + " && mkfs.fat -F 16 --offset 2048 " + Quote(disk_) + " 15000 >/dev/null && " +
                      "mkfs.fat -F 16 --offset 34816 " + Quote(disk_) + " 15000 >/dev/null && " +
                      test::Mtools("mcopy -i " + Quote(disk_ + "@@1M") + " " + Quote(src + "/keep.txt") + " ::/") + " && " +
                      test::Mtools("mcopy -i " + Quote(disk_ + "@@" + std::to_string(34816 * 512)) + " " +
                                   Quote(src + "/second.txt") + " ::/"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Points XDG_CONFIG_HOME into the suite directory, so the CLI reads and writes its config
    // there and not in the user's home.
    static test::CommandResult Cli(const std::string& args) {
        return test::Run("XDG_CONFIG_HOME=" + Quote(*dir_ / "config") + " " + Quote(test::CliPath()) + " analyze " + args);
    }
    static test::TempDir* dir_;
    static std::string image_, disk_;
};

test::TempDir* AnalyzeCliTest::dir_ = nullptr;
std::string AnalyzeCliTest::image_, AnalyzeCliTest::disk_;

TEST_F(AnalyzeCliTest, PrintsAnIndentedTreeWithDeletedMarks) {
    test::CommandResult r = Cli(Quote(image_));
    ASSERT_EQ(r.status, 0) << r.err;
    // Each level indents two more spaces. The size follows the name after two spaces, and a
    // deleted entry ends with "deleted".
    EXPECT_NE(r.out.find("\n  DOCS/\n    SUB/\n      keep.txt  5\n      old report.txt  2000  deleted\n"),
              std::string::npos)
        << r.out;
    // The output is captured, so stderr is no terminal and must carry no carriage-return progress
    // line.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when stderr is not a terminal";
}

TEST_F(AnalyzeCliTest, PrintsOneJsonObjectPerLine) {
    test::CommandResult r = Cli(Quote(image_) + " --json --fs-only");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string old;
    size_t lines = 0;
    // Splits the output at each '\n'. A last line without a newline would not be counted.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = r.out.substr(at, end - at);
        ++lines;
        for (const char* key : {"\"id\": ", "\"parent\": ", "\"name\": ", "\"path\": ", "\"folder\": ", "\"deleted\": ",
                                "\"lost\": ", "\"found_by_content\": ", "\"start\": ", "\"size\": ", "\"type\": ",
                                "\"type_name\": ", "\"created\": ", "\"modified\": ", "\"accessed\": "})
            EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
        if (line.find("old report") != std::string::npos) old = line;
    }
    // --fs-only skips the sector scan, leaving four objects: DOCS, SUB, keep.txt and the deleted
    // old report.txt.
    EXPECT_EQ(lines, 4u) << r.out;
    EXPECT_NE(old.find("\"path\": \"/DOCS/SUB/old report.txt\""), std::string::npos) << old;
    EXPECT_NE(old.find("\"deleted\": true, \"lost\": false"), std::string::npos) << old;
    EXPECT_NE(old.find("\"size\": 2000"), std::string::npos) << old;
    EXPECT_NE(old.find("\"modified\": \"2021-06-15T10:20:30\""), std::string::npos) << old;
    EXPECT_NE(r.out.find("\"type_name\": \"Folder\""), std::string::npos);
}

TEST_F(AnalyzeCliTest, LostFilesFromTheSectorScanAreListedUnderLostFiles) {
    const std::string image = *dir_ / "lost.img";
    // Writes a PSD header at sector 20000, which is byte 20000 × 512 = 10240000. That offset is
    // both the found file's start and the number in its name.
    test::MustRun("cp " + Quote(image_) + " " + Quote(image) +
                  " && printf '8BPS\\000\\001\\000\\000' | dd of=" + Quote(image) +
                  " bs=512 seek=20000 conv=notrunc status=none");
    test::CommandResult tree = Cli(Quote(image));
    ASSERT_EQ(tree.status, 0) << tree.err;
    // A file found by content has no known size, so the tree prints "?" and the JSON gives "size":
    // null.
    EXPECT_NE(tree.out.find("\n  Lost files/\n    Images/\n      image_10240000.psd  ?  deleted\n"), std::string::npos)
        << tree.out;
    test::CommandResult json = Cli(Quote(image) + " --json");
    EXPECT_NE(json.out.find("\"path\": \"/Lost files/Images/image_10240000.psd\", \"folder\": false, \"deleted\": true, "
                            "\"lost\": true, \"found_by_content\": true, \"start\": 10240000, \"size\": null"),
              std::string::npos)
        << json.out;
    // --fs-only skips the sector scan, so no "Lost files" folder can appear.
    EXPECT_EQ(Cli(Quote(image) + " --fs-only").out.find("Lost files"), std::string::npos);
}

TEST_F(AnalyzeCliTest, AWholeDiskAnalysesItsPartitions) {
    test::CommandResult first = Cli(Quote(disk_));
    ASSERT_EQ(first.status, 0) << first.err;
    // With no partition option the CLI analyses partition 1 alone, so second.txt from partition 2
    // must be absent.
    EXPECT_NE(first.err.find("Analysing partition 1"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("keep.txt"), std::string::npos);
    EXPECT_EQ(first.out.find("second.txt"), std::string::npos);

    test::CommandResult second = Cli(Quote(disk_) + " --partition 2 --json");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("\"path\": \"/second.txt\""), std::string::npos) << second.out;

    test::CommandResult all = Cli(Quote(disk_) + " --all-partitions --json");
    ASSERT_EQ(all.status, 0) << all.err;
    // With --all-partitions each path carries its partition as a "pN:" prefix.
    EXPECT_NE(all.out.find("\"path\": \"p1:/keep.txt\""), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("\"path\": \"p2:/second.txt\""), std::string::npos) << all.out;

    test::CommandResult tree = Cli(Quote(disk_) + " --all-partitions");
    EXPECT_NE(tree.out.find("p1: "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("p2: "), std::string::npos) << tree.out;

    // Status 2 covers each invalid call: a partition that does not exist, two conflicting
    // partition options, and no source at all.
    EXPECT_EQ(Cli(Quote(disk_) + " --partition 3").status, 2);
    EXPECT_EQ(Cli(Quote(disk_) + " --partition 1 --all-partitions").status, 2);
    EXPECT_EQ(Cli("").status, 2);
}

}  // namespace
}  // namespace vx
