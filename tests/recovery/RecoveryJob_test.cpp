// The recovery engine over an image file, with hand-made found objects read
// raw from the image: chunking and progress, unreadable sectors, sizes of
// files found by content, folders, names, overwriting and stopping.
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>

#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "objects/FoundObjectList.h"
#include "platform/Shell.h"
#include "recovery/RecoveryJob.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::LogMark;
using test::ScopedConfig;
using test::ScopedFaultySectors;
using test::TempDir;

// One mebibyte; the 12 MiB source image, the 2 MiB chunk reads and every offset below are built
// from it.
constexpr uint64_t kMiB = 1024 * 1024;

// Compares file bytes without printing them.
testing::AssertionResult Same(const std::string& got, const std::string& expected) {
    // Equal strings pass. Otherwise the failure gives both sizes and the index of the first
    // differing byte, so megabytes of random content never reach the log. For "abc" against "abd"
    // the loop stops at 2; when one string is a prefix of the other it stops at the shorter size.
    if (got == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size()
                                       << ", first difference at " << at;
}

// Answers every question the engine asks and counts them.
class Answers : public test::RecordingNotifier {
public:
    // Records the question and the object's name, then runs duringQuestion while the question is
    // still open, so a test can act mid-question, for example by stopping the job. It then returns
    // the preset answer.
    ProbableSizeAnswer AskProbableSize(CVolume*, const FoundObject& object,
                                       const ProbableSizeQuestion& question) override {
        questions.push_back(question);
        asked.push_back(object.name);
        if (duringQuestion) duringQuestion();
        return size;
    }
    // Counts every overwrite question and gives the same preset answer to each one.
    bool ConfirmOverwrite(const std::string&) override {
        ++overwriteQuestions;
        return overwrite;
    }
    // Keeps the text shown. With no otherFolder set it declines; otherwise it fills in the folder
    // and accepts.
    bool AskOtherDestination(const std::string& text, std::string& folder) override {
        destinationTexts.push_back(text);
        if (otherFolder.empty()) return false;
        folder = otherFolder;
        return true;
    }
    // Collects each error as "caption: text" instead of showing it.
    void ShowError(const std::string& caption, const std::string& text) override { errors.push_back(caption + ": " + text); }

    // Preset reply to every size question. The tests set its fields in the order button, rule,
    // scope, custom size in bytes.
    ProbableSizeAnswer size;
    std::function<void()> duringQuestion;
    std::vector<ProbableSizeQuestion> questions;
    std::vector<std::string> asked;
    bool overwrite = false;
    int overwriteQuestions = 0;
    std::string otherFolder;
    std::vector<std::string> destinationTexts;
    std::vector<std::string> errors;
};

// Two built-in formats of the file-type database.
constexpr int16_t kJpeg = 83;
constexpr int16_t kZip = 300;

// Each test gets a fresh volume on one shared image, a destination in its own temporary folder and
// fixed settings. The file-type database is shared by the whole process, so changes to it must be
// undone.
class RecoveryJobTest : public ::testing::Test {
protected:
    // Runs once for the suite. It writes 12 MiB of seeded random bytes as the source image and
    // keeps their SHA-256, so the suite's end can prove no test wrote to the source.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        image_ = *dir_ / "source.img";
        content_ = test::RandomBytes(12 * kMiB, 7);
        test::WriteFile(image_, content_);
        imageSha_ = test::Sha256File(image_);
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(test::Sha256File(image_), imageSha_) << "the source image changed";
        delete dir_;
    }

    // The ScopedConfig member gives each test its own settings. Recovered files go to work_/out,
    // and retry attempts are set to zero.
    void SetUp() override {
        volume_ = Computer().OpenSource(image_);
        ASSERT_TRUE(volume_);
        out_ = work_ / "out";
        Settings().SetText(settings_offset::DestinationFolder, 4096, out_);
        Settings().SetWord(settings_offset::RetryAttempts, 0);
        FileTypes().EnsureLoaded();
        jpeg_ = FileTypes().FindTypeById(kJpeg);
        zip_ = FileTypes().FindTypeById(kZip);
        ASSERT_TRUE(jpeg_ && zip_);
        // The original typical sizes are kept so TearDown can restore them.
        jpegKb_ = jpeg_->TypicalSizeKb();
        zipKb_ = zip_->TypicalSizeKb();
        // Small typical sizes keep the files small.
        SetTypical(jpeg_, 64);
        SetTypical(zip_, 1);
    }
    // Restores both types' typical sizes and clears their size rules. RememberedScopes stores a
    // custom rule and size in the JPEG type, and without this reset later tests would get answers
    // without being asked.
    void TearDown() override {
        // The database lives for the process: leave it as found.
        for (auto [type, kb] : {std::pair{jpeg_, jpegKb_}, std::pair{zip_, zipKb_}}) {
            // Null when an assertion in SetUp failed before the type lookup.
            if (!type) continue;
            SetTypical(type, kb);
            type->SetSizeRule(0);
        }
    }
    // The typical size is stored in KiB; 64 gives 65536 bytes.
    static void SetTypical(FileType* type, int32_t kb) { type->SetWord(file_type_offset::TypicalSize, uint32_t(kb)); }

    // A record of the volume's collection (so that parents resolve).
    FoundObject* Add(uint64_t start, uint64_t size, const std::string& name, uint16_t flags = 0, int32_t id = 0,
                     int32_t parent = 0, int16_t type = 0) {
        // The record goes into the volume's own collection, so parent ids resolve to folders added
        // the same way. An id of 0 takes the next number from 1000 upward, which keeps generated
        // ids apart from explicit ones such as 200 or 300.
        auto* record = new FoundObject;
        record->start = start;
        record->size = size;
        record->name = volume_->collection.OwnName(name);
        record->flags = flags;
        record->id = id ? id : nextId_++;
        record->parent = parent;
        record->type = type;
        volume_->collection.Add(record, true);
        return record;
    }
    // A deleted file found by content, filed under the lost-files folder with an unknown size by
    // default. This is the kind of object that makes the engine ask the size question.
    FoundObject* Lost(uint64_t start, const std::string& name, int16_t type, uint64_t size = kSizeUnknown) {
        return Add(start, size, name, object_flag::FoundByContent | object_flag::Deleted, 0, object_id::LostFiles, type);
    }
    // One run over the given list. A job may be run several times, and each run replaces its
    // object list. StartRecovery returns 1 when the run starts; Wait blocks until it ends.
    void Run(CRecoveryJob& job, std::vector<FoundObject*> list) {
        job.objects = std::move(list);
        ASSERT_EQ(job.StartRecovery(volume_.get()), 1);
        job.Wait();
        ASSERT_TRUE(job.Finished());
    }
    // The bytes a recovered file must contain: the image content at the same offsets.
    static std::string Slice(uint64_t start, uint64_t size) { return content_.substr(start, size); }
    // Uses lstat, so a symbolic link counts as existing even when its target does not.
    bool Exists(const std::string& path) const {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0;
    }

    static TempDir* dir_;
    static std::string image_, content_, imageSha_;
    TempDir work_;
    ScopedConfig config_;
    Answers answers_;
    FileType* jpeg_ = nullptr;
    FileType* zip_ = nullptr;
    int32_t jpegKb_ = 0, zipKb_ = 0;
    std::unique_ptr<CVolume> volume_;
    std::string out_;
    int32_t nextId_ = 1000;
};

