// The scan's fast paths (the indexed matcher with its quick tests, large
// blocks, look-ahead served from memory, several workers) find exactly what
// the plain path finds: every format's own test in list order at every
// sector, blocks of one cluster, so that nearly every look-ahead goes to the
// volume (small blocks also make a file span many queued blocks). On a FAT32 volume of real files of this machine, formatted again.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <tuple>

#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SectorScan.h"
#include "signatures/SectorScanMatcher.h"
#include "tests/scanner/SampleFiles.h"
#include "tests/scanner/ScanFixture.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

namespace stdfs = std::filesystem;
using test::MustRun;
using test::Quote;

// Every format's own test, in list order.
class PlainMatcher final : public IScanMatcher {
public:
    PlainMatcher() : types_(FileTypes().Types()) {}
    void MatchAt(ByteSpan block, size_t offset, std::vector<int32_t>& out) const override {
        for (const FileType* t : types_)
            if (t->Matches(block, offset)) out.push_back(t->Id());
    }

private:
    std::vector<FileType*> types_;
};

// Up to `count` readable files of `root` below `maxSize`, in name order.
std::vector<std::string> FilesOf(const std::string& root, const std::string& ending, size_t count, uintmax_t maxSize) {
    std::vector<std::string> out;
    std::error_code ec;
    for (stdfs::recursive_directory_iterator it(root, stdfs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        if (!path.ends_with(ending) || it->file_size(ec) > maxSize || ec) continue;
        out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    if (out.size() > count) out.resize(count);
    return out;
}

class ScanPathsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string stage = *dir_ / "stage";
        stdfs::create_directory(stage);
        // Made files of the formats with structural sizes, and files of this machine.
        test::MakeSampleFiles(stage);
        std::vector<std::string> real;
        for (auto [root, ending, count, max] :
             {std::tuple<const char*, const char*, size_t, uintmax_t>{"/usr/share/doc", ".gz", 60, 256 << 10},
              {"/usr/share/doc", "copyright", 40, 64 << 10},
              {"/usr/share/icons", ".png", 80, 64 << 10},
              {"/usr/share/fonts", ".ttf", 3, 2 << 20},
              {"/usr/lib/x86_64-linux-gnu", ".so.6", 3, 3 << 20}})
            for (const std::string& f : FilesOf(root, ending, count, max)) real.push_back(f);
        for (size_t i = 0; i < real.size(); ++i)
            stdfs::create_symlink(real[i], stage + "/F" + std::to_string(i) + stdfs::path(real[i]).extension().string());
        // A file walked to its end across many blocks, with files of other
        // formats inside it on sector boundaries: its content, whoever scans its later blocks.
        MustRun("cd " + Quote(stage) + " && tar chf ICONS.TAR F*.png F*.6");
        image_ = *dir_ / "fat32.img";
        MustRun("mkfs.fat -C -F 32 -s 1 -n REAL " + Quote(image_) + " 40960 >/dev/null");
        MustRun("cd " + Quote(stage) + " && MTOOLS_SKIP_CHECK=1 mcopy -Q -i " + Quote(image_) + " * ::");
        MustRun("mkfs.fat -F 32 -s 1 -n EMPTY " + Quote(image_) + " >/dev/null");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { FileTypes().LoadDatabase(); }

    std::vector<FoundObject> Scan(const IScanMatcher& matcher, uint32_t workers, uint32_t blockSize) {
        auto volume = Computer().OpenSource(image_);
        EXPECT_TRUE(volume);
        test::CollectingSink sink;
        std::atomic<int32_t> running{1};
        std::atomic<uint64_t> total{0}, progress{0};
        CSectorScan scan(*volume, matcher, sink, ScanControl{running, total, progress, 0, workers, blockSize});
        EXPECT_EQ(scan.RunScan(), 0);
        return sink.Sorted();
    }

    test::ScopedConfig config_;
    static test::TempDir* dir_;
    static std::string image_;
};

test::TempDir* ScanPathsTest::dir_ = nullptr;
std::string ScanPathsTest::image_;

auto Key(const FoundObject& o) { return std::tuple(o.start, o.type, o.size, o.flags, o.width, o.height); }

TEST_F(ScanPathsTest, FastPathsFindWhatThePlainPathFinds) {
    const PlainMatcher plain;
    const std::vector<FoundObject> reference = Scan(plain, 1, 512);
    size_t sized = 0;
    for (const FoundObject& o : reference) sized += o.Is(object_flag::SizeFromStructure);
    ASSERT_GT(reference.size(), 100u);
    ASSERT_GT(sized, 100u);

    const CDatabaseScanMatcher fast;
    for (auto [workers, blockSize] : {std::pair<uint32_t, uint32_t>{1, 0}, {1, 65536}, {1, 16384}, {2, 0}, {3, 131072}, {2, 4096}, {4, 8192}}) {
        SCOPED_TRACE(testing::Message() << workers << " worker(s), block size " << blockSize);
        const std::vector<FoundObject> found = Scan(fast, workers, blockSize);
        ASSERT_EQ(found.size(), reference.size());
        for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(Key(found[i]), Key(reference[i])) << "candidate " << i;
    }
}

}  // namespace
}  // namespace vx
