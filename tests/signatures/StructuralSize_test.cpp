// The structural size rules over real files made by their tools, and over
// truncated, corrupted and forged copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include <zlib.h>

#include "signatures/FormatIds.h"
#include "signatures/sizes/SizeRule.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

namespace f = format_id;

struct Case {
    const char* file;
    int32_t format;      // the row that matched the file's start
    int32_t named = 0;   // the format its structure names, when it names one
    bool sized = true;   // false: the format gives no end (the typical-size rule decides)
    bool pixels = false; // the structure gives the image's dimensions
};

const Case kCases[] = {
    {"photo1.jpg", f::Jpeg, 0, true, true},   {"grad1.jpg", f::Jpeg, 0, true, true},
    {"logo1.png", f::Png, 0, true, true},     {"wizard1.gif", f::Gif, 0, true, true},
    {"rose1.bmp", f::Bitmap, 0, true, true},  {"rose1.tif", f::NikonRaw, f::Tiff, true, true},
    {"rose1.webp", f::WebP, 0, true, true},   {"rose1.heic", f::Heif, f::Heif, true, true},
    {"tone1.wav", f::Wave},                   {"clip1.avi", f::Avi},
    {"archive1.zip", f::Zip, f::Zip},         {"library1.jar", f::Zip, f::Jar},
    {"book1.epub", f::Zip, f::Epub},          {"text1.pdf", f::Pdf},
    {"numbers1.txt.gz", f::Gzip},             {"members1.gz", f::Gzip},
    {"tone1.ogg", f::Ogg},                    {"tone1.mp3", f::Mp3},
    {"clip1.mp4", f::Mp4, f::Mp4},            {"clip1.mov", f::QuickTime, f::QuickTime},
    {"clip1.3gp", f::Mobile3gp, f::Mobile3gp}, {"tone1.m4a", f::M4a, f::M4a},
    {"font1.ttf", f::TrueType},               {"program1.elf", f::Elf},
    {"archive1.7z", f::SevenZip},             {"numbers1.bz2", f::Bzip2},
    {"data1.sqlite", f::Sqlite},              {"archive1.tar", f::Tar},
    {"clip1.mkv", f::Matroska},               {"clip1.webm", f::Matroska},
    {"numbers1.xz", f::Xz},                   {"numbers1.zst", f::Zstd},
    {"clip1.asf", f::Asf},                    {"tone1.au", f::Au},
    {"tone1.flac", f::Flac},                  {"icon1.ico", f::Icon, 0, true, true},
    {"archive1.arj", f::Arj},
};

class StructuralSizeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        test::MustRun(std::string(VORNEX_SOURCE_DIR) + "/scripts/make-lost-corpus " + test::Quote(*dir_ / "corpus"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Read(const char* name) { return test::ReadFile(*dir_ / (std::string("corpus/") + name)); }

    // The rule over `bytes` followed by `tail` (what follows the file on the volume).
    static StructuralSize Size(int32_t format, const std::string& bytes) {
        std::vector<uint8_t> window;
        MemoryByteSource source(ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return ReadStructuralSize(format, source, 0, bytes.size(), window);
    }

    static test::TempDir* dir_;
};

test::TempDir* StructuralSizeTest::dir_ = nullptr;

TEST_F(StructuralSizeTest, RealFilesEndWhereTheirStructureEnds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string file = Read(c.file);
        ASSERT_FALSE(file.empty());
        // On a volume the file is followed by slack zeros and then another file.
        std::string onVolume = file + std::string(3000, '\0') + Read("logo1.png");
        const StructuralSize s = Size(c.format, onVolume);
        if (!c.sized) {
            EXPECT_EQ(s.verdict, SizeVerdict::Unknown);
            continue;
        }
        ASSERT_EQ(s.verdict, SizeVerdict::Sized);
        EXPECT_EQ(s.size, file.size());
        if (c.named) {
            EXPECT_EQ(s.formatId, c.named);
        }
        if (c.pixels) {
            const std::string wh = test::MustRun("identify -format '%w %h\\n' " +
                                                 test::Quote(*dir_ / (std::string("corpus/") + c.file)) + " | head -1");
            EXPECT_EQ(std::to_string(s.width) + " " + std::to_string(s.height) + "\n", wh);
        }
    }
}

TEST_F(StructuralSizeTest, DamagedCopiesNeverGiveASizePastTheDamage) {
    std::mt19937 random(15);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string file = Read(c.file);
        // Truncated: the size, if any, lies inside what is there.
        for (size_t cut : {file.size() / 3, file.size() * 2 / 3, file.size() - 1}) {
            const StructuralSize s = Size(c.format, file.substr(0, cut));
            if (s.verdict == SizeVerdict::Sized) {
                EXPECT_LE(s.size, cut);
            }
        }
        // Corrupted in the middle, then followed by zeros: no crash, and a
        // size never reaches past the bytes that exist.
        std::string damaged = file;
        for (size_t i = file.size() / 3; i < file.size() * 2 / 3; i += 97) damaged[i] ^= char(random() | 1);
        damaged += std::string(4096, '\0');
        const StructuralSize s = Size(c.format, damaged);
        if (s.verdict == SizeVerdict::Sized) {
            EXPECT_LE(s.size, damaged.size());
        }
        // The start alone, then noise.
        std::string forged = file.substr(0, std::min<size_t>(64, file.size()));
        for (int i = 0; i < 70000; ++i) forged += char(random());
        const StructuralSize t = Size(c.format, forged);
        if (t.verdict == SizeVerdict::Sized) {
            EXPECT_LE(t.size, forged.size());
        }
    }
}

