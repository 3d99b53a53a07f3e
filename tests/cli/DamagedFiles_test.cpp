// A file kept with only its valid part says so: "damaged" in the listing,
// a name that marks it partial when recovered, and --skip-damaged leaves it
// out.
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(DamagedFiles, AreListedRecoveredUnderAPartialNameOrSkipped) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string cli = "cd " + Quote(dir.path()) + " && XDG_CONFIG_HOME=" + Quote(config.folder()) + " " +
                            Quote(test::CliPath()) + " ";
    const std::string raw = dir / "raw.img", big = dir / "big.jpg", small = dir / "small.jpg";
    MustRun("/usr/bin/convert -size 400x300 plasma:fractal -seed 2 " + Quote(big) +
            " && /usr/bin/convert -size 100x80 plasma:fractal -seed 3 " + Quote(small) + " && truncate -s 4M " +
            Quote(raw));
    // The head of a JPEG whose later clusters were given to another JPEG.
    test::WriteAt(raw, 65536, test::ReadFile(big).substr(0, 32768) + test::ReadFile(small));

    const std::string json = MustRun(cli + "analyze --scan-only --json " + Quote(raw));
    EXPECT_NE(json.find("\"start\": 65536, \"size\": 32768, \"type\": 83,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"width\": 400, \"height\": 300, \"damaged\": true}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"start\": 98304, \"size\": " + std::to_string(test::ReadFile(small).size())),
              std::string::npos)
        << json;

    MustRun(cli + "recover --scan-only " + Quote(raw) + " --to all");
    const std::string all = MustRun("cd " + Quote(dir / "all") + " && find . -type f | sort");
    EXPECT_NE(all.find("_65536.damaged."), std::string::npos) << all;
    EXPECT_NE(all.find("_98304."), std::string::npos) << all;
    EXPECT_EQ(all.find("_98304.damaged"), std::string::npos) << all;

    MustRun(cli + "recover --scan-only --skip-damaged " + Quote(raw) + " --to whole");
    const std::string whole = MustRun("cd " + Quote(dir / "whole") + " && find . -type f | sort");
    EXPECT_EQ(whole.find("_65536"), std::string::npos) << whole;
    EXPECT_NE(whole.find("_98304."), std::string::npos) << whole;
}

}  // namespace
}  // namespace vx
