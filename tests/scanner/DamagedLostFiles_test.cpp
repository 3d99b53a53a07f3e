// Files on a FAT32 volume formatted again, some of them with their later
// clusters holding other data: the whole ones come back as lost files sized
// by their structure, the broken ones are not listed (written out they would
// hold another file's bytes).
#include <gtest/gtest.h>

#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "fs/Analysis.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(DamagedLostFiles, OnlyFilesWhoseStructureHoldsAreListed) {
    test::ScopedConfig config;
    test::TempDir dir;
    FileTypes().LoadDatabase();
    const std::string files = dir / "files";
    MustRun("mkdir " + Quote(files) + " && cd " + Quote(files) +
            " && convert -size 160x120 plasma:fractal -seed 1 whole.jpg"
            " && convert -size 200x150 plasma:fractal -seed 2 other.jpg"
            " && seq 1 20000 | gzip -c > whole.gz && seq 5 30000 | gzip -c > other.gz");
    // The broken copies: the first half of a file, then bytes of no file.
    const std::string noise = test::RandomBytes(40000, 9);
    for (const char* name : {"other.jpg", "other.gz"}) {
        const std::string bytes = test::ReadFile(files + "/" + name);
        test::WriteFile(files + "/broken-" + name, bytes.substr(0, bytes.size() / 2) + noise);
    }
    const std::string image = dir / "fat32.img";
    MustRun("mkfs.fat -C -F 32 -s 1 " + Quote(image) + " 40960 >/dev/null");
    for (const char* name : {"whole.jpg", "broken-other.jpg", "whole.gz", "broken-other.gz"})
        MustRun("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(files + "/" + name) + " ::");
    MustRun("mkfs.fat -F 32 -s 1 " + Quote(image) + " >/dev/null");

    CVolume* volume = Computer().LoadImage(image);
    ASSERT_TRUE(volume);
    AnalyseSectors(*volume);
    const std::string bytes = test::ReadFile(image);
    for (const char* name : {"whole.jpg", "broken-other.jpg", "whole.gz", "broken-other.gz"}) {
        SCOPED_TRACE(name);
        const std::string file = test::ReadFile(files + "/" + name);
        const size_t at = bytes.find(file.substr(0, 1024));
        ASSERT_NE(at, std::string::npos);
        const FoundObject* lost = volume->collection.FindByPosition(at);
        if (std::string(name).starts_with("whole")) {
            ASSERT_TRUE(lost);
            EXPECT_TRUE(lost->Is(object_flag::SizeFromStructure));
            EXPECT_EQ(lost->size, file.size());
        } else {
            EXPECT_FALSE(lost);
        }
    }
}

}  // namespace
}  // namespace vx
