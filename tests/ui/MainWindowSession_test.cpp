// The whole main window driven as a user would: an image loaded, Analyze from
// the main window's command, a deleted file found in the tree and the list,
// Recover from the main window's command through the dialogs, the bytes
// compared, the source unchanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "analysis/Analysis.h"
#include "analysis/AnalysisSummary.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/recovery/RecoverDlg.h"
#include "ui/recovery/RecoveryProgressDlg.h"

namespace vx {
namespace {

// Expands the parent before searching so that any children added on expansion are there to
// compare. It returns the first child whose column-0 text matches exactly, or nullptr when none
// does.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    parent->setExpanded(true);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// Drives the main window through loading the image, analysing it, finding a deleted file and
// recovering it. The recovered bytes must equal the file that was put on the card, and the image
// must hash the same afterwards.
TEST(MainWindowSession, DeletedFileRecoveredThroughTheMainWindow) {
    test::ScopedConfig config;
    test::TempDir dir;
    // gone.bin is the file placed on the card under /Old, and card.img is the FAT16 image built
    // around it.
    const std::string image = dir / "card.img", gone = dir / "gone.bin";
    test::WriteFile(gone, test::RandomBytes(7000, 9));
    test::MakeFatImage(image, "-F 16 -s 4", 16384, {{gone, "/Old/gone.bin", true}});
    // Hashed before the program opens the image, so the comparison after recovery shows whether
    // anything wrote to the source.
    const std::string imageSha = test::Sha256File(image);

    auto app = std::make_unique<CApp>();
    // With the run loop off, the test moves events itself through OnIdle, processEvents and
    // OnTimer250 calls.
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    CMainFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    // Keeping the folder structure is what puts the recovered file under out/Old/ rather than
    // directly in out.
    Settings().SetFlag(settings_offset::KeepFolderStructure, true);
    CExploreView* explorer = frame->Explorer();
    CVolume* volume = explorer->LoadDriveImage(QString::fromStdString(image));
    ASSERT_TRUE(volume);
    app->OnIdle();
    ASSERT_TRUE(frame->OnCommand(ID_DISK_START_ANALYZING));
    // The second lambda runs an OnTimer250 tick on each poll, so the frame keeps handling analysis
    // progress while the test waits, for up to 120000 of the helper's time units.
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(volume); }, 120000,
                                [&] { frame->OnTimer250(); }));
    // One last event pass and timer tick after the analysis stops, so the final results reach the
    // tree and the list before they are searched.
    QCoreApplication::processEvents();
    frame->OnTimer250();

    QTreeWidgetItem* drive = explorer->Tree()->DriveItem(volume);
    ASSERT_TRUE(drive);
    drive->setExpanded(true);
    // The drive item's first child is the root folder of the volume.
    QTreeWidgetItem* root = drive->child(0);
    ASSERT_TRUE(root);
    QTreeWidgetItem* old = Child(root, QStringLiteral("Old"));
    ASSERT_TRUE(old);
    explorer->Tree()->setCurrentItem(old);
    // The tick after changing the current folder is what fills the files list for Old.
    frame->OnTimer250();
    CFilesListModel& model = explorer->List()->Model();
    int row = -1;
    // FAT deletion overwrites the first byte of the short name, so gone.bin is expected in the
    // list as _one.bin. The loop keeps the last matching row, and row stays -1 if there is none.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("_one.bin")) row = r;
    ASSERT_GE(row, 0);
    explorer->List()->selectRow(row);
    // The list must be the focused view so that the current object, and Recover, come from the
    // selected row rather than the tree.
    explorer->SetFocusedView(explorer->List());
    ASSERT_TRUE(explorer->HasCurrentObject());

    const std::string out = dir / "out";
    // The lambda issues the main window's Recover command, and the helper is given out as the
    // destination.
    ASSERT_TRUE(test::RecoverThroughDialogs(out, [&] { return frame->OnCommand(ID_FILE_RECOVER); }));
    EXPECT_EQ(test::ReadFile(out + "/Old/_one.bin"), test::ReadFile(gone));
    EXPECT_EQ(test::Sha256File(image), imageSha) << "the source image changed";

    // Turning off the shutdown confirmation lets close() finish without a question box.
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    frame->close();
    QApplication::processEvents();
}

