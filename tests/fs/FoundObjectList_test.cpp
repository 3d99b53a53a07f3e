/*
 * Exercises the found-object list that each CVolume keeps as its `collection`. Records from a
 * file-system walk go in through AddFromFileSystem; a parent id not yet seen gets a lost_folder
 * placeholder under "Lost folders", and that placeholder is reused when the real folder arrives.
 * Records found by content go in through AddLost under "Lost files" or a type-group folder, and
 * can be found again through the position index. Other tests cover cutting folder loops with
 * AttachUnreachable, id clashes between live and deleted folders, the FindById cursor,
 * ContainsDeleted marking, Clear, and reading while another thread writes.
 */
#include "objects/FoundObjectList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "analysis/ObjectTypes.h"
#include "common/Text.h"
#include "device/Volume.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

// Every entry gets size 10 and, unless told otherwise, only NameAssigned, so it is a live, named
// file.
FoundObject Entry(int32_t id, int32_t parent, const char* name, uint16_t flags = object_flag::NameAssigned,
                  uint64_t start = 0) {
    FoundObject r;
    r.id = id;
    r.parent = parent;
    r.name = name;
    r.flags = flags;
    r.start = start;
    r.size = 10;
    return r;
}

// Sorted, with a null name as "", so lists from CopyChildren compare without depending on their
// order.
std::vector<std::string> Names(const std::vector<FoundObject>& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.emplace_back(r.name ? r.name : "");
    std::sort(names.begin(), names.end());
    return names;
}

// notifier is declared before volume, so it is constructed first and destroyed last.
class FoundObjectListTest : public ::testing::Test {
protected:
    FoundObjectListTest() : volume(VolumeKind::Image, kDriveImage) {
        volume.SetId(-31);
        // Root id 0, so entries with parent 0 sit in the root and need no lost folder.
        list().rootId = 0;
    }
    CFoundObjectList& list() { return volume.collection; }
    test::RecordingNotifier notifier;
    CVolume volume;
};

TEST_F(FoundObjectListTest, OrphanGoesToLostFolderThatLaterBecomesTheRealFolder) {
    const uint16_t deleted = object_flag::NameAssigned | object_flag::Deleted;
    // Parent 1234 is not known yet, so adding the orphan also creates a placeholder folder for
    // that id.
    FoundObject* orphan = list().AddFromFileSystem(Entry(77, 1234, "OLD.TXT", deleted));
    ASSERT_NE(orphan, nullptr);
    FoundObject* lost = list().FindFolder(1234);
    ASSERT_NE(lost, nullptr);
    EXPECT_STREQ(lost->name, "lost_folder_1234");
    EXPECT_EQ(lost->parent, object_id::LostFolders);
    EXPECT_EQ(lost->flags, 0x93);
    // The lost folder is announced before the orphan that caused it.
    EXPECT_EQ(notifier.collectionCodes(), (std::vector<int>{kLostFolderCreated, kObjectAdded}));

    // The real folder with the placeholder's id takes over that record, with its name, parent and
    // flags.
    FoundObject* real = list().AddFromFileSystem(Entry(1234, 0, "DOCS", object_flag::NameAssigned | object_flag::Folder));
    EXPECT_EQ(real, lost) << "the lost folder record is reused";
    EXPECT_STREQ(real->name, "DOCS");
    EXPECT_EQ(real->parent, 0);
    EXPECT_FALSE(real->IsDeleted());
    // The mark the deleted child put on the placeholder stays after the takeover.
    EXPECT_TRUE(real->Is(object_flag::ContainsDeleted));
    EXPECT_EQ(Names(list().CopyChildren(1234)), std::vector<std::string>{"OLD.TXT"});
    EXPECT_TRUE(list().CopyChildren(object_id::LostFolders).empty());
    EXPECT_EQ(Names(list().CopyChildren(0)), std::vector<std::string>{"DOCS"});
    std::vector<int> codes = notifier.collectionCodes();
    // Skips the two codes from the first add.
    EXPECT_EQ(std::vector<int>(codes.begin() + 2, codes.end()), (std::vector<int>{kPlaceholderReplaced, kObjectAdded}));
}