TEST_F(StructuralSizeTest, StartsThatCannotBeTheFormatAreRejected) {
    struct Forged {
        int32_t format;
        std::string bytes;
    };
    const Forged forged[] = {
        {f::Jpeg, std::string("\xFF\xD8\xFF\xE0\x00\x01garbage", 13)},  // a segment shorter than its length field
        {f::Png, std::string("\x89PNG\r\n\x1A\n\0\0\0\x0Dtext", 16)},      // first chunk not IHDR
        {f::Zip, std::string("PK\x03\x04\x14\0\0\0\x63\0", 10) + std::string(40, '\0')},  // unknown method, no name
        {f::Gzip, std::string("\x1F\x8B\x07\0", 4) + std::string(600, 'x')},  // not deflate
        {f::Tar, std::string(1024, 'a')},                                     // no valid header checksum
        {f::Mp3, std::string("\xFF\xFB\x90\x00", 4) + std::string(2000, '\0')},  // one frame sync, no run of frames
        {f::Ha, std::string("HA\x01\x00\x7Fxxxx", 9) + std::string(600, 'x')},       // no method of the format
        {f::Arj, std::string("\x60\xEA\x10\x00", 4) + std::string(600, 'x')},       // the header's CRC fails
        {f::Icon, std::string("\0\0\x01\0\x01\0\x10\x10\0\x07", 10) + std::string(600, '\0')},  // reserved byte set
        {f::Compress, std::string("\x1F\x9D\x70", 3) + std::string(600, 'x')},        // reserved flag bits set
    };
    for (const Forged& c : forged) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Size(c.format, c.bytes).verdict, SizeVerdict::NotThisFormat);
    }
}


// A file whose later clusters hold other data (its structure cut there and
// followed by noise) is dropped, not written out with another file's bytes.
TEST_F(StructuralSizeTest, FilesWhoseLaterClustersHoldOtherDataAreDamaged) {
    const char* files[] = {"photo1.jpg", "logo1.png",  "wizard1.gif", "archive1.zip",    "library1.jar",
                           "book1.epub", "members1.gz", "numbers1.txt.gz", "archive1.tar", "archive1.7z",
                           "tone1.ogg",  "clip1.mp4",  "clip1.mov",   "clip1.3gp",       "tone1.m4a",
                           "clip1.mkv",  "clip1.webm", "font1.ttf",   "program1.elf",    "clip1.avi",
                           "clip1.asf",  "tone1.flac", "data1.sqlite"};
    std::mt19937 random(7);
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const Case* c = std::find_if(std::begin(kCases), std::end(kCases),
                                     [&](const Case& k) { return std::string(k.file) == name; });
        ASSERT_NE(c, std::end(kCases));
        const std::string file = Read(name);
        std::string moved = file.substr(0, file.size() * 2 / 3 / 512 * 512);
        while (moved.size() < file.size() + 256 * 1024) moved += char(random());
        EXPECT_EQ(Size(c->format, moved).verdict, SizeVerdict::Damaged);
        // Cut by the volume's end it cannot be whole either: dropped where its
        // headers state sizes past the end, else left to the size rules.
        const SizeVerdict cut = Size(c->format, file.substr(0, file.size() * 2 / 3)).verdict;
        EXPECT_EQ(cut, FindSizeRule(c->format).headerSized ? SizeVerdict::Damaged : SizeVerdict::Unknown);
    }
}

