// Sizes read from a volume are bounded by its source: an mkntfs volume cut to
// 35 KB whose boot sector claims 2^40 sectors and whose $Bitmap claims 4 GiB
// is read as far as it exists, with no allocation sized by those claims, and
// a run reaching past cluster 2^63 is refused rather than mapped.
#include <gtest/gtest.h>
#include <unistd.h>

#include "analysis/Analysis.h"
#include "common/JobState.h"
#include "device/LocalComputer.h"
#include "objects/ObjectPath.h"
#include "tests/ntfs/NtfsFixtures.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::CraftedImage;
using test::RecordBuilder;

constexpr uint64_t kSourceBytes = 35 * 1024;

TEST(NtfsSourceBounds, AVolumeLargerThanItsSourceIsReadAsFarAsItExists) {
    test::TempDir dir;
    test::ScopedConfig config;
    CraftedImage image(dir / "cut.img", "-c 4096");
    // $Bitmap: 4 GiB of data in one cluster.
    image.PutRecord(6, RecordBuilder()
                           .StdInfo(1, 2, 3)
                           .FileName(5, "$Bitmap", 3)
                           .NonResidentData(test::Pairs({{1, 6}}), uint64_t(4) << 30)
                           .Build(6));
    // A file whose one run starts near cluster 2^63 and runs past it.
    const std::vector<uint8_t> far = {0x81, 16, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    image.PutRecord(16, RecordBuilder().FileName(5, "far.bin", 1).NonResidentData(far, 16 * 4096).Build(16));
    std::string sectors(8, '\0');
    for (int i = 0; i < 8; ++i) sectors[size_t(i)] = char((uint64_t(1) << 40) >> (8 * i));
    image.PutBytes(0x28, sectors);
    ASSERT_EQ(truncate(image.path().c_str(), off_t(kSourceBytes)), 0);

    std::unique_ptr<CVolume> volume = Computer().OpenSource(image.path());
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->ParseBootSector(), 1);
    ASSERT_EQ(volume->typeCode, 7u);
    test::LogMark mark;
    JobState job;
    job.running = 1;
    AnalyseFileSystem(*volume, job);

    EXPECT_TRUE(mark.Contains("NTFS volume is larger than its source")) << testing::PrintToString(mark.NewLines());
    auto* fs = static_cast<CFileSystem_NTFS*>(volume->analyser.get());
    EXPECT_LE(fs->PresentClusters(), (kSourceBytes + 4095) / 4096);
    EXPECT_LE(volume->clusterBitmap.ByteLength(), 8u) << "one bit per cluster the source holds";
    // What the source holds is listed; the file beyond 2^63 reads nothing.
    bool sawBitmap = false;
    const FoundObject* farFile = nullptr;
    for (FoundObject* r : volume->collection.Snapshot()) {
        const std::string path = ObjectPath(volume->collection, *r);
        sawBitmap = sawBitmap || path == "/$Bitmap";
        if (path == "/far.bin") farFile = r;
    }
    EXPECT_TRUE(sawBitmap);
    ASSERT_NE(farFile, nullptr);
    std::vector<uint8_t> buffer(16 * 4096);
    EXPECT_EQ(volume->ReadObjectData(*farFile, buffer.data(), 0, uint32_t(buffer.size())), 0u);
}

// A data attribute may state any size up to 8 EiB. The size is what its runs
// map, and for plain data no more than the volume: a recovery would fill the
// rest with zeros. A sparse file may still be larger than its volume.
TEST(NtfsSourceBounds, ADataSizeIsBoundedByItsRunsAndPlainDataByTheVolume) {
    test::TempDir dir;
    test::ScopedConfig config;
    CraftedImage image(dir / "sizes.img", "-c 4096");
    const uint64_t c = image.clusterSize(), free = CraftedImage::kFreeCluster, huge = uint64_t(INT64_MAX);
    const std::string bytes = test::RandomBytes(4 * c, 9);
    image.PutBytes(free * c, bytes);
    constexpr uint16_t kSparse = 0x8000;
    struct Case {
        const char* name;
        std::vector<uint8_t> pairs;
        uint64_t stated;
        uint16_t flags;
        uint64_t size;  // 0: the volume's size
        bool logged;
    };
    const uint64_t volumeClusters = (4u << 20) / c;
    const Case cases[] = {
        {"claims_8_EiB.bin", test::Pairs({{2, int64_t(free)}}), huge, 0, 2 * c, true},
        {"sparse_beyond_the_volume.bin", test::Pairs({{1, int64_t(free)}, {uint64_t(1) << 28, -1}}), uint64_t(1) << 40,
         kSparse, uint64_t(1) << 40, false},
        {"sparse_claims_more.bin", test::Pairs({{1, int64_t(free)}, {7, -1}}), huge, kSparse, 8 * c, true},
        {"runs_twice_the_volume.bin", test::Pairs({{volumeClusters - 3, 1}, {volumeClusters - 3, 2}}), huge, 0, 0,
         true},
        {"honest.bin", test::Pairs({{4, int64_t(free)}}), 3 * c + 5, 0, 3 * c + 5, false},
    };
    uint32_t record = 16;
    for (const Case& k : cases)
        image.PutRecord(record, RecordBuilder()
                                    .FileName(5, k.name, 1)
                                    .NonResidentData(k.pairs, k.stated, 0, k.flags)
                                    .Build(record)),
            ++record;

    test::LogMark mark;
    test::Analysis a = test::Analyse(image.path());
    for (const Case& k : cases) {
        const FoundObject* o = a.ByPath(k.name);
        ASSERT_NE(o, nullptr) << k.name;
        EXPECT_EQ(o->size, k.size ? k.size : a.fs->TotalClusters() * c) << k.name;
        EXPECT_EQ(mark.Contains(std::string("NTFS file ") + k.name), k.logged) << k.name;
        std::vector<uint8_t> first(c);
        EXPECT_EQ(a.fs->FileRead(*o, first.data(), 0, uint32_t(c)), c) << k.name;
    }
    EXPECT_EQ(a.ReadAll(*a.ByPath("claims_8_EiB.bin")), bytes.substr(0, 2 * c));
    EXPECT_EQ(a.ReadAll(*a.ByPath("honest.bin")), bytes.substr(0, 3 * c + 5));
    EXPECT_TRUE(mark.Contains("NTFS file claims_8_EiB.bin (record 16) is larger than its clusters: "
                              "9223372036854775807 bytes stated, 8192 mapped; reading what exists"))
        << testing::PrintToString(mark.NewLines());
}

}  // namespace
}  // namespace vx