TEST_F(FoundObjectListTest, AFileSharingAMissingFoldersClusterLeavesItsLostFolderAlone) {
    list().AddFromFileSystem(Entry(77, 1234, "CHILD.TXT", object_flag::NameAssigned | object_flag::Deleted));
    FoundObject* lost = list().FindFolder(1234);
    ASSERT_TRUE(lost);
    // A file with id 1234 is not a folder, so it gets a record of its own and the placeholder
    // keeps its child.
    FoundObject* file = list().AddFromFileSystem(Entry(1234, 0, "REUSED.BIN", object_flag::NameAssigned | object_flag::Deleted));
    EXPECT_NE(file, lost);
    EXPECT_STREQ(lost->name, "lost_folder_1234");
    EXPECT_EQ(lost->parent, object_id::LostFolders);
    EXPECT_EQ(Names(list().CopyChildren(1234)), std::vector<std::string>{"CHILD.TXT"});
}

// Records reached from the root folder and the two lost roots, through folder ids.
size_t Reachable(const CFoundObjectList& list, int32_t root) {
    // A depth-first walk from the root and both lost roots. The `expanded` set opens each folder
    // id at most once, so loops of folders still end.
    std::vector<int32_t> open{root, object_id::LostFolders, object_id::LostFiles};
    std::set<int32_t> expanded(open.begin(), open.end());
    size_t reached = 0;
    while (!open.empty()) {
        const int32_t id = open.back();
        open.pop_back();
        for (const FoundObject& r : list.CopyChildren(id)) {
            // Counts each child as it is listed, so a record reached through two parents would
            // count twice.
            ++reached;
            if (r.IsFolder() && expanded.insert(r.id).second) open.push_back(r.id);
        }
    }
    return reached;
}

TEST_F(FoundObjectListTest, LoopsOfFoldersAreCutAtADeletedFolderUnderALostFolder) {
    const uint16_t folder = object_flag::NameAssigned | object_flag::Folder;
    // 100 (deleted) and 200 (live) name each other as parents; 400 names itself.
    list().AddFromFileSystem(Entry(100, 200, "OLD", folder | object_flag::Deleted));
    list().AddFromFileSystem(Entry(200, 100, "LIVE", folder));
    list().AddFromFileSystem(Entry(300, 200, "IN LIVE.TXT"));
    list().AddFromFileSystem(Entry(400, 400, "SELF", folder));
    list().AddFromFileSystem(Entry(500, 400, "IN SELF.TXT"));
    list().AddFromFileSystem(Entry(600, 0, "TOP.TXT"));
    // Before any attaching, the loop and SELF are reachable from no root; only TOP.TXT is.
    EXPECT_LT(Reachable(list(), 0), 6u);

    // Two records are re-parented: one to break the 100/200 loop and one for 400, which names
    // itself.
    EXPECT_EQ(list().AttachUnreachable(), 2u);
    // Reachable counts children, and "Lost folders" is a child of the volume, not of any root it
    // walks.
    const size_t records = list().Count() - 1;  // all but "Lost folders" itself
    EXPECT_EQ(Reachable(list(), 0), records);
    ASSERT_NE(list().LostFoldersRootIfAny(), nullptr) << "made with the first lost folder";
    const FoundObject* old = list().FindFolder(100);
    ASSERT_NE(old, nullptr);
    const FoundObject* lost = list().FindFolder(old->parent);
    ASSERT_NE(lost, nullptr);
    EXPECT_STREQ(lost->name, "lost_folder_200") << "the deleted folder of the loop is cut";
    EXPECT_EQ(lost->parent, object_id::LostFolders);
    EXPECT_EQ(list().FindFolder(200)->parent, 100) << "the live folder stays in it";
    const FoundObject* self = list().FindFolder(400);
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(list().FindFolder(self->parent)->name, "lost_folder_400");
    EXPECT_EQ(list().AttachUnreachable(), 0u) << "nothing left to attach";
}

