// Deriving a signature from sample files: which bits the analysis keeps, how
// samples are read, how the derived conditions compare, and a signature made
// from real files of one format finding exactly those files in a sector scan.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "signatures/FastMatcher.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SampleAnalysis.h"
#include "tests/scanner/SampleFiles.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

// Copies at most kSampleSize bytes of the string into a sample whose path is "memory"; longer
// strings are cut off, and bytes past a shorter string are left as SignatureSample initialises
// them.
SignatureSample Sample(const std::string& bytes) {
    SignatureSample s;
    s.path = "memory";
    std::memcpy(s.bytes.data(), bytes.data(), std::min(bytes.size(), kSampleSize));
    return s;
}

// Keeps the last range reported, counts the steps and stores every log line, so the tests can
// check how AnalyseSamples reports progress.
class Recorder : public ISampleAnalysisProgress {
public:
    void OnRange(int count) override { range = count; }
    void OnStep() override { ++steps; }
    void OnLog(const std::string& text) override { log.push_back(text); }
    int range = 0, steps = 0;
    std::vector<std::string> log;
};

// For every byte the expected mask is the complement of every bit in which any sample departs from
// the first, and the expected data is the first sample's byte under that mask.
TEST(SampleAnalysis, MaskKeepsExactlyTheBitsCommonToEverySample) {
    struct Case {
        const char* what;
        std::vector<std::string> samples;
    };
    const std::string random = test::RandomBytes(512, 1);
    std::string bit0 = random;
    // Flipping bit 0 of byte 4 makes exactly one bit differ between the two samples.
    bit0[4] = char(bit0[4] ^ 1);
    const std::vector<Case> cases = {
        {"two identical samples", {random, random}},
        {"differ in bit 0 of byte 4", {random, bit0}},
        {"three random samples", {random, test::RandomBytes(512, 2), test::RandomBytes(512, 3)}},
        {"five with a common header", {"HDR1" + test::RandomBytes(508, 4), "HDR1" + test::RandomBytes(508, 5),
                                       "HDR1" + test::RandomBytes(508, 6), "HDR1" + test::RandomBytes(508, 7),
                                       "HDR1" + test::RandomBytes(508, 8)}},
        {"one sample", {random}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SignatureSample> samples;
        for (const std::string& s : c.samples) samples.push_back(Sample(s));
        SignatureArea area;
        AnalyseSamples(samples, area.Data(), area.Mask());
        for (size_t k = 0; k < kSampleSize; ++k) {
            uint8_t differ = 0;
            // For example, 0x41 against 0x43 gives differ 0x02, so the mask must be 0xFD and the
            // data 0x41.
            for (const SignatureSample& s : samples) differ |= uint8_t(s.bytes[k] ^ samples[0].bytes[k]);
            ASSERT_EQ(area.Mask()[k], uint8_t(~differ)) << "byte " << k;
            // Bits the samples do not share must read 0 in the data, not the first sample's value.
            ASSERT_EQ(area.Data()[k], uint8_t(samples[0].bytes[k] & ~differ)) << "byte " << k;
        }
    }
    // The two named cases in plain figures.
    SignatureArea same, flipped;
    AnalyseSamples({Sample(random), Sample(random)}, same.Data(), same.Mask());
    // With identical samples the data is the sample itself and every mask byte is 0xFF, so
    // MaskExtent reaches the full 512 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(same.Data()), 512), random);
    EXPECT_EQ(MaskExtent(same.Mask()), 512);
    for (size_t k = 0; k < kSampleSize; ++k) ASSERT_EQ(same.Mask()[k], 0xFF);
    AnalyseSamples({Sample(random), Sample(bit0)}, flipped.Data(), flipped.Mask());
    // Only bit 0 of byte 4 differs, so that mask byte is 0xFE and the data's bit 0 is cleared,
    // whatever the first sample held there.
    EXPECT_EQ(flipped.Mask()[4], 0xFE);
    EXPECT_EQ(flipped.Data()[4] & 1, 0);
}

// The analysis narrows the mask it is given rather than resetting it, and an empty sample list
// leaves both the mask and the data as they were.
TEST(SampleAnalysis, AnEarlierRunsMaskStaysAndNoSampleChangesNothing) {
    SignatureArea area;
    area.Mask()[0] = 0x0F;
    const std::string ff(512, '\xFF');
    Recorder progress;
    // Even with no samples the progress receives a range of one and one step.
    AnalyseSamples({}, area.Data(), area.Mask(), &progress);
    EXPECT_EQ(area.Mask()[0], 0x0F);
    EXPECT_EQ(area.Data()[0], 0);
    EXPECT_EQ(progress.range, 1);
    EXPECT_EQ(progress.steps, 1);
    AnalyseSamples({Sample(ff), Sample(ff)}, area.Data(), area.Mask());
    EXPECT_EQ(area.Mask()[0], 0x0F);
    // Both samples are 0xFF throughout, yet byte 0 keeps the earlier mask 0x0F, so its data is
    // 0xFF & 0x0F = 0x0F; byte 1 keeps a full mask and reads 0xFF.
    EXPECT_EQ(area.Data()[0], 0x0F);
    EXPECT_EQ(area.Data()[1], 0xFF);
}

// LoadSamples returns one sample per path, in the order given, even when the path cannot be read
// as a regular file.
TEST(SampleAnalysis, ShortMissingAndSpecialFilesCountAsZeros) {
    test::TempDir dir;
    const std::string head = test::RandomBytes(100, 9);
    test::WriteFile(dir / "short.bin", head);
    test::WriteFile(dir / "long.bin", std::string(600, '\xFF'));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // opening it must not wait for a writer
    // ReadOnly is checked once loading is done.
    test::SourceWatch watch(dir / "long.bin");

    Recorder progress;
    const std::vector<SignatureSample> samples =
        LoadSamples({dir / "long.bin", dir / "short.bin", dir / "missing.bin", dir / "pipe", dir.path()});
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[0].path, dir / "long.bin");
    // The 100-byte file fills only the start of its sample; the check below requires every later
    // byte to be 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(samples[1].bytes.data()), 100), head);
    // The missing file, the pipe and the directory each give a sample of all zeros.
    for (size_t i = 2; i < 5; ++i)
        for (uint8_t b : samples[i].bytes) ASSERT_EQ(b, 0) << samples[i].path;
    for (size_t k = 100; k < kSampleSize; ++k) ASSERT_EQ(samples[1].bytes[k], 0);
    EXPECT_TRUE(watch.ReadOnly());

    // The unreadable samples clear every bit where the long file has a 1.
    SignatureArea area;
    AnalyseSamples({samples[0], samples[2]}, area.Data(), area.Mask(), &progress);
    for (size_t k = 0; k < kSampleSize; ++k) ASSERT_EQ(area.Mask()[k], 0);
    EXPECT_EQ(MaskExtent(area.Mask()), 0);
    // Two samples give a range and a step count of three, and four log lines: a begin line, one
    // line per sample path, and an end line.
    EXPECT_EQ(progress.range, 3);
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(progress.log, (std::vector<std::string>{"Begin Analyse 2 files.", "Analyse: " + (dir / "long.bin"),
                                                      "Analyse: " + (dir / "missing.bin"), "End Analyse 2 files."}));
}

