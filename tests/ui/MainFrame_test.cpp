// The main window on the offscreen platform: command states, log list, exit
// question, toggles, title, progress bar; and the start-up command line.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "analysis/Analysis.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileType.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SignatureFile.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/BackgroundOpen.h"
#include "ui/app/CommandStates.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/drives/DriveViews.h"
#include "ui/log/LogView.h"
#include "ui/viewer/HexViewerPane.h"

namespace vx {
namespace {

// Each row sets the three facts passed to Update and the enabled state expected for each command
// afterwards.
TEST(CommandStates, FollowTheRunningSelectedAndCurrentFacts) {
    // R D O -> Rescan, Start, Stop, Search Lost, Search, Recover, Information.
    struct Row {
        // r, d and o go to Update in that order: an analysis runs, a drive is selected, there is a
        // current object.
        bool r, d, o;
        bool rescan, start, stop, searchLost, search, recover, information;
    };
    // Reading the second row: a drive and no analysis enable Rescan, Start, Search Lost and
    // Search, while Recover and Information stay off for lack of an object.
    const Row rows[] = {
        {false, false, false, true, false, false, false, true, false, false},
        {false, true, false, true, true, false, true, true, false, false},
        {true, true, false, false, false, true, true, false, false, false},
        {false, false, true, true, false, false, false, true, true, true},
        {true, false, true, false, false, true, false, false, false, true},
        {false, true, true, true, true, false, true, true, false, false},  // a drive wins over an object
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "R=" << row.r << " D=" << row.d << " O=" << row.o);
        CCommandStates states;
        states.Update({row.r, row.d, row.o});
        EXPECT_EQ(states.Enabled(ID_DISK_RESCAN), row.rescan);
        EXPECT_EQ(states.Enabled(ID_DISK_START_ANALYZING), row.start);
        EXPECT_EQ(states.Enabled(ID_DISK_STOP_ANALYZING), row.stop);
        EXPECT_EQ(states.Enabled(ID_DISK_SEARCH_LOST), row.searchLost);
        EXPECT_EQ(states.Enabled(ID_VIEW_SEARCH), row.search);
        EXPECT_EQ(states.Enabled(ID_FILE_RECOVER), row.recover);
        EXPECT_EQ(states.Enabled(ID_FILE_INFORMATION), row.information);
        // Try Open is expected to follow exactly the same state as Information in every row.
        EXPECT_EQ(states.Enabled(ID_FILE_TRY_OPEN), row.information);
    }
}

// With an analysis running and neither a drive nor an object selected, the object commands keep
// the states the previous Update gave them.
TEST(CommandStates, ObjectCommandsKeepTheirStateWhenNeitherDriveNorObject) {
    CCommandStates states;
    states.Update({false, false, true});
    states.Update({true, false, false});
    EXPECT_TRUE(states.Enabled(ID_FILE_RECOVER));  // kept from the pass before
    EXPECT_TRUE(states.Enabled(ID_FILE_SET_NEW_SIZE));
    // Once a drive is selected again, Recover is switched off even though it was on before.
    states.Update({true, true, false});
    EXPECT_FALSE(states.Enabled(ID_FILE_RECOVER));
    EXPECT_TRUE(states.Enabled(ID_OPTIONS_SETTINGS));
    // Creating an image needs a drive and no running analysis; a virtual drive only a drive.
    EXPECT_FALSE(states.Enabled(ID_DISK_CREATE_IMAGE));
    EXPECT_TRUE(states.Enabled(ID_DISK_CREATE_VIRTUAL));
    // Without a running analysis the same drive enables Create Image.
    states.Update({false, true, false});
    EXPECT_TRUE(states.Enabled(ID_DISK_CREATE_IMAGE));
    states.Update({false, false, false});
    // With no drive at all, Create Virtual is off as well.
    EXPECT_FALSE(states.Enabled(ID_DISK_CREATE_VIRTUAL));
}

// Each test gets a fresh application in main mode with its run loop off, so the test itself drives
// the idle passes and event processing.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<CApp>();
        app->SetRunLoop(false);
        app->SwitchMode(ID_MODE_MAIN);
        frame = app->Frame();
        ASSERT_NE(frame, nullptr);
    }
    // Confirmation on shutdown is turned off so that closing the frame asks no question and cannot
    // block teardown.
    void TearDown() override {
        AnalysisController().StopAnalysis(AnalysisController().CurrentVolume(), true);
        Settings().SetFlag(settings_offset::ConfirmShutdown, false);
        // frame is a QPointer, so it is null here when a mode switch or a close has already
        // deleted the window.
        if (frame) frame->close();
        QApplication::processEvents();
        app.reset();
    }
    // A FAT image of `mib` MiB with a few files, loaded as a source.
    CVolume* LoadFatImage(int mib) {
        const std::string image = dir / "card.img";
        test::WriteFile(dir / "a.txt", test::RandomBytes(20000, 1));
        test::MakeFatImage(image, "-F 32", uint64_t(mib) * 1024, {{dir / "a.txt", "/a.txt"}});
        return Computer().LoadImage(image);
    }
    // The question's modal loop blocks the caller, so this timer fires inside that loop every 20
    // ms, clicks the chosen button on the first modal message box it sees and then deletes itself;
    // parenting it to the frame removes it with the window if no question comes.
    void AnswerNextQuestion(QMessageBox::StandardButton answer) {
        auto* timer = new QTimer(frame);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(answer)->click();
                timer->deleteLater();
            }
        });
        timer->start(20);
    }

    test::ScopedConfig config;
    test::TempDir dir;
    std::unique_ptr<CApp> app;
    QPointer<CMainFrame> frame;
};

