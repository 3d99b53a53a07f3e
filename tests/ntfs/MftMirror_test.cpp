// When the first records of the MFT cannot be read, the copy of them in
// $MFTMirr leads to the rest of the table: every name is still listed.
#include "tests/ntfs/NtfsFixtures.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

TEST(MftMirror, UnreadableFirstRecordsAreReadFromTheMirror) {
    test::TempDir dir;
    const std::string image = dir / "ntfs.img", file = dir / "kept.bin";
    test::WriteFile(file, test::RandomBytes(9000, 11));
    test::MustRun("truncate -s 16M " + test::Quote(image) + " && mkntfs -F -Q -q " + test::Quote(image) +
                  " >/dev/null 2>&1 && ntfscp " + test::Quote(image) + " " + test::Quote(file) + " kept.bin");
    const std::string boot = test::ReadFile(image).substr(0, 512);
    ByteSpan b(reinterpret_cast<const uint8_t*>(boot.data()), boot.size());
    const uint64_t mft = le64(b, 0x30) * le16(b, 11) * le8(b, 13) / 512;
    // Records 0 to 3: $MFT, $MFTMirr, $LogFile and $Volume.
    std::set<uint64_t> bad;
    for (uint64_t s = mft; s < mft + 8; ++s) bad.insert(s);
    test::ScopedFaultySectors faulty(image, bad);
    test::LogMark mark;
    test::Analysis a = test::Analyse(image);
    EXPECT_GT(faulty.failures(), 0u);
    EXPECT_TRUE(mark.Contains("$MFTMirr is used"));
    const FoundObject* kept = a.ByPath("kept.bin");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(test::Sha256Bytes(a.ReadAll(*kept)), test::Sha256File(file));
}

}  // namespace
}  // namespace vx