// Shared by all tests of the suite and set in SetUpTestSuite.
TempDir* RecoveryJobTest::dir_ = nullptr;
std::string RecoveryJobTest::image_, RecoveryJobTest::content_, RecoveryJobTest::imageSha_;

// 5 MiB read in 2 MiB chunks gives chunks of 2, 2 and 1 MiB. onChunk sees the progress before each
// chunk: 0 of 5, 2 of 5 = 40 % and 4 of 5 = 80 %. The end of the run sets 100.
TEST_F(RecoveryJobTest, FiveMiBAreThreeChunksWithTheirPercentages) {
    FoundObject* file = Add(3 * kMiB, 5 * kMiB, "big.bin");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    std::vector<int> progress;
    job.onChunk = [&](const CRecoveryJob& j) { progress.push_back(j.CurrentProgress()); };
    LogMark mark;
    Run(job, {file});
    EXPECT_EQ(progress, (std::vector<int>{0, 40, 80}));
    EXPECT_EQ(job.CurrentProgress(), 100);
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/big.bin"), Slice(3 * kMiB, 5 * kMiB)));
    EXPECT_TRUE(mark.Contains("Recovering file: big.bin [from \"source.img:/\" to \"" + out_ + "/\"]"));
    EXPECT_TRUE(mark.Contains("Recovery finished!"));
    EXPECT_EQ(job.Outcomes(), std::vector<RecoveryOutcome>{RecoveryOutcome::Written});
    // Totals count the bytes written, here the whole 5 MiB.
    EXPECT_EQ(job.Totals().bytes, 5 * kMiB);
}