// Bits compare only what the mask sets; whole bytes compare every byte whose
// mask is not 0. The scanner's matcher answers as the records do.
TEST(SampleAnalysis, DerivedConditionsCompareBitsOrWholeBytes) {
    SignatureArea area;
    area.Data()[0] = 0x41;
    area.Mask()[0] = 0xFD;  // bit 1 differs among the samples
    struct Case {
        uint8_t byte;
        bool bits, bytes;
    };
    // 0x43 differs from 0x41 only in bit 1, which the mask leaves out, so it passes the bit
    // compare but fails the whole-byte compare; 0x40 and 0xC1 differ in masked bits and fail both.
    for (const Case& c : {Case{0x41, true, true}, Case{0x43, true, false}, Case{0x40, false, false},
                          Case{0xC1, false, false}}) {
        std::vector<uint8_t> buffer(512, 0);
        buffer[0] = c.byte;
        // The third argument selects comparing the masked bits (true) or every byte whose mask is
        // non-zero (false).
        EXPECT_EQ(MaskedSignature(area.bytes, 1, true).Matches(buffer, 0), c.bits) << int(c.byte);
        EXPECT_EQ(MaskedSignature(area.bytes, 1, false).Matches(buffer, 0), c.bytes) << int(c.byte);
    }
    // Counts are capped at the pattern half; a count of 0 compares nothing.
    EXPECT_EQ(MaskedSignature(area.bytes, 2000, true).conditions[0].length, kMaxCompareCount);
    // The condition's data holds the whole 1024-byte area, pattern and mask, whatever the count.
    EXPECT_EQ(MaskedSignature(area.bytes, 2000, true).conditions[0].data.size(), 1024u);
    EXPECT_FALSE(ComparesSomething(MaskedSignature(area.bytes, 0, true)));
    EXPECT_TRUE(ComparesSomething(MaskedSignature(area.bytes, 1, false)));
    SignatureArea zeros;
    std::fill(zeros.Mask(), zeros.Mask() + kSampleSize, 0);
    // A bit compare over a mask that is zero everywhere tests nothing, even with a count of 512.
    EXPECT_FALSE(ComparesSomething(MaskedSignature(zeros.bytes, 512, true)));

    // Random masks and patterns against random bytes: the fast matcher agrees.
    std::mt19937 rng(5);
    std::vector<std::shared_ptr<FileType>> types;
    for (int i = 0; i < 12; ++i) {
        SignatureArea a;
        for (size_t k = 0; k < 6; ++k) {
            // ANDing two draws sets each bit with a chance of one in four, so short patterns are
            // often met by the buffer below; odd types demand an exact byte 2.
            a.Mask()[k] = k == 2 && i % 2 ? 0xFF : uint8_t(rng() & rng());
            // The pattern is masked so that every bit it requires can actually occur.
            a.Data()[k] = uint8_t(rng() & a.Mask()[k]);
        }
        auto t = FileType::Create(2000 + i, group_id::Images, "x", "x", "X");
        // Types whose index is a multiple of three compare whole bytes; the others compare bits.
        t->signatures.push_back(MaskedSignature(a.bytes, 6, i % 3 != 0));
        types.push_back(std::move(t));
    }
    FastMatcher matcher(types);
    std::vector<uint8_t> buffer(1 << 16);
    // The buffer is biased towards zero bits in the same way, so some positions do match.
    for (auto& b : buffer) b = uint8_t(rng() & rng());
    std::vector<int32_t> fast;
    size_t matched = 0;
    for (size_t p = 0; p < buffer.size(); ++p) {
        fast.clear();
        matcher.MatchAt(buffer, p, fast);
        std::vector<int32_t> slow;
        for (const auto& t : types)
            if (t->Matches(buffer, p)) slow.push_back(t->Id());
        // The fast matcher must give the same ids in the same order as asking each type in turn.
        ASSERT_EQ(fast, slow) << "position " << p;
        matched += slow.size();
    }
    EXPECT_GT(matched, 0u);
}