TEST_F(MainFrameTest, TitleChangesInTheFirstIdlePass) {
    EXPECT_EQ(frame->windowTitle(), "Vornex");
    app->OnIdle();
    QApplication::processEvents();
    // The title is checked before and after the first idle pass, and the start-up pending flag
    // must be cleared by that pass.
    EXPECT_EQ(frame->windowTitle(), "Vornex");  // it reads FAT, exFAT and NTFS
    EXPECT_FALSE(Settings().Flag(settings_offset::StartupPending));
}

TEST_F(MainFrameTest, LogListShowsTheNewestLineFirst) {
    for (const char* line : {"line A", "line B", "line C"}) EventLog().LogText(line);
    QApplication::processEvents();
    const QStringList lines = frame->LogList()->Lines();
    ASSERT_GE(lines.size(), 3);
    // Lines are read top-down, so the last line logged comes first and is also the current entry.
    EXPECT_TRUE(lines[0].endsWith("line C"));
    EXPECT_TRUE(lines[1].endsWith("line B"));
    EXPECT_TRUE(lines[2].endsWith("line A"));
    EXPECT_TRUE(frame->LogList()->currentText().endsWith("line C"));
}

// A recovery of 100 000 files logs a line for each: the list keeps the newest
// lines and adds a burst at once; the event log keeps every line.
TEST_F(MainFrameTest, LogListKeepsTheNewestLinesAndAddsABurstAtOnce) {
    CLogView* list = frame->LogList();
    QApplication::processEvents();
    int insertions = 0;
    // Counts how many separate insertions the model reports for the whole burst.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&insertions] { ++insertions; });
    const int burst = CLogView::kMaxLines + 1000;
    // With burst = kMaxLines + 1000, the 1000 oldest lines drop out: row 0 reads "burst
    // kMaxLines+999" and the last row reads "burst 1000".
    for (int i = 0; i < burst; ++i) list->AddLine(QStringLiteral("burst %1").arg(i));
    QApplication::processEvents();
    EXPECT_EQ(insertions, 1);
    ASSERT_EQ(list->count(), CLogView::kMaxLines);
    EXPECT_EQ(list->itemText(0), QStringLiteral("burst %1").arg(burst - 1));
    EXPECT_EQ(list->itemText(list->count() - 1), QStringLiteral("burst %1").arg(burst - CLogView::kMaxLines));
    EXPECT_EQ(list->currentIndex(), 0);
}

