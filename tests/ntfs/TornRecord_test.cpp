// A file record whose update sequence check fails after its first stride is
// not dropped: its first stride holds the name and the runs, so the file is
// listed, read and marked damaged, and the log says why.
#include "tests/ntfs/NtfsFixtures.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

TEST(TornRecord, FirstStrideStillGivesNameAndData) {
    test::TempDir dir;
    const std::string image = dir / "ntfs.img", file = dir / "photo.bin";
    test::WriteFile(file, test::RandomBytes(20000, 5));
    test::MustRun("truncate -s 16M " + test::Quote(image) + " && mkntfs -F -Q -q " + test::Quote(image) +
                  " >/dev/null 2>&1 && ntfscp " + test::Quote(image) + " " + test::Quote(file) + " photo.bin");
    int32_t record = -1;
    {
        test::Analysis before = test::Analyse(image);
        const FoundObject* found = before.ByPath("photo.bin");
        ASSERT_NE(found, nullptr);
        record = found->id;
    }
    // The check word of the record's second stride.
    const std::string boot = test::ReadFile(image).substr(0, 512);
    ByteSpan b(reinterpret_cast<const uint8_t*>(boot.data()), boot.size());
    const uint64_t mft = le64(b, 0x30) * le16(b, 11) * le8(b, 13);
    test::WriteAt(image, mft + uint64_t(record) * 1024 + 1022, std::string("\x5A\xA5", 2));

    test::LogMark mark;
    test::Analysis a = test::Analyse(image);
    const FoundObject* torn = a.ByPath("photo.bin");
    ASSERT_NE(torn, nullptr);
    EXPECT_TRUE(torn->Is(object_flag::Damaged));
    EXPECT_EQ(test::Sha256Bytes(a.ReadAll(*torn)), test::Sha256File(file));
    EXPECT_TRUE(mark.Contains("failed its update sequence check")) << record;
    EXPECT_EQ(a.fs->DamagedRecords(), 0u);
}

}  // namespace
}  // namespace vx