// (1 MiB + 2 MiB + 153600) / 512 = sector 6444, which lies 2 MiB + 153600 bytes into the file and
// so inside its second chunk. The log shows that chunk's 2 MiB read returning nothing. Even so,
// only that sector's 512 bytes may come out as zeros, and every other byte stays at its offset.
TEST_F(RecoveryJobTest, UnreadableSectorBecomesZerosAndEveryOtherByteKeepsItsOffset) {
    const uint64_t start = 1 * kMiB, size = 5 * kMiB + 1000;
    const uint64_t badSector = (start + 2 * kMiB + 300 * 512) / 512;  // inside the second chunk
    FoundObject* file = Add(start, size, "damaged.bin");
    ScopedFaultySectors faulty(image_, {badSector});
    volume_->Close();
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    LogMark mark;
    Run(job, {file});
    std::string expected = Slice(start, size);
    // 6444 × 512 − 1048576 = 2250752, the sector's offset inside the file.
    const uint64_t at = badSector * 512 - start;
    expected.replace(at, 512, std::string(512, '\0'));
    const std::string got = test::ReadFile(out_ + "/damaged.bin");
    ASSERT_EQ(got.size(), size);
    EXPECT_TRUE(got == expected) << "the recovered file differs outside the unreadable sector";
    EXPECT_TRUE(mark.Contains("FileRecovery: ReadedSize = 0, ReqSize = 2097152)"));
    // A file with a zero-filled gap counts as Short and adds one unreadable sector to the totals.
    EXPECT_EQ(job.Outcomes(), std::vector<RecoveryOutcome>{RecoveryOutcome::Short});
    EXPECT_EQ(job.Totals().unreadableSectors, 1u);
}

// Bad sectors run from 8 MiB / 512 = 16384 to (8 MiB + 3000) / 512 = 16389, which covers every
// sector of the 3000-byte file. The partial output is removed, and the next object is still
// written. Outcomes follow the list order.
TEST_F(RecoveryJobTest, FileWhoseEveryReadFailsIsDeleted) {
    const uint64_t start = 8 * kMiB, size = 3000;
    std::set<uint64_t> bad;
    for (uint64_t s = start / 512; s <= (start + size) / 512; ++s) bad.insert(s);
    FoundObject* dead = Add(start, size, "dead.bin");
    FoundObject* alive = Add(0, 700, "alive.bin");
    ScopedFaultySectors faulty(image_, bad);
    volume_->Close();
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {dead, alive});
    EXPECT_FALSE(Exists(out_ + "/dead.bin"));
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/alive.bin"), Slice(0, 700)));
    EXPECT_EQ(job.Outcomes(), (std::vector<RecoveryOutcome>{RecoveryOutcome::Failed, RecoveryOutcome::Written}));
}