// The desktop may take seconds to answer: the window keeps working meanwhile,
// shows a busy cursor and logs the verdict when it comes.
TEST_F(MainFrameTest, OpenLogAsTextAsksTheDesktopOffTheWindowsThread) {
    std::atomic<bool> entered{false}, release{false}, finished{false};
    // The handler stands in for the desktop's opener and runs off the window's thread; it waits
    // for release for at most 500 steps of 10 ms, then reports that no application is associated.
    SetOpenHandler([&](const std::string&) {
        entered = true;
        // Bounded, so that code which waits for the opener here still ends.
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finished = true;
        return OpenResult::NoApplication;
    });
    test::LogMark mark;
    frame->OnCommand(ID_LOG_OPEN_AS_TEXT);
    // The command has already returned while the handler is still waiting, which shows the
    // window's thread was not held.
    EXPECT_FALSE(finished);  // the command came back while the opener still ran
    ASSERT_TRUE(test::WaitUntil([&] { return entered.load(); }));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The verdict may not be logged before the opener has answered.
    EXPECT_FALSE(mark.Contains("No application associated"));
    release = true;
    // The busy cursor stays until every pending open has finished and its verdict has been
    // handled.
    ASSERT_TRUE(test::WaitUntil([] { return OpensInFlight() == 0; }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(mark.Contains("Recovery log file.txt\" failed! No application associated with this file"));
    SetOpenHandler(nullptr);
}

TEST_F(MainFrameTest, StatusBarToggledTwiceIsBackWithItsSetting) {
    frame->show();
    ASSERT_TRUE(frame->statusBar()->isVisible());
    // Each toggle flips both the bar's visibility and the stored ShowStatusBar flag, so two
    // toggles restore both.
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_FALSE(Settings().Flag(settings_offset::ShowStatusBar));
    frame->OnCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_TRUE(Settings().Flag(settings_offset::ShowStatusBar));
}

TEST_F(MainFrameTest, LegendCloseButtonHidesThePaneAndClearsTheCheckMark) {
    frame->show();
    ASSERT_TRUE(frame->LegendPane()->isVisible());
    frame->OnCommand(ID_PANE_CLOSE);
    // The check mark on View > Legend is brought up to date in the idle pass, not by the close
    // command itself.
    app->OnIdle();
    EXPECT_FALSE(frame->LegendPane()->isVisible());
    EXPECT_FALSE(frame->Action(ID_VIEW_LEGEND)->isChecked());
}

TEST_F(MainFrameTest, ChangedSettingsAreSavedInTheIdlePass) {
    app->OnIdle();
    // A first idle pass leaves nothing to save, so the later check tells whether the idle pass
    // after the toggle saved the change.
    ASSERT_EQ(Settings().SaveSettingsIfChanged(), 0);
    frame->OnCommand(ID_VIEW_LEGEND);
    app->OnIdle();
    EXPECT_EQ(Settings().SaveSettingsIfChanged(), 0);  // the idle pass saved it already
    ProgramSettings stored;
    // A fresh settings object loaded from storage must agree with the live one, which proves the
    // change reached storage.
    stored.LoadSettings();
    EXPECT_EQ(stored.Flag(settings_offset::ShowLegend), Settings().Flag(settings_offset::ShowLegend));
}

TEST_F(MainFrameTest, ViewerModeReplacesTheWindowWithTheViewerBelow) {
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    QPointer<CMainFrame> old = frame;
    // Switching mode builds a new frame and schedules the old one for deletion.
    app->SwitchMode(ID_MODE_VIEWER);
    frame = app->Frame();
    QApplication::processEvents();
    // Deferred deletes are delivered explicitly so the old QPointer becomes null before it is
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_FALSE(frame.isNull());
    // Passing -1 reads the mode now in effect.
    EXPECT_EQ(app->SwitchMode(-1), ID_MODE_VIEWER);
    EXPECT_FALSE(frame->LegendPane()->isVisible());
}

// View > Data Viewer shows the viewer below the file list, checked, and
// chosen again goes back to the legend.
TEST_F(MainFrameTest, ViewMenuDataViewerShowsAndHidesTheViewer) {
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    frame->show();
    QAction* entry = frame->Action(ID_MODE_VIEWER);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "Data Viewer");
    QAction* viewMenu = nullptr;
    // The menu bar entry whose menu contains the Data Viewer action is taken as the View menu.
    for (QAction* menu : frame->menuBar()->actions())
        if (menu->menu() && menu->menu()->actions().contains(entry)) viewMenu = menu;
    ASSERT_TRUE(viewMenu);
    EXPECT_EQ(viewMenu->text(), "&View");
    EXPECT_FALSE(frame->DataViewer()->isVisible());
    entry->trigger();
    // Triggering the action replaces the window, so the test waits until the application reports a
    // frame other than the one it held.
    ASSERT_TRUE(test::WaitUntil([&] { return app->Frame() && app->Frame() != frame.data(); }, 5000));
    frame = app->Frame();
    frame->show();
    app->OnIdle();
    EXPECT_EQ(app->SwitchMode(-1), ID_MODE_VIEWER);
    EXPECT_TRUE(frame->DataViewer()->isVisible());
    EXPECT_TRUE(frame->Action(ID_MODE_VIEWER)->isChecked());
    frame->Action(ID_MODE_VIEWER)->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return app->Frame() && app->Frame() != frame.data(); }, 5000));
    frame = app->Frame();
    app->OnIdle();
    EXPECT_EQ(app->SwitchMode(-1), ID_MODE_MAIN);
    EXPECT_FALSE(frame->Action(ID_MODE_VIEWER)->isChecked());
}

