// Only a file whose size was checked to its end owns what lies inside it.
// Files written over a video's media data, files inside a video whose stated
// length was never checked, and files after a PDF cut short are all listed;
// PostScript ends at its own end.
#include <gtest/gtest.h>

#include <map>
#include <span>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/FormatIds.h"
#include "tests/scanner/SampleFiles.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

constexpr uint64_t MiB = 1 << 20;

uint64_t SectorAfter(uint64_t end) { return (end + 511) / 512 * 512; }

std::string Eps() {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 40\n%%EndComments\n"
           "newpath 0 0 moveto 60 40 lineto stroke\nshowpage\n%%EOF\n";
}

// A DOS EPS binary header: the PostScript section, then a TIFF preview.
std::string DosEps(const std::string& tiff) {
    const std::string ps = Eps();
    const uint32_t psAt = 30, tiffAt = psAt + uint32_t(ps.size());
    std::string out = "\xC5\xD0\xD3\xC6";
    out += test::Le32(psAt) + test::Le32(uint32_t(ps.size())) + test::Le32(0) + test::Le32(0) +
           test::Le32(tiffAt) + test::Le32(uint32_t(tiff.size())) + test::Le16(0xFFFF);
    return out + ps + tiff;
}

// A file the scan must list at `at`, of `type`, `size` bytes long (when known).
struct Expect {
    const char* what;
    uint64_t at;
    int32_t type;
    uint64_t size;
};

void ExpectListed(const CVolume& volume, std::span<const Expect> expected) {
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.what);
        const FoundObject* found = volume.collection.FindByPosition(e.at);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->type, e.type);
        if (e.size != kSizeUnknown) {
            EXPECT_EQ(found->size, e.size);
        }
    }
}

class CheckedSizes : public ::testing::Test {
protected:
    void SetUp() override {
        FileTypes().LoadDatabase();
        const std::string files = dir_ / "files";
        MustRun("mkdir " + Quote(files) + " && cd " + Quote(files) +
                " && /usr/bin/convert -size 160x120 plasma:fractal -seed 1 a.jpg"
                " && /usr/bin/convert -size 100x80 plasma:fractal -seed 2 b.jpg"
                " && /usr/bin/convert -size 90x70 plasma:fractal -seed 3 c.png"
                " && /usr/bin/convert -size 60x40 gradient: t.tif"
                " && seq 1 3000 > n.txt && zip -q d.zip n.txt"
                " && ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v mpeg4 -q:v 3 m.mp4"
                " && ffmpeg -v error -i m.mp4 -c copy -movflags +faststart f.mp4");
        for (const char* name : {"a.jpg", "b.jpg", "c.png", "t.tif", "d.zip", "m.mp4", "f.mp4"})
            file_[name] = test::ReadFile(files + "/" + name);
        image_ = dir_ / "fat32.img";
        MustRun("mkfs.fat -C -F 32 -s 1 " + Quote(image_) + " 40960 >/dev/null");
        // No zeros where a box or record could stand by chance.
        test::WriteAt(image_, 1 * MiB, test::RandomBytes(30 * MiB, 5));
    }

    // Writes `bytes` at `at`; the next sector after them.
    uint64_t Put(uint64_t at, const std::string& bytes) {
        test::WriteAt(image_, at, bytes);
        return SectorAfter(at + bytes.size());
    }

    CVolume& Scan() {
        CVolume* volume = Computer().LoadImage(image_);
        EXPECT_TRUE(volume);
        AnalyseSectors(*volume);
        return *volume;
    }

    test::ScopedConfig config_;
    test::TempDir dir_;
    std::string image_;
    std::map<std::string, std::string> file_;
};

TEST_F(CheckedSizes, FilesInsideAnUncheckedOrOverwrittenExtentAreListed) {
    // An MP4 whose media data was partly overwritten by a JPEG and a PNG.
    const uint64_t overwritten = 1 * MiB;
    Put(overwritten, file_["m.mp4"]);
    const uint64_t jpegInMedia = overwritten + 16384;
    const uint64_t pngInMedia = Put(jpegInMedia, file_["a.jpg"]);
    Put(pngInMedia, file_["c.png"]);
    // The head of an MP4 whose media data lay elsewhere: its stated length
    // runs over two JPEGs and a ZIP.
    const uint64_t scattered = 4 * MiB;
    const std::string& fast = file_["f.mp4"];
    const uint64_t firstJpeg = Put(scattered, fast.substr(0, 8192));
    const uint64_t secondJpeg = Put(firstJpeg, file_["a.jpg"]);
    const uint64_t zip = Put(secondJpeg, file_["b.jpg"]);
    Put(zip, file_["d.zip"]);
    ASSERT_LT(zip + file_["d.zip"].size(), scattered + fast.size());

    CVolume& volume = Scan();
    const Expect expected[] = {
        {"overwritten MP4", overwritten, format_id::Mp4, kSizeUnknown},
        {"JPEG over its media", jpegInMedia, format_id::Jpeg, file_["a.jpg"].size()},
        {"PNG over its media", pngInMedia, format_id::Png, file_["c.png"].size()},
        {"first JPEG in the stated length", firstJpeg, format_id::Jpeg, file_["a.jpg"].size()},
        {"second JPEG in the stated length", secondJpeg, format_id::Jpeg, file_["b.jpg"].size()},
        {"ZIP in the stated length", zip, format_id::Zip, file_["d.zip"].size()},
    };
    ExpectListed(volume, expected);
}

TEST_F(CheckedSizes, APdfSearchStopsAtTheNextFileAndPostScriptEndsAtItsEnd) {
    // A PDF cut short (no end marker of its own), then two JPEGs, a PNG and
    // an EPS whose end marker the PDF's search would reach.
    const std::string pdf = test::MakePdf();
    const uint64_t pdfAt = 1 * MiB;
    const uint64_t first = Put(pdfAt, pdf.substr(0, pdf.find("xref")));
    const uint64_t second = Put(first, file_["a.jpg"]);
    const uint64_t png = Put(second, file_["b.jpg"]);
    const uint64_t eps = Put(png, file_["c.png"]);
    const uint64_t dosEps = Put(eps, Eps());
    const std::string dos = DosEps(file_["t.tif"]);
    Put(dosEps, dos);

    CVolume& volume = Scan();
    const FoundObject* cut = volume.collection.FindByPosition(pdfAt);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(!cut->SizeKnown() || pdfAt + cut->size <= first) << cut->size;
    const Expect expected[] = {
        {"first JPEG", first, format_id::Jpeg, file_["a.jpg"].size()},
        {"second JPEG", second, format_id::Jpeg, file_["b.jpg"].size()},
        {"PNG", png, format_id::Png, file_["c.png"].size()},
        {"EPS", eps, format_id::PostScript, Eps().size()},
        {"DOS EPS", dosEps, format_id::PostScript, dos.size()},
    };
    ExpectListed(volume, expected);
}

}  // namespace
}  // namespace vx
