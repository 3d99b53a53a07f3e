// The event log: line forms, receivers, threads, the text dump and the file sink.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/Text.h"
#include "platform/Shell.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

using test::LogMark;

// Each test gets its own CEventLog rather than the program-wide EventLog(), so lines kept by one
// test never show up in another's Lines().
class EventLogTest : public ::testing::Test {
protected:
    // Restores time stamps, which most tests here switch off so that they can compare whole lines.
    void TearDown() override { log_.SetTimeStamp(true); }
    CEventLog log_;
};

TEST_F(EventLogTest, LineFormsWithoutTimeStamps) {
    log_.SetTimeStamp(false);
    // Only the named levels add a prefix; levels 3 and 16 are written as the bare text.
    struct Case { int level; const char* line; } cases[] = {
        {kLogDebug, "DBG: text"}, {kLogError, "ERR: text"}, {kLogPlain, "text"},
        {kLogCritical, "CRITICALERR: text"}, {3, "text"}, {16, "text"},
    };
    for (const Case& c : cases) log_.Log("text", c.level);
    std::vector<std::string> lines = log_.Lines();
    // One line is kept for each Log call, whatever its level, and in call order.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line) << "level " << cases[i].level;
}

TEST_F(EventLogTest, ClearLinesForgetsWhatWasKept) {
    log_.SetTimeStamp(false);
    log_.LogText("before");
    log_.ClearLines();
    EXPECT_EQ(log_.LineCount(), 0u);
    log_.LogText("after");
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"after"});
}

TEST_F(EventLogTest, StampedLinesStartWithLocalDateAndTime) {
    log_.LogError("Volume %s seek error on position %lld", "sdb1", 1234LL);
    log_.LogText("Program running.");
    std::vector<std::string> lines = log_.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The stamp is taken as everything before the first " - ", so the test holds for any local
    // date format and only asks that a stamp is there.
    std::string stamp = lines[0].substr(0, lines[0].find(" - "));
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(lines[0], stamp + " - ERR: Volume sdb1 seek error on position 1234");
    EXPECT_EQ(lines[1].substr(lines[1].find(" - ")), " - Program running.");
}

TEST_F(EventLogTest, ResourceLinesAndDebugLines) {
    log_.SetTimeStamp(false);
    // LogResource(135, 2, 5) fills the two numbers into the resource's text; the LogDebug line
    // that follows is not among the kept lines.
    log_.LogResource(135, 2, 5);
    log_.LogDebug("ReadSectors: Drive not opened, try open");
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{"Analyze time: 2 minute(s), 5 second(s)."});
}

TEST_F(EventLogTest, ReceiverGetsEveryLineAndNullKeepsThePrevious) {
    log_.SetTimeStamp(false);
    test::RecordingNotifier receiver;
    log_.LogText("before");
    // The receiver gets only lines logged after it is set, and the null that follows leaves it in
    // place.
    log_.SetReceiver(&receiver);
    log_.SetReceiver(nullptr);
    log_.LogText("after");
    EXPECT_EQ(receiver.logLines(), std::vector<std::string>{"after"});
    EXPECT_EQ(log_.LineCount(), 2u);
    // The receiver is detached before it goes out of scope, so the log holds no pointer to a
    // destroyed object.
    log_.ClearReceiver();
}

TEST_F(EventLogTest, ConcurrentLinesAreEachKeptOnce) {
    log_.SetTimeStamp(false);
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) log_.LogText(std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    std::vector<std::string> lines = log_.Lines();
    // Eight threads writing 2000 lines each give 16000 lines; with that count, finding no equal
    // neighbours after sorting proves none was lost or doubled.
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
}

TEST_F(EventLogTest, OpenAsTextWritesUtf8InAPrivateFolderAndAsksTheDesktopToOpenIt) {
    test::TempDir tmp;
    log_.SetTemporaryFolder(tmp.path());
    std::vector<std::string> opened;
    SetOpenHandler([&](const std::string& path) {
        opened.push_back(path);
        return OpenResult::NoApplication;
    });
    log_.SetTimeStamp(false);
    // The open handler reports no application, yet OpenAsText still returns 1, so a missing viewer
    // does not count as a failure.
    EXPECT_EQ(log_.OpenAsText(), 1);  // no lines: an empty file, still opened
    const std::string path = log_.TextFilePath();
    EXPECT_EQ(test::ReadFile(path), "");
    log_.LogText("Überblick");
    log_.LogError("x");
    EXPECT_EQ(log_.OpenAsText(), 1);  // the second dump replaces the first
    EXPECT_EQ(log_.TextFilePath(), path);
    EXPECT_EQ(test::ReadFile(path), "Überblick\nERR: x\n");
    EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
    // The dump sits in its own subfolder directly under the temporary folder, and that subfolder
    // is readable by its owner only (mode 0700).
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(folder.substr(0, folder.rfind('/')), tmp.path());
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    SetOpenHandler(nullptr);
}