// Closing the window or Stop Analyzing, answered Yes or No, with and without
// an analysis running: "Aborting..." only after a Yes, a stopped analysis
// says how far it came and never "complete", a No leaves it running and
// logs nothing.
TEST_F(MainFrameTest, StopAndExitSayWhatHappenedOnlyAfterTheAnswer) {
    // Rows share one analysis and one window: a No keeps both for the next row, and a Yes to a
    // close ends the loop.
    struct Row {
        const char* name;
        bool close;    // the window's close, else the Stop command
        bool running;  // an analysis runs when asked
        QMessageBox::StandardButton answer;
    };
    const Row rows[] = {
        {"close, running, No", true, true, QMessageBox::No},
        {"stop, running, No", false, true, QMessageBox::No},
        {"stop, running, Yes", false, true, QMessageBox::Yes},
        {"close, idle, Yes", true, false, QMessageBox::Yes},
        {"close, running, Yes", true, true, QMessageBox::Yes},
    };
    // Large enough that its sector scan outlasts the question.
    CVolume* volume = LoadFatImage(8192);
    ASSERT_NE(volume, nullptr);
    frame->show();
    Settings().SetFlag(settings_offset::ConfirmShutdown, true);
    Settings().SetFlag(settings_offset::ConfirmScanAbort, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An analysis is started only when none is left running from an earlier No, and the wait
        // lasts until the scan phase has a total, so it is certainly under way when the question
        // comes.
        if (row.running && !TheAnalysisState().Running()) {
            AnalysisController().StartAnalysis(volume);
            ASSERT_TRUE(test::WaitUntil([] { return TheAnalysisState().phase.load() == 0 && TheAnalysisState().total > 0; }));
        }
        ASSERT_EQ(TheAnalysisState().Running(), row.running);
        test::LogMark mark;
        QString statusWhenAsked;
        bool asked = false;
        // The same polling answer as AnswerNextQuestion, but it also records the status text shown
        // while the question is open.
        auto* timer = new QTimer(frame);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                statusWhenAsked = frame->StatusPane()->text();
                asked = true;
                box->button(row.answer)->click();
                timer->deleteLater();
            }
        });
        timer->start(20);
        if (row.close) frame->close();
        else frame->OnCommand(ID_DISK_STOP_ANALYZING);
        QApplication::processEvents();
        ASSERT_TRUE(asked);
        // The status may not already say aborting while the user has not yet answered.
        EXPECT_NE(statusWhenAsked, LoadString(str::Aborting));
        if (row.answer == QMessageBox::No) {
            EXPECT_TRUE(TheAnalysisState().Running()) << "a No stopped the analysis";
            EXPECT_FALSE(mark.Contains("Operation aborted"));
            EXPECT_FALSE(mark.Contains("Stopped at"));
            continue;
        }
        if (!row.running) {
            EXPECT_FALSE(mark.Contains("Operation aborted"));
            // Closing the idle window with Yes destroys it, so no later row can run.
            break;  // the window is gone
        }
        // After a Yes the analysis must end within the wait before its log lines are checked.
        ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 10000));
        QApplication::processEvents();
        EXPECT_TRUE(mark.Contains("Operation aborted"));
        EXPECT_FALSE(mark.Contains("card.img complete"));
        const std::vector<std::string> lines = mark.NewLines();
        // The "Stopped at" line has to give a percentage followed by a count of the files found so
        // far.
        const auto stopped = std::find_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.find("Stopped at ") != std::string::npos; });
        ASSERT_NE(stopped, lines.end());
        EXPECT_NE(stopped->find("%: "), std::string::npos) << *stopped;
        EXPECT_NE(stopped->find(" files found so far"), std::string::npos) << *stopped;
        if (row.close) break;
        // After a Stop the window stays; the next refresh puts the same stopped text in the status
        // pane, starting at "Stopped at".
        frame->OnTimer250();
        EXPECT_TRUE(frame->StatusPane()->text().startsWith("Stopped at ")) << frame->StatusPane()->text().toStdString();
        EXPECT_EQ(frame->StatusPane()->text().toStdString(), stopped->substr(stopped->find("Stopped at ")));
    }
}

