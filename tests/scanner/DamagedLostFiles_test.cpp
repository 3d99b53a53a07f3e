// Files on a FAT32 volume formatted again, some of them with their later
// clusters holding other data: the whole ones come back as lost files sized
// by their structure; a broken one is kept with its valid part, marked
// damaged and logged, and a bare header with nothing valid behind it is not
// listed.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/EventLog.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

TEST(DamagedLostFiles, BrokenFilesAreKeptWithTheirValidPartAndMarked) {
    test::ScopedConfig config;
    test::TempDir dir;
    FileTypes().LoadDatabase();
    const std::string files = dir / "files";
    MustRun("mkdir " + Quote(files) + " && cd " + Quote(files) +
            " && /usr/bin/convert -size 160x120 plasma:fractal -seed 1 whole.jpg"
            " && /usr/bin/convert -size 400x300 plasma:fractal -seed 2 other.jpg"
            " && /usr/bin/convert -size 200x150 plasma:fractal -seed 3 other.png"
            " && seq 1 20000 | gzip -c > whole.gz && seq 5 30000 | gzip -c > other.gz"
            " && ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v mpeg4 -q:v 3 other.mp4");
    // The broken copies: the first part of a file, then bytes of no file.
    // The JPEG's head is followed by a whole JPEG (its own file); the MP4
    // loses its movie box.
    const std::string noise = test::RandomBytes(40000, 9);
    const std::string whole = test::ReadFile(files + "/whole.jpg");
    struct Broken {
        const char* name;
        size_t kept;  // bytes of the original before the break
        std::string after;
        size_t slack;  // how far short of them the valid part may end (a PNG's last whole chunk)
    } broken[] = {
        {"other.jpg", 32768, whole, 0},
        {"other.png", 0, noise, 32768 + 12},
        {"other.gz", 0, noise, 0},
        {"other.mp4", 0, noise, 0},
    };
    for (Broken& b : broken) {
        const std::string bytes = test::ReadFile(files + "/" + b.name);
        if (b.kept == 0) b.kept = std::string(b.name) == "other.mp4" ? bytes.rfind("moov") - 4 : bytes.size() / 2;
        test::WriteFile(files + "/broken-" + b.name, bytes.substr(0, b.kept) + b.after);
    }
    // A bare header: a PNG's signature and header chunk, then noise.
    test::WriteFile(files + "/bare.png", test::ReadFile(files + "/other.png").substr(0, 33) + noise);
    const std::string image = dir / "fat32.img";
    MustRun("mkfs.fat -C -F 32 -s 1 " + Quote(image) + " 40960 >/dev/null");
    for (const char* name : {"whole.jpg", "whole.gz", "broken-other.jpg", "broken-other.png", "broken-other.gz",
                             "broken-other.mp4", "bare.png"})
        MustRun("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(files + "/" + name) + " ::");
    MustRun("mkfs.fat -F 32 -s 1 " + Quote(image) + " >/dev/null");

    CVolume* volume = Computer().LoadImage(image);
    ASSERT_TRUE(volume);
    EventLog().ClearLines();
    AnalyseSectors(*volume);
    const std::string bytes = test::ReadFile(image);
    auto startOf = [&](const std::string& name) {
        const size_t at = bytes.find(test::ReadFile(files + "/" + name).substr(0, 1024));
        EXPECT_NE(at, std::string::npos) << name;
        return at;
    };
    for (const char* name : {"whole.jpg", "whole.gz"}) {
        SCOPED_TRACE(name);
        const FoundObject* lost = volume->collection.FindByPosition(startOf(name));
        ASSERT_TRUE(lost);
        EXPECT_TRUE(lost->Is(object_flag::SizeFromStructure));
        EXPECT_FALSE(lost->Is(object_flag::Damaged));
        EXPECT_EQ(lost->size, test::ReadFile(files + "/" + name).size());
    }
    const std::vector<std::string> log = EventLog().Lines();
    for (const Broken& b : broken) {
        const std::string name = std::string("broken-") + b.name;
        SCOPED_TRACE(name);
        const FoundObject* lost = volume->collection.FindByPosition(startOf(name));
        ASSERT_TRUE(lost);
        EXPECT_TRUE(lost->Is(object_flag::Damaged));
        // The valid part: the original's bytes before the break, and none
        // of the bytes after them beyond where the break was seen.
        EXPECT_GE(lost->size + b.slack, b.kept) << lost->size;
        EXPECT_LE(lost->size, b.kept + b.after.size()) << lost->size;
        const std::string why = std::string("Kept ") + lost->name + " as damaged";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(why) != l.npos; }));
    }
    // The JPEG after the broken one's head is a file of its own.
    const size_t second = startOf("broken-other.jpg") + 32768;
    const FoundObject* after = volume->collection.FindByPosition(second);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->Is(object_flag::Damaged));
    EXPECT_EQ(after->size, whole.size());
    EXPECT_FALSE(volume->collection.FindByPosition(startOf("bare.png")));
}

}  // namespace
}  // namespace vx