// The deleted folder with id 50 is added first; the live folder with the same id then takes over
// both the id and X.TXT.
TEST_F(FoundObjectListTest, AFolderSharingTheIdOfALiveOneKeepsNoneOfItsEntries) {
    const uint16_t folder = object_flag::NameAssigned | object_flag::Folder;
    // The deleted folder is met first, then the live folder on its cluster.
    list().AddFromFileSystem(Entry(30, 0, "A", folder));
    list().AddFromFileSystem(Entry(50, 30, "_LD", folder | object_flag::Deleted));
    list().AddFromFileSystem(Entry(60, 50, "X.TXT"));
    FoundObject* live = list().AddFromFileSystem(Entry(50, 0, "NEW", folder));
    EXPECT_EQ(live->id, 50);
    EXPECT_EQ(Names(list().CopyChildren(50)), std::vector<std::string>{"X.TXT"});
    EXPECT_EQ(list().FindFolder(50), live);
    std::vector<std::string> inA = Names(list().CopyChildren(30));
    ASSERT_EQ(inA, std::vector<std::string>{"_LD"});
    const FoundObject old = list().CopyChildren(30).front();
    EXPECT_NE(old.id, 50);
    // The deleted folder moves to an id of its own and keeps no children.
    EXPECT_TRUE(list().CopyChildren(old.id).empty());
    // A second folder on a live folder's cluster gets an id of its own.
    FoundObject* again = list().AddFromFileSystem(Entry(50, 30, "_LD2", folder | object_flag::Deleted));
    EXPECT_NE(again->id, 50);
    EXPECT_EQ(list().FindFolder(50), live);
}

TEST_F(FoundObjectListTest, NoLostParentForTheRootOrParentZero) {
    // Covers three cases: an entry whose own id is the root id, one whose parent is the root, and
    // one with parent 0. None of them makes a lost folder, so the count stays at 3.
    list().rootId = 2;
    list().AddFromFileSystem(Entry(2, 7, "ROOT", object_flag::Folder));  // own id is the root id
    list().AddFromFileSystem(Entry(9, 2, "A.TXT"));                       // parent is the root id
    list().AddFromFileSystem(Entry(10, 0, "B.TXT"));                      // parent 0
    EXPECT_EQ(list().Count(), 3u);
    EXPECT_EQ(list().FindFirstById(object_id::LostFolders), nullptr);
    EXPECT_TRUE(list().CopyChildren(object_id::LostFolders).empty());
}

TEST_F(FoundObjectListTest, EqualIdsMostRecentFirstThroughTheCursor) {
    list().AddFromFileSystem(Entry(5, 0, "first"));
    list().AddFromFileSystem(Entry(6, 0, "other"));
    list().AddFromFileSystem(Entry(5, 0, "second"));
    // Starting at -1, each call moves the cursor on through the records with id 5, newest first.
    int64_t cursor = -1;
    std::vector<std::string> seen;
    while (FoundObject* r = list().FindById(5, cursor)) seen.emplace_back(r->name);
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(list().FindById(5, cursor), nullptr) << "stays at the end";
}