// The head of a file followed by the tail of another stream of its format,
// or by its own tail at the wrong place: the end found is not this file's,
// and its checks (a stream CRC combined from the blocks, the cross-reference
// offset, the index of the blocks) tell.
TEST_F(StructuralSizeTest, AHeadJoinedToAnotherTailIsDamaged) {
    const std::string other = test::MustRun("bzip2 -c " + test::Quote(*dir_ / "corpus/photo1.jpg"));
    const struct {
        const char* head;
        std::string tail;
        int32_t format;
    } joins[] = {{"numbers1.bz2", other, f::Bzip2},
                 {"text1.pdf", Read("text1.pdf"), f::Pdf},
                 {"numbers1.xz", test::MustRun("xz -c " + test::Quote(*dir_ / "corpus/photo1.jpg")), f::Xz}};
    for (const auto& j : joins) {
        SCOPED_TRACE(j.head);
        const std::string head = Read(j.head);
        const std::string joined = head.substr(0, head.size() / 2 / 512 * 512) +
                                   j.tail.substr(j.tail.size() / 3 / 512 * 512 + 512) + std::string(2000, '\0');
        EXPECT_EQ(Size(j.format, joined).verdict, SizeVerdict::Damaged);
    }
}

// Programs from the package archive (UEFI images, PE32+ with a stated image
// checksum): sized to their last section; a changed byte breaks the checksum
// and leaves the end to the size rules.
TEST_F(StructuralSizeTest, PeImagesFromThePackageArchive) {
    const std::filesystem::path folder = "/usr/lib/shim";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "shim-unsigned is not installed";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".efi") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string file = test::ReadFile(entry.path().string());
        const StructuralSize s = Size(f::Executable, file + std::string(3000, '\0') + Read("logo1.png"));
        ASSERT_EQ(s.verdict, SizeVerdict::Sized);
        EXPECT_EQ(s.size, file.size());
        std::string changed = file;
        changed[file.size() / 2] ^= 0x5A;
        EXPECT_EQ(Size(f::Executable, changed + std::string(3000, '\0')).verdict, SizeVerdict::Unknown);
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

// No tool in the package archive writes RAR files: small archives laid out
// by hand, with their header CRCs, show the walk of both versions.
std::string Rar5Header(uint8_t type, uint8_t flags, const std::string& fields, uint64_t dataSize = 0) {
    std::string body;
    body += char(type);
    body += char(flags);
    if (flags & 2) body += char(dataSize);  // small sizes: one byte
    body += fields;
    std::string sized(1, char(body.size())) ;
    sized += body;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(sized.data()), uInt(sized.size())));
    std::string h(reinterpret_cast<const char*>(&crc), 4);
    return h + sized;
}

std::string Rar4Header(uint8_t type, uint16_t flags, const std::string& fields) {
    std::string h;
    h += char(type);
    h += char(flags & 0xFF);
    h += char(flags >> 8);
    const uint16_t size = uint16_t(7 + fields.size());
    h += char(size & 0xFF);
    h += char(size >> 8);
    h += fields;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(h.data()), uInt(h.size())));
    return std::string{char(crc & 0xFF), char((crc >> 8) & 0xFF)} + h;
}

TEST_F(StructuralSizeTest, RarArchivesLaidOutByHand) {
    const std::string data = "stored bytes of one member";
    // RAR 5: main header, a file header with its data area, the end header.
    std::string rar5 = std::string("Rar!\x1A\x07\x01\x00", 8) + Rar5Header(1, 0, std::string(1, '\0')) +
                       Rar5Header(2, 2, std::string("\0\x1A\0\0\0\x04a.txt", 10), data.size()) + data +
                       Rar5Header(5, 0, std::string(1, '\0'));
    // RAR 4: marker, main header, a file header (packed size after it), end.
    std::string file4 = std::string(4, '\0');
    file4[0] = char(data.size());
    file4 += std::string(21, '\0');
    file4[4 + 15] = 5;  // name length
    file4 += "a.txt";
    std::string rar4 = std::string("Rar!\x1A\x07\x00", 7) + Rar4Header(0x73, 0, std::string(6, '\0')) +
                       Rar4Header(0x74, 0x8000, file4) + data + Rar4Header(0x7B, 0x4000, "");
    for (const std::string* archive : {&rar5, &rar4}) {
        SCOPED_TRACE(archive == &rar5 ? "RAR 5" : "RAR 4");
        const StructuralSize s = Size(f::Rar, *archive + std::string(1000, 'x'));
        ASSERT_EQ(s.verdict, SizeVerdict::Sized);
        EXPECT_EQ(s.size, archive->size());
        // The file header's CRC no longer fits its bytes: damage after a good main header.
        std::string damaged = *archive;
        damaged[archive == &rar5 ? 8 + 8 + 8 : 7 + 13 + 10] ^= 1;
        EXPECT_EQ(Size(f::Rar, damaged + std::string(1000, 'x')).verdict, SizeVerdict::Damaged);
        // The main header's CRC fails: not a RAR archive at all.
        std::string forged = *archive;
        forged[archive == &rar5 ? 8 + 4 + 1 : 7 + 2] ^= 1;
        EXPECT_EQ(Size(f::Rar, forged).verdict, SizeVerdict::NotThisFormat);
    }
}

}  // namespace
}  // namespace vx
