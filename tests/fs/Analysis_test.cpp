// The analysis controller: a whole analysis on its thread with its lines and
// events, the queue, whole disks, and stopping while another thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/SectorReader.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "tests/fs/FatFixture.h"

namespace vx {
namespace {

using test::Quote;

// Calls `beforeRead` before every read of any source opened while alive.
class ScopedReadHook {
public:
    // Wraps each reader the factory builds while this object lives. Readers opened before it keep
    // reading directly.
    explicit ScopedReadHook(std::function<void()> beforeRead) {
        // The lambda copies `beforeRead` into itself and then into each `Hooked` reader, so the
        // hook still works after this constructor returns.
        SetSectorReaderFactory([beforeRead](const std::string& path, std::string* error) -> std::unique_ptr<ISectorReader> {
            struct Hooked : ISectorReader {
                std::unique_ptr<ISectorReader> inner;
                std::function<void()> hook;
                // Runs the hook before the read and then forwards the read unchanged. A delay or
                // gate in the hook holds back every read, while the bytes and error code stay
                // those of the POSIX reader.
                int64_t ReadAt(void* b, size_t n, uint64_t p, int* e) override {
                    hook();
                    return inner->ReadAt(b, n, p, e);
                }
                uint64_t Size() const override { return inner->Size(); }
            };
            // If the POSIX open fails, the factory returns null and leaves `error` as that opener
            // set it, so a missing path still fails as it would without the hook.
            auto inner = OpenPosixSectorReader(path, error);
            if (!inner) return nullptr;
            auto hooked = std::make_unique<Hooked>();
            hooked->inner = std::move(inner);
            hooked->hook = beforeRead;
            return hooked;
        });
    }
    // Resetting the factory lets later tests open plain readers. It also stops reads from reaching
    // a hook whose captures are gone; ScopedGatedSource's hook captures `this`.
    ~ScopedReadHook() { SetSectorReaderFactory(nullptr); }
};

// Every read of the source takes `delayMs` more.
class ScopedSlowSource : ScopedReadHook {
public:
    // Each read sleeps `delayMs` first. With 10 ms per read and 300 folders, the file-system phase
    // lasts long enough for the tests to act while it runs.
    explicit ScopedSlowSource(int delayMs)
        : ScopedReadHook([delayMs] { std::this_thread::sleep_for(std::chrono::milliseconds(delayMs)); }) {}
};

// Every read of the source waits while the gate is closed (at most 10 s, so
// that code which waits for the reader still ends).
class ScopedGatedSource : ScopedReadHook {
public:
    // The hook calls Pass on the analysis thread while the test flips `closed` on its own thread,
    // so the shared fields below are atomics.
    ScopedGatedSource() : ScopedReadHook([this] { Pass(); }) {}
    void Pass() {
        if (!closed) return;
        // Counts reads that reached the closed gate, so a test can wait until the analysis is
        // really blocked inside a read.
        ++waiting;
        // Polls every 10 ms for at most 1000 rounds, about 10 s. It returns as soon as `closed`
        // clears.
        for (int i = 0; i < 1000 && closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Still closed after the bound means the read waited the full 10 s. A test reads
        // `timedOut` to tell whether a start sat through that wait.
        if (closed) timedOut = true;
    }
    std::atomic<bool> closed{false}, timedOut{false};
    std::atomic<int> waiting{0};
};

// Clears the running flag, as the user's stop does, when the log shows `line`.
class StopAtLogLine : public test::RecordingNotifier {
public:
    // Becomes the event log's receiver, so every logged line passes through OnLogLine.
    explicit StopAtLogLine(std::string line) : line_(std::move(line)) { EventLog().SetReceiver(this); }
    void OnLogLine(const std::string& line) override {
        RecordingNotifier::OnLogLine(line);
        // Clears the flag from inside the logging call. The stop therefore lands at the moment the
        // matching line is written, before the next phase reads anything.
        if (line.find(line_) != std::string::npos) TheAnalysisState().running = 0;
    }
private:
    std::string line_;
};

// Both images are built once per suite and shared. Each test gets its own config and notifier, and
// TearDown clears the running flag.
class AnalysisTest : public ::testing::Test {
protected:
    // Builds the images with mkfs.fat and mtools: 16384 KiB for `small_`, and a 20000 KiB FAT16
    // inside the 24M disk image.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        // A FAT16 volume with a few files and 300 folders.
        small_ = *dir_ / "small.img";
        const std::string file = *dir_ / "readme.txt";
        test::WriteFile(file, "hello\n");
        std::string folders;
        // Each " ::/D<i>" adds one argument to a single mmd call, creating D0 to D299 in the root;
        // that is the 300 folders the first test counts.
        for (int i = 0; i < 300; ++i) folders += " ::/D" + std::to_string(i);
        test::MustRun("mkfs.fat -C -F 16 " + Quote(small_) + " 16384 >/dev/null && " +
                      test::Mtools("mcopy -i " + Quote(small_) + " " + Quote(file) + " ::/readme.txt") + " && " +
                      test::Mtools("mmd -i " + Quote(small_) + folders));
        // A whole disk: a partition table and a FAT16 partition at 1 MiB.
        disk_ = *dir_ / "disk.img";
        // The partition starts at sector 2048, and 2048 × 512 bytes is 1 MiB. That is why mtools
        // reaches it as "@@1M" and mkfs.fat gets --offset 2048.
        test::MakeDosDisk(disk_, "24M", {"start=2048, type=6"});
        test::MustRun("mkfs.fat -F 16 --offset 2048 " + Quote(disk_) + " 20000 >/dev/null && " +
                      test::Mtools("mcopy -i " + Quote(disk_ + "@@1M") + " " + Quote(file) + " ::/inpart.txt"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Clears the flag so a test that fails or stops midway does not leave an analysis marked
    // running for the next test.
    void TearDown() override { TheAnalysisState().running = 0; }

    // The suite owns `dir_`: it is created in SetUpTestSuite and deleted in TearDownTestSuite, so
    // the images last across all tests.
    static test::TempDir* dir_;
    static std::string small_, disk_;
    test::ScopedConfig config_;
    test::RecordingNotifier notifier_;
};

test::TempDir* AnalysisTest::dir_ = nullptr;
std::string AnalysisTest::small_, AnalysisTest::disk_;

TEST_F(AnalysisTest, AnAnalysisRunsOnItsThreadWithItsLinesAndEvents) {
    // Without this flag the log would not contain "Found file: readme.txt", which the expected
    // lines require.
    Settings().SetFlag(settings_offset::LogFoundFiles, true);
    std::unique_ptr<CVolume> volume = Computer().OpenSource(small_);
    ASSERT_TRUE(volume);
    test::LogMark mark;
    AnalysisController().StartAnalysis(volume.get());
    EXPECT_TRUE(AnalysisController().WaitForAnalysis(volume.get(), 20000));

    EXPECT_EQ(volume->state.load(), VolumeState::Ready);
    EXPECT_FALSE(TheAnalysisState().Running());
    EXPECT_TRUE(AnalysisController().Queue().empty());
    EXPECT_EQ(volume->collection.rootId.load(), 0);
    EXPECT_EQ(volume->fsFoldersFound.load(), 300u);
    EXPECT_EQ(volume->fsFilesFound.load(), 1u);
    const std::vector<std::string> expected = {
        "Initializing drive small.img",
        "Beginning file system analysis.",
        "Found file: readme.txt",
        "Analyze time: 0 minute(s), 0 second(s).",
        "Analyze Finished. Found 300 folder(s) and 1 file(s).",
        "Beginning drive sectors analysis, searching lost files.",
        "Analyse small.img complete",
    };
    std::vector<std::string> lines = mark.NewLines();
    // Matches the expected lines as an ordered subsequence. `at` moves on only when the next
    // expected text appears, so other lines may come between them; `at` reaches 7 only if every
    // line appears in this order.
    size_t at = 0;
    for (const std::string& line : lines)
        if (at < expected.size() && line.find(expected[at]) != std::string::npos) ++at;
    EXPECT_EQ(at, expected.size()) << "missing in order: " << (at < expected.size() ? expected[at] : "");
    const std::vector<uint32_t> events = notifier_.analysisEvents();
    EXPECT_EQ(events, (std::vector<uint32_t>{WM_FS_ANALYSIS_DONE, WM_SECTOR_ANALYSIS_DONE, WM_ANALYSIS_FINISHED}));
}

TEST_F(AnalysisTest, AWholeDiskQueuesItsPartitionAndSkipsItsOwnSectorPhase) {
    std::unique_ptr<CVolume> owned = Computer().OpenSource(disk_);
    ASSERT_TRUE(owned);
    // The disk is moved into the computer's volume list, which owns it from here on, so its
    // partition can be found as a child and queued.
    CVolume* disk = Computer().Volumes().Append(std::move(owned));
    test::LogMark mark;
    AnalysisController().StartAnalysis(disk);
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(disk, 20000));
    std::vector<CVolume*> children = disk->Children();
    ASSERT_EQ(children.size(), 1u);
    CVolume* part = children[0];
    // The partition is only queued, not started, while the disk's analysis runs.
    EXPECT_EQ(AnalysisController().Queue(), std::vector<CVolume*>{part}) << "queued while the disk's analysis ran";
    EXPECT_FALSE(mark.Contains("Beginning drive sectors analysis"));

    AnalysisController().StartAnalysis(part);
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(part, 20000));
    auto listing = test::Listing(*part);
    EXPECT_TRUE(listing.count("/inpart.txt"));
    EXPECT_TRUE(AnalysisController().Queue().empty());
}

TEST_F(AnalysisTest, AVolumeWithoutFileSystemIsSaidSo) {
    const std::string blank = *dir_ / "blank.img";
    // 64 zeroed sectors hold no file system, so the analyser should report that and skip the
    // file-system phase.
    test::WriteFile(blank, std::string(64 * 512, '\0'));
    std::unique_ptr<CVolume> volume = test::OpenImage(blank);
    test::LogMark mark;
    test::AnalyseFat(*volume);
    EXPECT_TRUE(mark.Contains("No file system detected! File system analysis skipped."));
    EXPECT_EQ(volume->collection.Count(), 1u);
}

TEST_F(AnalysisTest, StartingWhileAnotherRunsOnlyQueues) {
    // At 5 ms per read the first analysis is still running when the second start arrives, so the
    // second only joins the queue behind it.
    ScopedSlowSource slow(5);
    std::unique_ptr<CVolume> first = Computer().OpenSource(small_);
    std::unique_ptr<CVolume> second = Computer().OpenSource(small_);
    AnalysisController().StartAnalysis(first.get());
    AnalysisController().StartAnalysis(second.get());
    EXPECT_EQ(AnalysisController().Queue(), (std::vector<CVolume*>{first.get(), second.get()}));
    EXPECT_FALSE(AnalysisController().IsAnalysing(second.get()));
    EXPECT_TRUE(AnalysisController().StopAnalysis(first.get(), true));
    EXPECT_TRUE(AnalysisController().WaitForAnalysis(first.get(), 1000));
    EXPECT_EQ(AnalysisController().Queue(), std::vector<CVolume*>{second.get()});
    // The queued volume never ran, so its collection is still empty.
    EXPECT_EQ(second->collection.Count(), 0u) << "never started";
}

// A stop asked while the file-system phase reads a slow source: the thread
// ends within a second on its own, and a reader on another thread sees a
// consistent collection all along.
TEST_F(AnalysisTest, StopEndsTheThreadWithinASecondWhileAnotherThreadReads) {
    ScopedSlowSource slow(10);
    std::unique_ptr<CVolume> volume = Computer().OpenSource(small_);
    ASSERT_TRUE(volume);
    std::atomic<bool> done{false};
    std::atomic<size_t> reads{0};
    // Reads the root's children and visits the whole collection in a loop while the analysis
    // writes it. Every non-volume child must have a name and sit under root 0 at every moment.
    std::thread reader([&] {
        while (!done) {
            for (const FoundObject& r : volume->collection.CopyChildren(0)) {
                if (r.IsVolumeNode()) continue;
                ASSERT_TRUE(r.name != nullptr);
                ASSERT_EQ(r.parent, 0);
            }
            volume->collection.Visit([](const FoundObject& r) { (void)r.id; });
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    AnalysisController().StartAnalysis(volume.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // After 400 ms at 10 ms per read, the 300 folders must still be under way, or the stop below
    // would test nothing.
    ASSERT_TRUE(AnalysisController().IsAnalysing(volume.get())) << "still reading folders";

    // With the confirmation on, a "no" changes nothing.
    Settings().SetFlag(settings_offset::ConfirmScanAbort, true);
    notifier_.answer = false;
    EXPECT_FALSE(AnalysisController().StopAnalysis(volume.get(), false));
    EXPECT_TRUE(TheAnalysisState().Running());
    EXPECT_EQ(volume->state.load(), VolumeState::Analyzing);

    notifier_.answer = true;
    // Timing starts at the confirmed stop: the thread must end within 1 s even though each read
    // still takes 10 ms.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(AnalysisController().StopAnalysis(volume.get(), false));
    EXPECT_TRUE(AnalysisController().WaitForAnalysis(volume.get(), 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(volume->state.load(), VolumeState::Ready);
}

// A stop asked just as the file-system phase hands over to the sector phase
// ends the whole analysis: the scan reads nothing and the end says how far it came.
TEST_F(AnalysisTest, AStopBeforeTheSectorPhaseEndsTheWholeAnalysis) {
    StopAtLogLine stopper("Beginning drive sectors analysis");
    std::unique_ptr<CVolume> volume = Computer().OpenSource(small_);
    ASSERT_TRUE(volume);
    test::LogMark mark;
    AnalysisController().StartAnalysis(volume.get());
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume.get(), 20000));
    // Zero bytes read shows the sector scan never began after the stop.
    EXPECT_EQ(volume->scanBytesRead.load(), 0u);
    EXPECT_TRUE(mark.Contains("Stopped at ")) << AnalysisController().LastSummary();
    EXPECT_FALSE(mark.Contains("small.img complete"));
    // rfind with position 0 succeeds only when the summary begins with "Stopped at ".
    EXPECT_EQ(AnalysisController().LastSummary().rfind("Stopped at ", 0), 0u);
}

// A new start while a stopped analysis of the same volume still waits for its
// source never waits with it: it starts when that thread has ended.
TEST_F(AnalysisTest, StartingWhileAStoppedAnalysisEndsDoesNotWaitForIt) {
    ScopedGatedSource gate;
    std::unique_ptr<CVolume> volume = Computer().OpenSource(small_);
    ASSERT_TRUE(volume);
    // Closing the gate before the start makes the analysis's first read block.
    gate.closed = true;
    AnalysisController().StartAnalysis(volume.get());
    // Waits up to about 10 s for a read to reach the gate, so the stop below hits an analysis
    // stuck in a read.
    for (int i = 0; i < 1000 && gate.waiting == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(gate.waiting.load(), 0);
    test::LogMark mark;
    (void)AnalysisController().StopAnalysis(volume.get(), true);  // the read still hangs
    AnalysisController().StartAnalysis(volume.get());
    // The gate is still closed here, so a start that waited for the blocked thread would have run
    // out the 10 s bound and set `timedOut`.
    EXPECT_FALSE(gate.timedOut) << "the start waited for the stopped analysis";
    EXPECT_TRUE(mark.Contains("The analysis of small.img is still stopping"));
    gate.closed = false;
    // Polls up to 20 s for the new analysis to log its completion once the gate opens.
    for (int i = 0; i < 2000 && !mark.Contains("small.img complete"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume.get(), 20000));
    EXPECT_TRUE(mark.Contains("Stopped at "));
    EXPECT_TRUE(mark.Contains("small.img complete")) << "the new analysis ran to its end";
    EXPECT_EQ(volume->fsFoldersFound.load(), 300u);
}

}  // namespace
}  // namespace vx