// What the main window tells after its work: during the scan the files found
// so far, after it "N files: L live, D deleted, K lost" in the status line and
// the log, after a recovery the dialog's written / short / skipped / failed
// and a button to the destination folder.
TEST(MainWindowSession, SummariesSayWhatWasFoundAndWhatWasWritten) {
    // The card holds several files and one PNG. The expected counts are two live, one deleted and
    // at least one lost.
    test::ScopedConfig config;
    test::TempDir dir;
    const std::string image = dir / "card.img", src = dir / "src";
    // The PNG is made by ImageMagick with a fixed seed, so its bytes are the same on every run.
    test::MustRun("mkdir -p " + test::Quote(src) + " && /usr/bin/convert -size 60x30 plasma:fractal -seed 3 " +
                  test::Quote(src + "/lost.png"));
    test::MakeSessionCard(image, src,
                          {test::RandomBytes(3000, 1), test::RandomBytes(5000, 2), test::RandomBytes(7000, 3),
                           test::ReadFile(src + "/lost.png"), 10 * 1024 * 1024});

    auto app = std::make_unique<CApp>();
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    CMainFrame* frame = app->Frame();
    ASSERT_NE(frame, nullptr);
    frame->show();
    CExploreView* explorer = frame->Explorer();
    CVolume* volume = explorer->LoadDriveImage(QString::fromStdString(image));
    ASSERT_TRUE(volume);
    app->OnIdle();
    // Marks the log before Analyze, so that Contains checks for the summary line written by this
    // scan.
    test::LogMark mark;
    ASSERT_TRUE(frame->OnCommand(ID_DISK_START_ANALYZING));
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(volume); }, 120000,
                                [&] { frame->OnTimer250(); }));
    QCoreApplication::processEvents();
    frame->OnTimer250();

    const FilesSummary found = SummariseFiles(volume->collection);
    EXPECT_EQ(found.live, 2u);
    EXPECT_EQ(found.deleted, 1u);
    EXPECT_GE(found.lost, 1u);
    // Files() and lost come from the collection, so, for example, with Files() at 4 and lost at 1
    // the text is "4 files: 2 live, 1 deleted, 1 lost". The same line must appear in the status
    // pane and in the log.
    const std::string line = std::to_string(found.Files()) + " files: 2 live, 1 deleted, " + std::to_string(found.lost) + " lost";
    EXPECT_EQ(frame->StatusPane()->text().toStdString(), line);
    EXPECT_TRUE(mark.Contains(line));
    // The files-found pane is shown only while a scan runs, as the last part of this test checks,
    // so it must be hidden once the analysis is over.
    EXPECT_FALSE(frame->FilesPane()->isVisible());

    // Recover keep.txt from the root folder.
    QTreeWidgetItem* drive = explorer->Tree()->DriveItem(volume);
    ASSERT_TRUE(drive);
    drive->setExpanded(true);
    ASSERT_TRUE(drive->child(0));
    explorer->Tree()->setCurrentItem(drive->child(0));
    frame->OnTimer250();
    CFilesListModel& model = explorer->List()->Model();
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("keep.txt")) row = r;
    ASSERT_GE(row, 0);
    explorer->List()->selectRow(row);
    explorer->SetFocusedView(explorer->List());
    const std::string out = dir / "out";
    QString summary, button;
    // The destination dialog is answered by filling in out and accepting.
    test::WhenShown<COnRecoveryDlg>([out](COnRecoveryDlg* dialog) {
        dialog->destination->setText(QString::fromStdString(out));
        dialog->accept();
        return true;
    });
    bool done = false;
    test::WhenShown<CRecoveryProgressDlg>([&](CRecoveryProgressDlg* dialog) {
        // Returning false until the finished state is shown with its summary visible, so the
        // summary and button are read only once they describe the completed job.
        if (!dialog->FinishedShown() || dialog->summaryText->isHidden()) return false;
        summary = dialog->summaryText->text();
        // An empty string records that the button was hidden, which makes the label comparison
        // below fail.
        button = dialog->goButton->isVisible() ? dialog->goButton->text() : QString();
        dialog->okButton->click();
        done = true;
        return true;
    });
    ASSERT_TRUE(frame->OnCommand(ID_FILE_RECOVER));
    ASSERT_TRUE(test::WaitUntil([&] { return done; }));
    // Waits for the recovery job to end before checking its results and starting another analysis.
    RecoveryJob().Wait();
    EXPECT_EQ(summary, QStringLiteral("Written whole: 1, short: 0, skipped: 0, failed: 0"));
    EXPECT_EQ(button, QStringLiteral("Open Destination Folder"));

    // During a scan long enough to watch: what it reads (as the settings say) and the files found so far.
    Settings().SetFlag(settings_offset::ScanFreeSpaceOnly, true);
    const std::string large = dir / "large.img";
    test::WriteFile(dir / "a.txt", test::RandomBytes(20000, 4));
    test::MakeFatImage(large, "-F 32", 8192 * 1024, {{dir / "a.txt", "/a.txt"}});
    CVolume* big = explorer->LoadDriveImage(QString::fromStdString(large));
    ASSERT_TRUE(big);
    // Selecting the new volume makes the next Analyze command work on it rather than on the first
    // card.
    explorer->SelectVolume(big);
    app->OnIdle();
    ASSERT_TRUE(frame->OnCommand(ID_DISK_START_ANALYZING));
    // Anchored at both ends, so the whole pane text must be this phrase with a number in it.
    const QRegularExpression soFar(QStringLiteral("^Free space only, \\d+ files found so far$"));
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const AnalysisState& state = TheAnalysisState();
            // The pane and the analysis state are checked together in one condition, so the text
            // is taken while the scan is still running.
            return state.phase == 0 && state.total > 0 && frame->FilesPane()->isVisible() &&
                   soFar.match(frame->FilesPane()->text()).hasMatch();
        },
        20000,
        [&] { frame->OnTimer250(); }))
        << frame->FilesPane()->text().toStdString();
    // The larger scan is stopped on purpose. The test waits until it has stopped before closing
    // the frame.
    CApp::StopRunningAnalysis();
    ASSERT_TRUE(test::WaitUntil([&] { return !AnalysisController().IsAnalysing(big); }));

    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    frame->close();
    QApplication::processEvents();
}

}  // namespace
}  // namespace vx