TEST_F(EventLogTest, FileSinkWritesUtf8WithLfAndStartsAgainPastTheLimit) {
    test::TempDir tmp;
    std::string path = tmp / "Vornex.log";
    log_.SetTimeStamp(false);
    // With a 30-byte limit, "Überblick" is 10 bytes in UTF-8 plus LF, 11 in all, and the second
    // line makes 22; a third 11-byte line would reach 33, so the file is emptied before it is
    // written.
    log_.EnableFile(path, true, 30);
    log_.LogText("Überblick");  // 10 bytes and LF
    log_.LogText("0123456789");
    EXPECT_EQ(test::ReadFile(path), "Überblick\n0123456789\n");
    log_.LogText("abcdefghij");  // would pass 30 bytes: the file starts again
    EXPECT_EQ(test::ReadFile(path), "abcdefghij\n");
    log_.DisableFile();
}

// Enabling the sink again (the settings' OK) never empties it: only the run's
// first start does, when asked to.
TEST_F(EventLogTest, FileSinkIsEmptiedOnlyAtTheRunsStart) {
    test::TempDir tmp;
    const std::string path = tmp / "Vornex.log", other = tmp / "Other.log";
    test::WriteFile(path, "last run\n");
    test::WriteFile(other, "other run\n");
    log_.SetTimeStamp(false);
    // The first enable of a path with clear empties "last run"; re-enabling that path, moving to
    // another one and coming back all keep what is already there, so "other run" survives too.
    struct Step { std::string path; bool clear; const char* line; } steps[] = {
        {path, true, "a"}, {path, true, "b"}, {other, true, "c"}, {path, true, "d"},
    };
    for (const Step& s : steps) {
        log_.EnableFile(s.path, s.clear, 0);
        log_.LogText(s.line);
    }
    log_.DisableFile();
    // A sink that was switched off and on again is not emptied either.
    log_.EnableFile(path, true, 0);  // switched off and on again mid-session
    log_.LogText("e");
    log_.DisableFile();
    EXPECT_EQ(test::ReadFile(path), "a\nb\nd\ne\n");
    EXPECT_EQ(test::ReadFile(other), "other run\nc\n");
}

// Neither file the log makes follows a link planted where it writes.
TEST_F(EventLogTest, LogFilesNeverFollowAPlantedLink) {
    test::TempDir tmp;
    const std::string target = tmp / "target";
    test::WriteFile(target, "keep");
    const std::string sinkLink = tmp / "Vornex.log", dumpLink = tmp / "Recovery log file.txt";
    // Symlinks are planted under both names the log writes: the sink's file and the text dump.
    ASSERT_EQ(::symlink(target.c_str(), sinkLink.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), dumpLink.c_str()), 0);
    SetOpenHandler([](const std::string&) { return OpenResult::NoApplication; });
    log_.SetTemporaryFolder(tmp.path());
    log_.EnableFile(sinkLink, true, 0);
    // The sink refuses the link and stays off instead of writing through it.
    EXPECT_FALSE(log_.FileEnabled());
    log_.LogText("line");
    EXPECT_EQ(log_.OpenAsText(), 1);
    // The dump goes to a path other than the planted link, and the target keeps its bytes.
    EXPECT_NE(log_.TextFilePath(), dumpLink);
    EXPECT_EQ(test::ReadFile(target), "keep");
    SetOpenHandler(nullptr);
}

TEST_F(EventLogTest, FileSinkThatCannotOpenSwitchesItselfOff) {
    // The folder does not exist, so the sink cannot open its file; lines are still kept in memory.
    log_.EnableFile("/nonexistent-folder/x.log", false, 0);
    EXPECT_FALSE(log_.FileEnabled());
    log_.LogText("still kept");
    EXPECT_EQ(log_.LineCount(), 1u);
}

TEST(EventLogSettings, SaveLogInFileBindsTheSink) {
    // ScopedConfig keeps these settings changes from reaching other tests.
    test::ScopedConfig config;
    ProgramSettings& s = Settings();
    s.SetFlag(settings_offset::SaveLogInFile, true);
    // ApplyLogging turns the sink on or off to match SaveLogInFile and writes to LogFileName().
    s.ApplyLogging();
    EXPECT_TRUE(EventLog().FileEnabled());
    EventLog().LogText("to the file");
    EXPECT_NE(test::ReadFile(s.LogFileName()).find("to the file\n"), std::string::npos);
    s.SetFlag(settings_offset::SaveLogInFile, false);
    s.ApplyLogging();
    EXPECT_FALSE(EventLog().FileEnabled());
}

TEST(EventLogSettings, TheTextDumpGoesToTheTemporaryFolderTheSettingsName) {
    test::ScopedConfig config;
    test::TempDir tmp;
    Settings().SetText(settings_offset::TemporaryFolder, 4096, tmp.path());
    Settings().ApplyLogging();
    SetOpenHandler([](const std::string&) { return OpenResult::NoApplication; });
    EXPECT_EQ(EventLog().OpenAsText(), 1);
    // The dump's name begins with the configured folder followed by "/vornex-log-".
    EXPECT_EQ(EventLog().TextFilePath().rfind(tmp.path() + "/vornex-log-", 0), 0u) << EventLog().TextFilePath();
    SetOpenHandler(nullptr);
}

}  // namespace
}  // namespace vx