TEST(SampleAnalysis, ProposedIdAndExtension) {
    FileTypeDatabase db;
    for (auto& t : BuildBuiltinTypes()) db.AddType(std::move(t));
    // The first free id past the built-in types is 1000; adding 1000 and 1001 moves it to 1002.
    EXPECT_EQ(FreeFormatId(db), 1000);
    db.AddType(FileType::Create(1000, group_id::Images, "a", "a", "A"));
    db.AddType(FileType::Create(1001, group_id::Images, "b", "b", "B"));
    EXPECT_EQ(FreeFormatId(db), 1002);
    EXPECT_EQ(SampleExtension("/tmp/x/report.xyz"), "XYZ");
    // Only the last path component counts: a dot in a folder name gives no extension, and the
    // extension is returned in upper case.
    EXPECT_EQ(SampleExtension("/tmp/x.d/report"), "");
}

// Four SGI images (a format the program does not know) and the lab's other
// sample files in one FAT32 volume: a signature derived from the SGI images
// finds each of them and nothing else.
TEST(SampleAnalysis, DerivedSignatureFindsItsFormatAndNothingElse) {
    test::ScopedConfig config;
    test::TempDir dir;
    const std::string files = dir / "files";
    ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
    std::vector<test::SampleFile> lab = test::MakeSampleFiles(files);
    // MakeSampleFiles returns an empty list when its tools are missing, and the test is then
    // skipped.
    if (lab.empty()) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) or zip is not installed";
    const std::vector<std::string> recipes = {"-size 64x48 gradient:red-blue", "-size 120x30 plasma:fractal -seed 3",
                                              "-size 33x77 xc:green", "-size 200x200 pattern:checkerboard"};
    std::vector<std::string> sgi;
    for (size_t i = 0; i < recipes.size(); ++i) {
        sgi.push_back("PIC" + std::to_string(i) + ".SGI");
        MustRun(test::ImageMagick() + " " + recipes[i] + " SGI:" + Quote(files + "/" + sgi.back()));
    }
    std::vector<std::string> paths;
    for (const std::string& name : sgi) paths.push_back(files + "/" + name);

    // The database must be loaded before FreeFormatId picks an id and before the new type is added
    // to it.
    FileTypes().LoadDatabase();
    SignatureArea area;
    AnalyseSamples(LoadSamples(paths), area.Data(), area.Mask());
    auto type = FileType::Create(FreeFormatId(FileTypes()), group_id::Images, "Irix RGB image", "irix", "SGI");
    const int32_t id = type->Id();
    // The signature compares bits, and only as far as MaskExtent, where the four images' common
    // bits end.
    type->signatures.push_back(MaskedSignature(area.bytes, MaskExtent(area.Mask()), true));
    // Before any scan, the derived signature must reject the first 512 bytes of every other sample
    // file.
    for (const test::SampleFile& s : lab) {
        const std::string head = test::ReadFile(files + "/" + s.name).substr(0, 512);
        EXPECT_FALSE(type->Matches({reinterpret_cast<const uint8_t*>(head.data()), head.size()}, 0)) << s.name;
    }
    FileTypes().AddType(std::move(type));

    const std::string image = dir / "fat32.img";
    // One sector per cluster, so every file starts on a 512-byte boundary.
    MustRun("mkfs.fat -C -F 32 -s 1 -n LAB " + Quote(image) + " 40960 >/dev/null");
    for (const test::SampleFile& s : lab)
        MustRun("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(files + "/" + s.name) + " ::");
    for (const std::string& path : paths) MustRun("MTOOLS_SKIP_CHECK=1 mcopy -i " + Quote(image) + " " + Quote(path) + " ::");
    const std::string bytes = test::ReadFile(image);
    std::set<uint64_t> starts;
    for (const std::string& path : paths) {
        // Each SGI file is stored whole and in one piece, so its bytes are found in the image and
        // their offset is where the scan should report it.
        size_t at = bytes.find(test::ReadFile(path));
        ASSERT_NE(at, std::string::npos) << path;
        ASSERT_EQ(at % 512, 0u);
        starts.insert(at);
    }

    CVolume* volume = Computer().LoadImage(image);
    ASSERT_TRUE(volume);
    AnalyseSectors(*volume);
    std::set<uint64_t> found;
    volume->collection.Visit([&](const FoundObject& o) {
        if (o.IsFoundByContent() && o.type == id) found.insert(o.start);
    });
    // Content-found objects of the new type must start exactly at the SGI files' offsets, no more
    // and no fewer.
    EXPECT_EQ(found, starts);
}

}  // namespace
}  // namespace vx