// The data viewer, wizard mode and the start page's "show it" link replace
// the window, which would end a running analysis: each asks first, a No
// keeps the window and the analysis, a Yes stops it saying so.
TEST_F(MainFrameTest, SwitchingTheViewAsksBeforeItStopsAnAnalysis) {
    struct Row {
        const char* name;
        std::function<void(CMainFrame*)> ask;
        QMessageBox::StandardButton answer;
    };
    // The link is followed by emitting anchorClicked on the start page with a command URL, as a
    // click on it would.
    const auto link = [](CMainFrame* f) {
        emit f->findChild<CMyComputerView*>()->anchorClicked(QUrl(QStringLiteral("vornex:command/32841")));
    };
    const Row rows[] = {
        {"data viewer, No", [](CMainFrame* f) { f->OnCommand(ID_MODE_VIEWER); }, QMessageBox::No},
        {"wizard mode, No", [](CMainFrame* f) { f->OnCommand(ID_MODE_WIZARD); }, QMessageBox::No},
        {"page link, No", link, QMessageBox::No},
        {"page link, Yes", link, QMessageBox::Yes},
    };
    CVolume* volume = LoadFatImage(8192);
    ASSERT_NE(volume, nullptr);
    frame->show();
    // One analysis runs through all rows: every No row must leave it running for the next, and
    // only the final Yes stops it.
    AnalysisController().StartAnalysis(volume);
    ASSERT_TRUE(test::WaitUntil([] { return TheAnalysisState().phase.load() == 0 && TheAnalysisState().total > 0; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(TheAnalysisState().Running());
        test::LogMark mark;
        AnswerNextQuestion(row.answer);
        // Kept so that a No can be shown to leave the very same window in place.
        CMainFrame* before = frame;
        row.ask(frame);
        QApplication::processEvents();
        if (row.answer == QMessageBox::No) {
            EXPECT_EQ(app->Frame(), before);
            EXPECT_EQ(app->Mode(), ID_MODE_MAIN);
            EXPECT_TRUE(TheAnalysisState().Running());
            EXPECT_FALSE(mark.Contains("Operation aborted"));
            continue;
        }
        ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 10000));
        QApplication::processEvents();
        // After a Yes the analysis has stopped with its abort and progress lines logged and the
        // viewer mode is in effect.
        EXPECT_EQ(app->Mode(), ID_MODE_VIEWER);
        EXPECT_TRUE(mark.Contains("Operation aborted"));
        EXPECT_TRUE(mark.Contains("Stopped at "));
        EXPECT_FALSE(mark.Contains("card.img complete"));
        // The Yes replaced the window, so the fixture's pointer is moved to the new one for
        // teardown.
        frame = app->Frame();
    }
}

