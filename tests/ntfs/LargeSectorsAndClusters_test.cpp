// NTFS with clusters above 64 KiB (stated as a negative power of two) or
// with 4096-byte sectors: the volume's cluster counts 512-byte sectors, so
// info tells the real cluster, and a scan of free space reads the free
// clusters and finds what lies there.
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(LargeSectorsAndClusters, ClusterSizeAndFreeSpaceScan) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string jpeg = dir / "photo.jpg";
    MustRun("/usr/bin/convert -size 64x48 gradient:red-blue " + Quote(jpeg));
    struct Case {
        const char* options;
        const char* size;
        uint64_t freeCluster;  // no file holds it
        uint32_t clusterBytes;
        const char* cluster;   // as info says it
    } cases[] = {
        {"-c 131072", "64M", 400, 131072, "Cluster:        256 sector(s), 131072 bytes"},
        {"-s 4096 -c 4096", "32M", 6000, 4096, "Cluster:        8 sector(s), 4096 bytes"},
    };
    const std::string cli = "XDG_CONFIG_HOME=" + Quote(config.folder()) + " " + Quote(test::CliPath());
    for (const Case& c : cases) {
        const std::string image = dir / "ntfs.img";
        MustRun("rm -f " + Quote(image) + " && truncate -s " + c.size + " " + Quote(image) + " && mkntfs -F -Q -q " +
                c.options + " " + Quote(image) + " >/dev/null 2>&1");
        MustRun("dd if=" + Quote(jpeg) + " of=" + Quote(image) + " bs=512 seek=" +
                std::to_string(c.freeCluster * c.clusterBytes / 512) + " conv=notrunc status=none");
        EXPECT_NE(MustRun(cli + " info " + Quote(image)).find(c.cluster), std::string::npos) << c.options;
        test::CommandResult r = test::Run(cli + " analyze --free-space-only --json " + Quote(image));
        EXPECT_EQ(r.status, 0) << c.options << "\n" << r.err;
        EXPECT_NE(r.out.find("\"start\": " + std::to_string(c.freeCluster * c.clusterBytes) + ", \"size\": " +
                             std::to_string(test::ReadFile(jpeg).size()) + ", \"type\": 83"),
                  std::string::npos)
            << c.options << "\n" << r.out;
    }
}

}  // namespace
}  // namespace vx
