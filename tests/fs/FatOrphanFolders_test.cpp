// Folders a format left behind: a FAT32 volume made with mkfs.fat and filled
// with mtools, then formatted again with mkfs.fat over the same geometry. The
// new root and FAT know nothing of the old folders; their clusters still lie
// in the data area.
#include <gtest/gtest.h>

#include "tests/fs/FatFixture.h"

namespace vx {
namespace {

using test::Quote;

struct OldFile {
    std::string path;  // as it was before the format
    size_t size;
    std::string listedUnder;  // the end of the path it comes back under
};

// The folders below the root keep their long names where the entry naming
// them survives; the root's own entries are gone with the new root, so its
// folders come back as lost folders, as do the later clusters of a folder
// that lie away from its start.
const std::vector<OldFile> kOldFiles = {
    {"/Holiday Pictures 2021/Beach at Sunset with Friends.jpg", 20000, "/Beach at Sunset with Friends.jpg"},
    {"/Holiday Pictures 2021/Mountain Trip/A Very Long Name For A Mountain View.jpg", 9000,
     "/Mountain Trip/A Very Long Name For A Mountain View.jpg"},
    {"/Holiday Pictures 2021/Mountain Trip/Second Day Hike/notes from the trail.txt", 1500,
     "/Mountain Trip/Second Day Hike/notes from the trail.txt"},
    {"/Work Documents/quarterly report draft.odt", 7000, "/quarterly report draft.odt"},
};

// A folder that grows as its files are copied in: its later clusters lie
// after its files' data, away from its start.
std::vector<OldFile> ScatteredFiles() {
    std::vector<OldFile> out;
    for (int n = 10; n < 22; ++n) {
        const std::string name = "/scatter" + std::to_string(n) + ".bin";
        out.push_back({"/Work Documents/Scattered" + name, 3000, name});
    }
    return out;
}

std::vector<std::string> PathsEndingWith(const std::map<std::string, FoundObject>& listing, const std::string& tail) {
    std::vector<std::string> out;
    for (const auto& [path, r] : listing)
        if (path.size() > tail.size() && path.compare(path.size() - tail.size(), std::string::npos, tail) == 0)
            out.push_back(path);
    return out;
}

std::string ManyName(int n) { return "a rather long file name number " + std::to_string(n) + ".bin"; }

TEST(FatOrphanFolders, FolderTreesComeBackAfterAFormatWithTheirNamesAndData) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string image = dir / "card.img";
    std::vector<OldFile> oldFiles = kOldFiles;
    for (const OldFile& f : ScatteredFiles()) oldFiles.push_back(f);
    std::vector<test::FatImageFile> files;
    uint32_t seed = 25;
    for (const OldFile& f : oldFiles) {
        const std::string host = dir / ("src" + std::to_string(seed));
        test::WriteFile(host, test::RandomBytes(f.size, seed++));
        files.push_back({host, f.path});
    }
    test::MakeFatImage(image, "-F 32 -s 1", 40000, files);
    // A folder of four clusters one after the other: its entries made empty
    // first, so that no file's data lies between its clusters, then filled.
    const std::string many = "/Work Documents/Many Files Folder";
    const std::string on = " -i " + Quote(image) + " ";
    std::string script = "set -e; : > " + Quote(dir / "empty") + "; " + test::Mtools("mmd" + on + Quote("::" + many));
    for (int n = 1; n <= 12; ++n)
        script += "; " + test::Mtools("mcopy" + on + Quote(dir / "empty") + " " + Quote("::" + many + "/" + ManyName(n)));
    for (int n = 1; n <= 12; ++n) {
        const std::string host = dir / ("many" + std::to_string(n));
        test::WriteFile(host, test::RandomBytes(3000, 100 + n));
        script += "; " + test::Mtools("mcopy -o" + on + Quote(host) + " " + Quote("::" + many + "/" + ManyName(n)));
    }
    test::MustRun(script);
    test::MustRun("mkfs.fat -F 32 -s 1 " + Quote(image) + " >/dev/null");
    const std::string before = test::Sha256File(image);

    std::unique_ptr<CVolume> volume = test::OpenImage(image);
    ASSERT_TRUE(volume);
    test::AnalyseFat(*volume);
    auto listing = test::Listing(*volume);
    SCOPED_TRACE(test::ListingText(listing));

    seed = 25;
    for (const OldFile& f : oldFiles) {
        const std::string want = test::RandomBytes(f.size, seed++);
        const std::vector<std::string> found = PathsEndingWith(listing, f.listedUnder);
        ASSERT_EQ(found.size(), 1u) << f.path << ": listed once";
        const FoundObject& r = listing[found[0]];
        EXPECT_EQ(found[0].rfind("/Lost folders/lost_folder_", 0), 0u) << found[0];
        EXPECT_TRUE(r.IsDeleted()) << found[0];
        EXPECT_EQ(r.size, f.size) << found[0];
        EXPECT_NE(r.modified, 0u) << found[0];
        EXPECT_EQ(test::Sha256Bytes(test::ReadObject(*volume, r)), test::Sha256Bytes(want)) << found[0];
    }
    for (int n = 1; n <= 12; ++n) {
        const std::string tail = "/Many Files Folder/" + ManyName(n);
        const std::vector<std::string> found = PathsEndingWith(listing, tail);
        ASSERT_EQ(found.size(), 1u) << tail;
        EXPECT_EQ(test::Sha256Bytes(test::ReadObject(*volume, listing[found[0]])),
                  test::Sha256Bytes(test::RandomBytes(3000, 100 + n)))
            << tail;
    }
    for (const char* folder : {"Mountain Trip", "Second Day Hike", "Many Files Folder"}) {
        size_t named = 0;
        for (const auto& [path, r] : listing)
            if (r.IsFolder() && r.name && std::string(r.name) == folder) ++named;
        EXPECT_EQ(named, 1u) << folder;
    }
    volume.reset();
    EXPECT_EQ(test::Sha256File(image), before);
}

}  // namespace
}  // namespace vx