// A zero-length object still produces an empty file and counts as Written.
TEST_F(RecoveryJobTest, ZeroSizeFileIsKeptEmpty) {
    FoundObject* empty = Add(4096, 0, "empty.txt");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {empty});
    ASSERT_TRUE(Exists(out_ + "/empty.txt"));
    EXPECT_EQ(test::ReadFile(out_ + "/empty.txt"), "");
    EXPECT_EQ(job.Outcomes(), std::vector<RecoveryOutcome>{RecoveryOutcome::Written});
}

// Three cases. With confirmation off, the file is replaced without asking. With confirmation on
// and a yes, it is replaced. With confirmation on and a no, the user's file stays and the
// recovered copy takes the name "twice (1).txt". The output folder is deleted first, so each
// case's first run writes a fresh file.
TEST_F(RecoveryJobTest, SameObjectTwice) {
    FoundObject* file = Add(512, 2000, "twice.txt");
    const std::string path = out_ + "/twice.txt";
    struct Case {
        bool confirmSetting;
        bool answer;
        bool replaced;
    } cases[] = {{false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "confirm " << c.confirmSetting << " answer " << c.answer);
        test::MustRun("rm -rf " + test::Quote(out_));
        Settings().SetFlag(settings_offset::ConfirmFileOverwrite, c.confirmSetting);
        answers_.overwrite = c.answer;
        CRecoveryJob job(CRecoveryJob::Kind::Recovery);
        Run(job, {file});
        // Makes the file differ from what the job wrote, so replacing and keeping can be told
        // apart.
        test::WriteFile(path, "edited by the user");
        LogMark mark;
        Run(job, {file});
        EXPECT_TRUE(mark.Contains("File: " + path + " exists"));
        if (c.replaced) {
            EXPECT_TRUE(Same(test::ReadFile(path), Slice(512, 2000)));
            EXPECT_FALSE(Exists(out_ + "/twice (1).txt"));
        } else {
            EXPECT_EQ(test::ReadFile(path), "edited by the user");
            EXPECT_TRUE(Same(test::ReadFile(out_ + "/twice (1).txt"), Slice(512, 2000)));
        }
    }
}

// Two objects of the same name in one run: the second becomes "a (1).txt" even with overwrite
// confirmation off.
TEST_F(RecoveryJobTest, OneRunNeverReplacesAFileItWrote) {
    Settings().SetFlag(settings_offset::ConfirmFileOverwrite, false);
    FoundObject* live = Add(0, 100, "a.txt");
    FoundObject* deleted = Add(1024, 100, "a.txt", object_flag::Deleted);
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {live, deleted});
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/a.txt"), Slice(0, 100)));
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/a (1).txt"), Slice(1024, 100)));
}

// Slashes and control characters (bell, escape, tab, newline) each become '_'. The names "." and
// ".." and the empty name get a leading '_'. A 304-character name is cut to 251 'n' plus ".jpg",
// 255 in all. Folder names follow the same rules, so ".." becomes "_.." and "/etc" becomes "_etc".
TEST_F(RecoveryJobTest, CraftedNamesStayInsideTheDestination) {
    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    const std::string longName = std::string(300, 'n') + ".jpg";
    struct Case {
        std::string folder, name, expected;
    } cases[] = {
        {"", "../../etc/x", ".._.._etc_x"},
        {"", "a/b", "a_b"},
        {"f", "..", "f/_.."},
        {"", ".", "_."},
        {"", "", "_"},
        {"", "bell\a\x1b[2Jtab\tnl\n", "bell__[2Jtab_nl_"},
        {"", longName, std::string(251, 'n') + ".jpg"},
        {"..", "up.txt", "_../up.txt"},
        {"../..", "up2.txt", ".._../up2.txt"},
        {"/etc", "abs.txt", "_etc/abs.txt"},
    };
    std::vector<FoundObject*> list;
    uint64_t start = 0;
    for (const Case& c : cases) {
        int32_t parent = 0;
        // A size-0 folder record is added only when the case has a folder; the file record names
        // it as its parent.
        if (!c.folder.empty()) parent = Add(0, 0, c.folder, object_flag::Folder)->id;
        list.push_back(Add(start, 100, c.name, 0, 0, parent));
        // Files lie 4096 bytes apart, so each expected slice differs from the others.
        start += 4096;
    }
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, list);
    start = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(Same(test::ReadFile(out_ + "/" + c.expected), Slice(start, 100))) << c.expected;
        start += 4096;
    }
    // The work folder must hold only the output folder, and every file of every case must be
    // inside it: nothing was written beside or above the destination.
    EXPECT_EQ(test::MustRun("find " + test::Quote(work_.path()) + " -mindepth 1 -maxdepth 1"), out_ + "\n");
    EXPECT_EQ(test::MustRun("find " + test::Quote(work_.path()) + " -type f | wc -l"),
              std::to_string(std::size(cases)) + "\n");
}

