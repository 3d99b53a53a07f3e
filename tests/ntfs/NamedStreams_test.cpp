// Named data streams (alternate data streams) are objects of their own,
// "file:stream" below their file, with their own size and runs, resident or
// not, live or deleted; recovery writes them beside their file under a safe
// name.
#include "tests/ntfs/NtfsFixtures.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::MustRun;
using test::Quote;

// Finds the first object whose own reported name equals the given text, or nullptr if none does.
// Streams are looked up this way because a stream's parent is its file, so PathOf would give
// "doc.txt/doc.txt:notes" rather than "doc.txt:notes".
const FoundObject* Named(const test::Analysis& a, const std::string& name) {
    for (const FoundObject& o : a.objects)
        if (a.NameOf(o) == name) return &o;
    return nullptr;
}

class NamedStreams : public ::testing::Test {
protected:
    // Builds a command line for the tool that is bound to this fixture's temporary folder and
    // scoped configuration.
    std::string Cli(const std::string& args) { return test::CliCommand(dir_.path(), config_, args); }
    test::TempDir dir_;
    test::ScopedConfig config_;
};

TEST_F(NamedStreams, ListedBelowTheirFileWithTheirOwnData) {
    const std::string image = dir_ / "ntfs.img", main = dir_ / "main.txt", notes = dir_ / "notes.txt",
                      thumb = dir_ / "thumb.bin";
    test::WriteFile(main, "main data\n");
    test::WriteFile(notes, "small stream");
    test::WriteFile(thumb, test::RandomBytes(30000, 9));
    MustRun("truncate -s 16M " + Quote(image) + " && mkntfs -F -Q -q " + Quote(image) + " >/dev/null 2>&1");
    // The first copy creates doc.txt with its unnamed data. Each -N copy adds a named stream to
    // that same file, so doc.txt ends up carrying three data streams.
    MustRun("ntfscp " + Quote(image) + " " + Quote(main) + " doc.txt && ntfscp -N notes " + Quote(image) + " " +
            Quote(notes) + " doc.txt && ntfscp -N thumb " + Quote(image) + " " + Quote(thumb) + " doc.txt");

    test::Analysis a = test::Analyse(image);
    const FoundObject* doc = a.ByPath("doc.txt");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(a.ReadAll(*doc), "main data\n");
    // The 12-byte notes stream is expected to stay resident, with no sector runs. The 30000-byte
    // thumb stream is expected to live in clusters.
    struct Case {
        const char* name;
        std::string data;
        bool resident;
    } cases[] = {{"doc.txt:notes", test::ReadFile(notes), true}, {"doc.txt:thumb", test::ReadFile(thumb), false}};
    for (const Case& c : cases) {
        const FoundObject* stream = Named(a, c.name);
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_TRUE(stream->Is(object_flag::Stream));
        // A stream is an object of its own with a distinct id. It is tied to its file only through
        // its parent.
        EXPECT_EQ(stream->parent, doc->id);
        EXPECT_NE(stream->id, doc->id);
        EXPECT_EQ(stream->size, c.data.size()) << c.name;
        EXPECT_EQ(a.ReadAll(*stream), c.data) << c.name;
        EXPECT_EQ(a.fs->SectorRuns(*stream).empty(), c.resident) << c.name;
    }

    // The command line lists them below the file and recovers them beside it.
    const std::string listing = MustRun(Cli("analyze --fs-only " + Quote(image)));
    // In the plain listing a stream is indented one level below its file. Each line ends with the
    // size in bytes: 10 for "main data\n" and 12 for "small stream".
    EXPECT_NE(listing.find("  doc.txt  10\n    doc.txt:notes  12\n"), std::string::npos) << listing;
    const std::string json = MustRun(Cli("analyze --fs-only --json " + Quote(image)));
    EXPECT_NE(json.find("\"path\": \"/doc.txt:thumb\""), std::string::npos) << json;
    const std::string out = dir_ / "out";
    MustRun(Cli("recover --fs-only " + Quote(image) + " --to " + Quote(out)));
    // Recovery writes each stream beside its file with the colon replaced by an underscore, so
    // doc.txt:notes becomes doc.txt_notes.
    EXPECT_EQ(MustRun("find " + Quote(out) + " -name 'doc.txt*' -type f | sed 's|.*/||' | sort"),
              "doc.txt\ndoc.txt_notes\ndoc.txt_thumb\n");
    std::string recovered = MustRun("find " + Quote(out) + " -name doc.txt_thumb");
    // find prints the path followed by a newline, which has to be removed before the path is
    // hashed.
    if (!recovered.empty()) recovered.pop_back();
    EXPECT_EQ(test::Sha256File(recovered), test::Sha256File(thumb));
}

TEST_F(NamedStreams, DeletedFileKeepsItsStreams) {
    const std::string image = dir_ / "ntfs.img", mount = dir_ / "mnt";
    {
        // The mount helper may not work on this machine; in that case the test is skipped and its
        // reason is reported.
        test::NtfsMount m(image, mount);
        if (!m.SkipReason().empty()) GTEST_SKIP() << m.SkipReason();
        test::WriteFile(mount + "/gone.txt", "gone\n");
        // The 8000 hex digits of 'a' make a 4000-byte value of 0xAA bytes, which is checked below.
        // The attribute is expected to appear as the stream gone.txt:thumb.
        MustRun("setfattr -n user.thumb -v 0x" + std::string(8000, 'a') + " " + Quote(mount + "/gone.txt"));
        // Syncing and unmounting before the block ends makes sure the deletion is written to the
        // image that Analyse then reads.
        MustRun("sync && rm " + Quote(mount + "/gone.txt") + " && umount " + Quote(mount));
    }
    test::Analysis a = test::Analyse(image);
    const FoundObject* gone = Named(a, "gone.txt");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->IsDeleted());
    const FoundObject* stream = Named(a, "gone.txt:thumb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsDeleted());
    EXPECT_EQ(stream->parent, gone->id);
    EXPECT_EQ(a.ReadAll(*stream), std::string(4000, '\xAA'));
}

}  // namespace
}  // namespace vx