TEST_F(FoundObjectListTest, MarkContainsDeletedStopsAtTheFirstMarkedAncestor) {
    list().AddFromFileSystem(Entry(3, 0, "A", object_flag::Folder));
    FoundObject* b = list().AddFromFileSystem(Entry(4, 3, "B", object_flag::Folder));
    FoundObject* c = list().AddFromFileSystem(Entry(5, 4, "C", object_flag::Folder));
    FoundObject* file = list().AddFromFileSystem(Entry(6, 5, "X.TXT", object_flag::Deleted));
    ASSERT_TRUE(file);
    for (int32_t id : {3, 4, 5}) EXPECT_TRUE(list().FindFolder(id)->Is(object_flag::ContainsDeleted)) << id;
    // Clear B's mark only: marking from C sets C (a folder) and B, then stops at A.
    c->flags &= uint16_t(~object_flag::ContainsDeleted);
    b->flags &= uint16_t(~object_flag::ContainsDeleted);
    list().MarkContainsDeleted(c);
    EXPECT_TRUE(c->Is(object_flag::ContainsDeleted));
    EXPECT_TRUE(b->Is(object_flag::ContainsDeleted));
    EXPECT_FALSE(file->Is(object_flag::ContainsDeleted)) << "a file never carries the mark";
}

TEST_F(FoundObjectListTest, LostFilesAndThePositionIndex) {
    list().AddFromFileSystem(Entry(9, 0, "LIVE.DOC", object_flag::NameAssigned, 4096));
    // Turning the index on indexes the record added before it, at start 4096.
    list().EnablePositionIndex(true);
    EXPECT_STREQ(list().FindByPosition(4096)->name, "LIVE.DOC") << "existing records are indexed when enabled";

    FoundObject lost;
    lost.start = 1048576;
    lost.flags = object_flag::Deleted | object_flag::FoundByContent;
    lost.type = 77;
    // Type 77 is not in the database, so the lost file is named from its start and filed directly
    // under "Lost files".
    FoundObject* first = list().AddLost(lost);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "lost_file_1048576");
    EXPECT_TRUE(first->Is(object_flag::NameAssigned));
    EXPECT_EQ(first->parent, object_id::LostFiles) << "a format the database does not know is still in the tree";

    // A second find at the same start returns the first record, flags it SeenAgain and sends
    // kSeenAgain.
    FoundObject* again = list().AddLost(lost);
    EXPECT_EQ(again, first) << "a second find at the same start is not added";
    EXPECT_TRUE(first->Is(object_flag::SeenAgain));
    EXPECT_EQ(notifier.collectionCodes().back(), kSeenAgain);

    FoundObject same = lost;
    same.start = 1048576 + 512;
    same.type = 12;
    // One lost file of another type right after the first, and one of type 77 far after both, for
    // the walks below.
    list().AddLost(same);
    same.start = 9 * 1048576;
    same.type = 77;
    list().AddLost(same);
    EXPECT_EQ(list().NextAfterPosition(4096), first);
    // NextAfterPosition takes the start of a record: 7 is the start of none, so it returns null
    // even though records lie after it.
    EXPECT_EQ(list().NextAfterPosition(1048576)->start, 1048576u + 512);
    EXPECT_EQ(list().NextAfterPosition(7), nullptr) << "nothing starts there";
    // NextOfSameType skips the type-12 record at +512 and reaches the next type-77 one.
    EXPECT_EQ(list().NextOfSameType(first)->start, 9u * 1048576);
    EXPECT_EQ(list().Count(), 5u) << "a live file, three lost ones and the Lost Files folder";
}

TEST_F(FoundObjectListTest, RootsAndClearLeaveEmbeddedRecordsAlone) {
    // The lost roots are made on first request, with the volume's id -31 as parent.
    FoundObject* lostFolders = list().LostFoldersRoot();
    EXPECT_EQ(lostFolders, list().LostFoldersRoot()) << "created once";
    EXPECT_STREQ(lostFolders->name, "Lost folders");
    EXPECT_EQ(lostFolders->flags, 0x92);
    EXPECT_EQ(lostFolders->parent, -31);
    EXPECT_STREQ(list().LostFilesRoot()->name, "Lost files");
    EXPECT_EQ(list().LostFilesRoot()->flags, 0x93);

    // The volume's own root record and a local record flagged Embedded are added next to one
    // record made with new.
    list().Add(&volume.rootRecord);
    FoundObject embedded = Entry(0, -31, ".", object_flag::Folder | object_flag::Embedded);
    list().Add(&embedded);
    list().Add(new FoundObject(Entry(8, 0, nullptr)));
    list().Clear();
    EXPECT_EQ(list().Count(), 0u);
    EXPECT_EQ(list().LostFoldersRootIfAny(), nullptr);
    // The embedded stack record is still intact after Clear, while the one made with new can no
    // longer be found.
    EXPECT_EQ(embedded.id, 0) << "embedded records survive Clear";
    EXPECT_EQ(list().FindFirstById(8), nullptr);
}