// out/Docs is made a link to an outside folder and out/top.txt a link to an outside file. The
// engine must not write through either link: it picks "Docs (1)" and "top (1).txt" instead, and
// the outside folder keeps only its untouched file.
TEST_F(RecoveryJobTest, NeverFollowsALinkBelowTheDestination) {
    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    Settings().SetFlag(settings_offset::ConfirmFileOverwrite, false);
    TempDir outside;
    test::MustRun("mkdir -p " + test::Quote(out_) + " && ln -s " + test::Quote(outside.path()) + " " +
                  test::Quote(out_ + "/Docs") + " && ln -s " + test::Quote(outside / "victim") + " " +
                  test::Quote(out_ + "/top.txt"));
    test::WriteFile(outside / "victim", "keep me");
    FoundObject* docs = Add(0, 0, "Docs", object_flag::Folder);
    FoundObject* inDocs = Add(0, 100, "victim", 0, 0, docs->id);
    FoundObject* top = Add(4096, 100, "top.txt");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {inDocs, top});
    EXPECT_EQ(test::ReadFile(outside / "victim"), "keep me");
    EXPECT_EQ(test::MustRun("ls " + test::Quote(outside.path())), "victim\n");
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/Docs (1)/victim"), Slice(0, 100)));
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/top (1).txt"), Slice(4096, 100)));
}