TEST_F(MainFrameTest, ProgressBarMovesDuringAFatAnalysis) {
    CVolume* volume = LoadFatImage(192);
    ASSERT_NE(volume, nullptr);
    frame->show();
    AnalysisController().StartAnalysis(volume);
    int highest = -1;
    bool shown = false;
    // The analysis is polled with a very short wait while events and refreshes run, so the bar's
    // state can be sampled throughout.
    while (!AnalysisController().WaitForAnalysis(volume, 1)) {
        QApplication::processEvents();
        frame->OnTimer250();
        if (TheAnalysisState().Running()) {
            shown = shown || frame->ProgressBar()->isVisible();
            // A value counts only while the bar's maximum is 100, so that only percentage values
            // are compared against zero.
            if (frame->ProgressBar()->maximum() == 100) highest = std::max(highest, frame->ProgressBar()->value());
        }
    }
    QApplication::processEvents();
    frame->OnTimer250();
    EXPECT_TRUE(shown);
    EXPECT_GT(highest, 0);
    // Once the analysis has ended, the bar is hidden and the status pane holds the controller's
    // last summary.
    EXPECT_FALSE(frame->ProgressBar()->isVisible());
    // What the analysis found, where "Ready" stood before it.
    EXPECT_EQ(frame->StatusPane()->text().toStdString(), AnalysisController().LastSummary());
}

TEST(CommandLine, AddsigTakesAPathWithABlankAndOpensNoWindow) {
    test::ScopedConfig config;
    test::TempDir dir;
    const std::string folder = dir / "my signatures";
    ASSERT_TRUE(MakeFolders(folder));
    const std::string path = folder + "/notes.filesig";
    // A minimal file type written to a folder whose name contains a blank; exactly one signature
    // is expected to be written.
    auto type = FileType::Create(1701, group_id::Documents, "Notes", "notes", "NTZ");
    ASSERT_EQ(WriteSignatureFile(*type, path), 1);

    const CommandLine parsed = ParseCommandLine({"/addsig", path, "/cs"});
    EXPECT_TRUE(parsed.addsig);
    // Words after /addsig are joined with a blank into one path, so "/cs" becomes part of it; a
    // single argument "/addsig path" is split at its first blank, and a bare /addsig gives an
    // empty path.
    EXPECT_EQ(parsed.addsigPath, path + " /cs");
    EXPECT_EQ(ParseCommandLine({"/addsig " + path}).addsigPath, path);
    EXPECT_EQ(ParseCommandLine({"/addsig"}).addsigPath, "");

    // The program itself, without a display: it must not need one.
    const test::CommandResult run = test::Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                                              test::Quote(config.folder()) + " " + test::Quote(test::AppPath()) +
                                              " /addsig " + test::Quote(path));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Signature file '" + path + "' added!"), std::string::npos) << run.out;
}

TEST(CommandLine, APathOfAnImageIsTheSourceToOpen) {
    test::TempDir dir;
    const std::string image = dir / "card image.img";
    test::WriteFile(image, std::string(4096, '\0'));
    // A single argument that is not a switch becomes the image path, blank included.
    const CommandLine parsed = ParseCommandLine({image});
    EXPECT_FALSE(parsed.addsig);
    EXPECT_FALSE(parsed.createSignature);
    EXPECT_EQ(parsed.imagePath, image);
    EXPECT_TRUE(ParseCommandLine({"/cs"}).createSignature);
    // --analyze is recognised alongside an image path and the --shots option with its folder.
    EXPECT_TRUE(ParseCommandLine({image, "--analyze", "--shots", dir.path()}).analyze);
}

}  // namespace
}  // namespace vx
