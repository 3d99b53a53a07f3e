// A deleted folder whose MFT record ntfs-3g hands to a new folder: the old
// folder's files still name that record as their parent, with the sequence
// number it had then. They are listed and recovered under a lost folder, not
// inside the new folder, which lists only its own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::Quote;

TEST(NtfsReusedFolderRecord, FilesOfTheDeletedFolderGoToALostFolder) {
    test::TempDir dir;
    const std::string image = dir / "ntfs.img", mnt = dir / "mnt", config = dir / "config";
    test::NtfsMount mount(image, mnt);
    if (!mount.SkipReason().empty()) GTEST_SKIP() << mount.SkipReason();
    std::filesystem::create_directories(mnt + "/Old");
    std::map<std::string, std::string> old;
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "old" + std::to_string(n) + ".bin";
        old[name] = test::RandomBytes(1500 * n, uint32_t(n));
        test::WriteFile(mnt + "/Old/" + name, old[name]);
    }
    test::WriteFile(mnt + "/new.txt", "new\n");
    // Remounted, ntfs-3g gives the lowest free record, the old folder's, to
    // the next file made: here a folder. A file moved into it keeps its own
    // record, so no record of the old files is taken.
    test::MustRun("sync && rm -r " + Quote(mnt + "/Old") + " && umount " + Quote(mnt) + " && ntfs-3g " +
                  Quote(image) + " " + Quote(mnt));
    std::filesystem::create_directories(mnt + "/New");
    std::filesystem::rename(mnt + "/new.txt", mnt + "/New/new.txt");
    test::MustRun("umount " + Quote(mnt));
    const std::string before = test::Sha256File(image);

    const std::string cli = "XDG_CONFIG_HOME=" + Quote(config) + " " + Quote(test::CliPath());
    const std::string json = test::MustRun(cli + " analyze --fs-only --json " + Quote(image));
    EXPECT_NE(json.find("\"path\": \"/New/new.txt\", \"folder\": false, \"deleted\": false"), std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"path\": \"/New/old"), std::string::npos) << "the old folder's files inside the new one";
    static const std::regex kLost("\"path\": \"(/Lost folders/lost_folder_\\d+)/(old\\d\\.bin)\", \"folder\": false, "
                                  "\"deleted\": true");
    std::set<std::string> lostFolders, lostFiles;
    for (std::sregex_iterator m(json.begin(), json.end(), kLost), end; m != end; ++m) {
        lostFolders.insert((*m)[1]);
        lostFiles.insert((*m)[2]);
    }
    EXPECT_EQ(lostFolders.size(), 1u) << json;
    EXPECT_EQ(lostFiles.size(), old.size()) << json;

    const std::string out = dir / "out";
    test::CommandResult r = test::Run(cli + " recover " + Quote(image) + " --fs-only --to " + Quote(out));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(out + "/New/new.txt"), "new\n");
    ASSERT_EQ(lostFolders.size(), 1u);
    for (const auto& [name, bytes] : old)
        EXPECT_EQ(test::Sha256File(out + *lostFolders.begin() + "/" + name), test::Sha256Bytes(bytes)) << name;
    EXPECT_FALSE(std::filesystem::exists(out + "/New/old1.bin"));
    EXPECT_EQ(test::Sha256File(image), before);
}

}  // namespace
}  // namespace vx