// Windows file times count 100 ns steps from 1601, which lies 11644473600 seconds before 1970. So
// Unix time t becomes (t + 11644473600) × 10^7, and the recovered files must show t again.
TEST_F(RecoveryJobTest, FolderStructureTimesAndFlatMode) {
    // 2021-03-04 05:06:08 UTC and 2020-01-01 00:00:00 UTC as Windows file times.
    const uint64_t modified = (1614834368ULL + 11644473600ULL) * 10000000ULL;
    const uint64_t folderTime = (1577836800ULL + 11644473600ULL) * 10000000ULL;
    // Docs (200) holds the deleted folder Old (201) and the empty folder Empty (202); notes.txt
    // (300) lies in Old; top.txt sits at the root.
    FoundObject* docs = Add(0, 0, "Docs", object_flag::Folder, 200);
    docs->modified = docs->accessed = folderTime;
    FoundObject* old = Add(0, 0, "Old", object_flag::Folder | object_flag::Deleted, 201, 200);
    old->modified = old->accessed = folderTime;
    FoundObject* empty = Add(0, 0, "Empty", object_flag::Folder, 202, 200);
    empty->modified = folderTime;
    FoundObject* notes = Add(8192, 777, "notes.txt", object_flag::Deleted, 300, 201);
    notes->created = notes->modified = notes->accessed = modified;
    FoundObject* top = Add(0, 10, "top.txt", 0, 301, 0);

    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {notes, top, empty, docs});
    struct stat st{};
    ASSERT_EQ(::stat((out_ + "/Docs/Old/notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1614834368);
    EXPECT_EQ(st.st_atime, 1614834368);
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/Docs/Old/notes.txt"), Slice(8192, 777)));
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/top.txt"), Slice(0, 10)));
    for (const char* folder : {"/Docs", "/Docs/Old", "/Docs/Empty"}) {
        ASSERT_EQ(::stat((out_ + folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mtime, 1577836800) << folder;
    }
    // Index 2 is Empty, the third object of the list.
    EXPECT_EQ(job.Outcomes()[2], RecoveryOutcome::Folder);

    Settings().SetFlag(settings_offset::KeepFolderStructure, false);
    // A second destination keeps the flat run's output apart from the tree written above.
    const std::string flat = work_ / "flat";
    Settings().SetText(settings_offset::DestinationFolder, 4096, flat);
    Run(job, {notes, top});
    EXPECT_EQ(test::MustRun("cd " + test::Quote(flat) + " && find . | sort"), ".\n./notes.txt\n./top.txt\n");
}

// From a.jpg at 1 MiB, the next object is b.zip at 1.5 MiB, 0.5 MiB away, and the next JPEG is
// c.jpg at 3 MiB, 2 MiB away. d.zip has no later ZIP. The untyped object at 11 MiB has nothing
// after it. A custom 5 MiB from 11 MiB is cut to the 1 MiB left in the 12 MiB image.
TEST_F(RecoveryJobTest, SizeRulesOfFilesFoundByContent) {
    // Lost files at 1 MiB (JPEG), 1.5 MiB (ZIP), 3 MiB (JPEG), 3.5 MiB (ZIP).
    FoundObject* a = Lost(1 * kMiB, "a.jpg", kJpeg);
    Lost(kMiB + kMiB / 2, "b.zip", kZip);
    Lost(3 * kMiB, "c.jpg", kJpeg);
    FoundObject* d = Lost(3 * kMiB + kMiB / 2, "d.zip", kZip);
    FoundObject* untyped = Lost(11 * kMiB, "x.unknownext", 0);
    // The same names are written again in each case, so overwriting must not stop on a question.
    Settings().SetFlag(settings_offset::ConfirmFileOverwrite, false);
    struct Case {
        FoundObject* object;
        uint32_t rule;
        uint64_t custom;
        uint64_t size;
    } cases[] = {
        {a, kSizeRuleTypical, 0, 64 * 1024},
        {a, kSizeRuleNextAny, 0, kMiB / 2},
        {a, kSizeRuleNextSame, 0, 2 * kMiB},
        {a, kSizeRuleCustom, 3072, 3072},
        {d, kSizeRuleNextSame, 0, 1024},        // no next zip: the typical size
        {untyped, kSizeRuleNextAny, 0, 0},      // no next object and no type: nothing to go by
        {untyped, kSizeRuleCustom, 5 * kMiB, kMiB},  // never past the end of the volume
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object->name << " rule " << c.rule);
        // Each case starts from an unknown size, because a finished run stores the chosen size in
        // the record.
        c.object->size = kSizeUnknown;
        // The scope is 0, meaning this file only, so nothing is remembered between cases.
        answers_.size = {kSizeOk, c.rule, 0, c.custom};
        CRecoveryJob job(CRecoveryJob::Kind::Recovery);
        Run(job, {c.object});
        EXPECT_EQ(c.object->size, c.size);
        EXPECT_TRUE(Same(test::ReadFile(out_ + "/" + c.object->name), Slice(c.object->start, c.size)));
    }
    // The question shows the three candidates.
    ASSERT_FALSE(answers_.questions.empty());
    EXPECT_EQ(answers_.questions[0].typeName, jpeg_->DisplayName());
    EXPECT_EQ(answers_.questions[0].typicalSize, 64u * 1024);
    EXPECT_EQ(answers_.questions[0].nextAnyDistance, kMiB / 2);
    EXPECT_EQ(answers_.questions[0].nextSameDistance, 2 * kMiB);
}

// A size the scan already found (5000) does not stop the question; the preset answer's typical 64
// KiB replaces it.
TEST_F(RecoveryJobTest, SizeDeterminedByTheScanStillAsks) {
    FoundObject* bmp = Lost(2 * kMiB, "picture.jpg", kJpeg, 5000);
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {bmp});  // the receiver's preset answer: OK, typical size, this file only
    EXPECT_EQ(answers_.questions.size(), 1u);
    EXPECT_EQ(bmp->size, 64u * 1024);
}

// Scope 1 covers the whole type. It is stored in the JPEG type itself: the rule becomes Custom and
// the typical size becomes 10240 / 1024 = 10 KiB. So j2 gets its size without a question, while
// the ZIP is still asked.
TEST_F(RecoveryJobTest, RememberedScopes) {
    FoundObject* j1 = Lost(1 * kMiB, "j1.jpg", kJpeg);
    FoundObject* j2 = Lost(2 * kMiB, "j2.jpg", kJpeg);
    FoundObject* z1 = Lost(3 * kMiB, "z1.zip", kZip);
    FoundObject* j3 = Lost(4 * kMiB, "j3.jpg", kJpeg);

    // "All files of this type" with the custom size: later JPEGs get it without a question.
    answers_.size = {kSizeOk, kSizeRuleCustom, 1, 10240};
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    Run(job, {j1, j2, z1});
    EXPECT_EQ(answers_.asked, (std::vector<std::string>{"j1.jpg", "z1.zip"}));
    EXPECT_EQ(jpeg_->SizeRule(), int32_t(kSizeRuleCustom));
    EXPECT_EQ(jpeg_->TypicalSizeKb(), 10);
    EXPECT_EQ(j2->size, 10240u);

    // "All files of any type": every later object of the job, in later runs too.
    answers_.asked.clear();
    // The type's stored rule is cleared, so the any-type scope is the only thing remembered.
    jpeg_->SetSizeRule(0);
    for (FoundObject* o : {j1, j2, z1, j3}) o->size = kSizeUnknown;
    // Scope 2 covers every type and is kept on the job, in anyTypeRule and anyTypeCustomKb = 20480
    // / 1024 = 20. It lasts across the job's later runs.
    answers_.size = {kSizeOk, kSizeRuleCustom, 2, 20480};
    Run(job, {j1});
    Run(job, {j2, z1, j3});
    EXPECT_EQ(answers_.asked, std::vector<std::string>{"j1.jpg"});
    EXPECT_EQ(job.anyTypeRule.load(), kSizeRuleCustom);
    EXPECT_EQ(job.anyTypeCustomKb.load(), 20);
    for (FoundObject* o : {j1, j2, z1, j3}) EXPECT_EQ(o->size, 20480u) << o->name;

    // Another job remembers nothing of it.
    answers_.asked.clear();
    j3->size = kSizeUnknown;
    // The any-type answer lives on the job, so a new job asks again.
    CRecoveryJob other(CRecoveryJob::Kind::Recovery);
    Run(other, {j3});
    EXPECT_EQ(answers_.asked, std::vector<std::string>{"j3.jpg"});
}

// The first run skips skip.jpg after the question and also skips unknown.txt, an ordinary file of
// unknown size. The second run cancels at the question. "Skipped" appears once in the log, and
// Outcomes holds only the last run's single object, recorded as Skipped even though it was
// canceled.
TEST_F(RecoveryJobTest, SkipCancelAndUnknownSize) {
    FoundObject* skip = Lost(1 * kMiB, "skip.jpg", kJpeg);
    FoundObject* unknown = Add(5 * kMiB, kSizeUnknown, "unknown.txt");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    LogMark mark;
    answers_.size.button = kSizeSkip;
    Run(job, {skip, unknown});
    answers_.size.button = kSizeCancel;
    Run(job, {skip});
    EXPECT_EQ(mark.Count("FileRecovery: File 'skip.jpg' skipped"), 1u);
    EXPECT_TRUE(mark.Contains("FileRecovery: File 'skip.jpg' canceled"));
    EXPECT_TRUE(mark.Contains("FileRecovery: File 'unknown.txt' skipped"));
    EXPECT_FALSE(Exists(out_ + "/skip.jpg"));
    EXPECT_FALSE(Exists(out_ + "/unknown.txt"));
    EXPECT_EQ(job.Outcomes(), std::vector<RecoveryOutcome>{RecoveryOutcome::Skipped});
}

// A 6 MiB file takes three chunks. A stop asked for during the first chunk's callback lets that
// chunk finish, so 2 MiB are written. The run then logs both "aborted" and "finished" and never
// reaches the next object.
TEST_F(RecoveryJobTest, StopJobEndsTheRunAfterTheChunk) {
    FoundObject* big = Add(0, 6 * kMiB, "big.bin");
    FoundObject* next = Add(0, 100, "next.bin");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    int chunks = 0;
    job.onChunk = [&](const CRecoveryJob&) {
        if (++chunks == 1) job.StopJob();
    };
    LogMark mark;
    Run(job, {big, next});
    EXPECT_EQ(chunks, 1);
    EXPECT_TRUE(mark.Contains("FileRecovery: Work stoped by work flag"));
    EXPECT_TRUE(mark.Contains("Recovery aborted!"));
    EXPECT_TRUE(mark.Contains("Recovery finished!"));
    EXPECT_TRUE(Same(test::ReadFile(out_ + "/big.bin"), Slice(0, 2 * kMiB)));
    EXPECT_FALSE(Exists(out_ + "/next.bin"));
    // A second run in the same process runs to its end.
    job.onChunk = nullptr;
    Run(job, {next});
    EXPECT_TRUE(Exists(out_ + "/next.bin"));
}

// A stop asked for while the size question is open is not lost.
TEST_F(RecoveryJobTest, StopDuringTheSizeQuestionHolds) {
    // A custom 5 MiB is chosen, but the stop asked for during the question still ends the run
    // after one 2 MiB chunk.
    FoundObject* lost = Lost(0, "lost.jpg", kJpeg);
    FoundObject* next = Add(0, 100, "next.bin");
    CRecoveryJob job(CRecoveryJob::Kind::Recovery);
    answers_.size = {kSizeOk, kSizeRuleCustom, 0, 5 * kMiB};
    answers_.duringQuestion = [&] { job.StopJob(); };
    LogMark mark;
    Run(job, {lost, next});
    EXPECT_TRUE(mark.Contains("FileRecovery: Work stoped by work flag"));
    EXPECT_TRUE(mark.Contains("Recovery aborted!"));
    EXPECT_EQ(test::ReadFile(out_ + "/lost.jpg").size(), 2 * kMiB);
    EXPECT_FALSE(Exists(out_ + "/next.bin"));
}

// A TryOpen job writes into the temporary folder and hands only the last file to the open handler.
// The handler here records the path and reports that no application is associated, which is logged
// as a failure; no "finished" line appears. Only the opened file is tracked as temporary, so
// deleting removes it and leaves first.txt.
TEST_F(RecoveryJobTest, TryOpenOpensTheLastFileAndOffersToDeleteIt) {
    const std::string temporary = work_ / "tmp";
    Settings().SetText(settings_offset::TemporaryFolder, 4096, temporary);
    std::vector<std::string> opened;
    SetOpenHandler([&](const std::string& path) {
        opened.push_back(path);
        return OpenResult::NoApplication;
    });
    FoundObject* first = Add(0, 100, "first.txt");
    FoundObject* last = Add(512, 100, "last.doc");
    CRecoveryJob job(CRecoveryJob::Kind::TryOpen);
    job.objects = {first, last};
    LogMark mark;
    ASSERT_EQ(job.StartTryOpen(volume_.get()), 1);
    job.Wait();
    // The handler captures the local vector by reference, so it is removed before the vector goes
    // out of scope.
    SetOpenHandler(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{temporary + "/last.doc"});
    EXPECT_TRUE(mark.Contains("Opening file: \"" + temporary +
                              "/last.doc\" failed! No application associated with this file"));
    EXPECT_FALSE(mark.Contains("Recovery finished!"));
    EXPECT_EQ(job.TemporaryFiles(), std::vector<std::string>{temporary + "/last.doc"});
    answers_.answer = true;
    EXPECT_EQ(job.DeleteTemporaryFiles(), 1);
    EXPECT_FALSE(Exists(temporary + "/last.doc"));
    EXPECT_TRUE(Exists(temporary + "/first.txt"));
}

}  // namespace
}  // namespace vx