// One thread fills the list while another reads folders and follows ids;
// run under ThreadSanitizer this shows the guarding.
TEST_F(FoundObjectListTest, ReadersSeeConsistentSnapshotsWhileTheListGrows) {
    // 200 folders with 100 files each, so the writer runs long enough for the reader to overlap
    // it.
    constexpr int kFolders = 200, kPerFolder = 100;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int f = 0; f < kFolders; ++f) {
            list().AddFromFileSystem(Entry(1000 + f, 0, "DIR", object_flag::Folder));
            for (int i = 0; i < kPerFolder; ++i)
                list().AddFromFileSystem(Entry(100000 + f * kPerFolder + i, 1000 + f, "FILE.TXT"));
        }
        done = true;
    });
    size_t checks = 0;
    // The `checks == 0` test forces at least one pass even if the writer finishes before the
    // reader starts.
    while (!done || checks == 0) {
        for (int f = 0; f < kFolders; f += 17) {
            std::vector<FoundObject> children = list().CopyChildren(1000 + f);
            for (const FoundObject& c : children) {
                // A copied child list must never hold a record with another parent or a
                // half-written name.
                ASSERT_EQ(c.parent, 1000 + f);
                ASSERT_STREQ(c.name, "FILE.TXT");
            }
            ++checks;
        }
        list().FindFirstById(1000);
        std::this_thread::yield();
    }
    writer.join();
    // Each folder record plus its files: 200 × 101 = 20200.
    EXPECT_EQ(list().Count(), size_t(kFolders * (kPerFolder + 1)));
    EXPECT_EQ(list().CopyChildren(1005).size(), size_t(kPerFolder));
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Types come from the file-type database: a directory entry by its name's
// extension, a lost file by its format, named from the format's prefix and
// filed under its group's folder.
TEST(FoundObjectListTypes, TypesNamesAndGroupFoldersComeFromTheDatabase) {
    test::ScopedConfig config;
    FileTypes().EnsureLoaded();
    CVolume volume(VolumeKind::Image, kDriveImage);
    volume.SetId(-40);
    // Without this lookup the list assigns no types from names.
    volume.collection.SetTypeLookup(&LookupObjectType);
    FoundObject entry = Entry(9, 0, "report.Doc");
    FoundObject* doc = volume.collection.AddFromFileSystem(entry, false);
    // ".Doc" in mixed case still finds type 500 through its extension.
    EXPECT_EQ(doc->type, 500);

    const FileType* format = FileTypes().FindTypeById(500);
    ASSERT_TRUE(format);
    FoundObject lost;
    lost.start = 1048576;
    lost.type = 500;
    lost.flags = object_flag::FoundByContent;
    FoundObject* added = volume.collection.AddLost(lost, false);
    ASSERT_TRUE(added);
    // The name is the format's prefix, "_", the start, then the format's first extension in lower
    // case: for start 1048576 that is prefix_1048576.ext.
    EXPECT_EQ(std::string(added->name), format->NamePrefix() + "_1048576." + ToLowerAscii(FileTypeDatabase::FirstExtension(*format)));
    EXPECT_EQ(added->parent, format->GroupId());
    // The group's folder is made on demand under "Lost files" and titled with the database's group
    // title.
    FoundObject* group = volume.collection.FindFolder(format->GroupId());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->parent, object_id::LostFiles);
    EXPECT_EQ(std::string(group->name), FileTypes().GroupTitle(format->GroupId()));
}

}  // namespace
}  // namespace vx
