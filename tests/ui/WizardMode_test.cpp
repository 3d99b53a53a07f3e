// The wizard mode driven as a novice would, on a FAT image made by mkfs.fat
// and mtools with a live, a deleted and a lost file: once by hand (Next,
// choices, Recover on steps 6 and 8) and once with auto pilot. The files come
// out byte-identical and the image is never changed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "analysis/Analysis.h"
#include "analysis/AnalysisSummary.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "settings/ProgramSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/app/App.h"
#include "ui/app/CommandLine.h"
#include "ui/app/Commands.h"
#include "ui/app/MainFrame.h"
#include "ui/drives/DriveViews.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/recovery/RecoveryProgressDlg.h"
#include "ui/wizard/WizardMode_Finish.h"
#include "ui/wizard/WizardMode_LeftBar.h"
#include "ui/wizard/WizardMode_Main.h"
#include "ui/wizard/WizardMode_ScanPage.h"
#include "ui/wizard/WizardMode_Step1.h"
#include "ui/wizard/WizardMode_Step3.h"
#include "ui/wizard/WizardMode_Step4.h"
#include "ui/wizard/WizardMode_ViewPage.h"

namespace vx {
namespace {

using test::Quote;
using W = CWizardMode_Main;

constexpr uint64_t kLostPngAt = 10 * 1024 * 1024;

class WizardMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        image_ = *dir_ / "card.img";
        const std::string src = *dir_ / "src";
        test::MustRun("mkdir -p " + Quote(src));
        keep_ = test::RandomBytes(3000, 21);
        report_ = test::RandomBytes(9000, 22);
        gone_ = test::RandomBytes(7000, 23);
        // A whole PNG in free space: only the sector scan finds it, and its
        // chunks tell where it ends.
        test::MustRun("/usr/bin/convert -size 80x40 plasma:fractal -seed 7 " + Quote(src + "/picture.png"));
        png_ = test::ReadFile(src + "/picture.png");
        test::MakeSessionCard(image_, src, {keep_, report_, gone_, png_, kLostPngAt});
        imageSha_ = test::Sha256File(image_);
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(test::Sha256File(image_), imageSha_) << "the source image changed";
        delete dir_;
    }

    void SetUp() override {
        config_ = std::make_unique<test::ScopedConfig>();
        app_ = std::make_unique<CApp>();
        app_->SetRunLoop(false);
        app_->SwitchMode(ID_MODE_WIZARD);
        wizard_ = qobject_cast<W*>(app_->MainWindow());
        ASSERT_TRUE(wizard_);
        volume_ = Computer().LoadImage(image_);
        ASSERT_TRUE(volume_);
    }
    void TearDown() override {
        AnalysisController().sectorPhase = true;
        if (wizard_) wizard_->close();
        QApplication::processEvents();
        app_.reset();
    }

    void Next(int expected) {
        ASSERT_TRUE(wizard_->NextButton()->isEnabled()) << "on page " << wizard_->CurrentIndex();
        wizard_->NextButton()->click();
        ASSERT_EQ(wizard_->CurrentIndex(), expected);
        EXPECT_EQ(wizard_->LeftBar()->Step(), expected);
    }

    // Welcome to step 4: the image as the drive, the whole drive to scan.
    void ToStep4() {
        ASSERT_EQ(wizard_->CurrentIndex(), W::Welcome);
        EXPECT_FALSE(wizard_->BackButton()->isEnabled());
        // The side panel's page, from the program's media folder, marks the step.
        EXPECT_TRUE(wizard_->LeftBar()->PageText().contains(QStringLiteral("id=\"step9\"")));
        EXPECT_TRUE(wizard_->LeftBar()->toPlainText().contains(QStringLiteral("9. Finished")));
        Next(W::Step1);
        // No drive chosen yet: Back only.
        auto* step1 = wizard_->PageAs<CWizardMode_Step1>(W::Step1);
        ASSERT_TRUE(test::WaitUntil([] { return !Computer().Volumes().Rescanning(); }));
        step1->Refill();
        step1->list->setCurrentItem(nullptr);
        step1->list->clearSelection();
        EXPECT_TRUE(wizard_->BackButton()->isEnabled());
        EXPECT_FALSE(wizard_->NextButton()->isEnabled());
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < step1->list->topLevelItemCount(); ++i)
            if (step1->list->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == volume_)
                item = step1->list->topLevelItem(i);
        ASSERT_TRUE(item) << "the image is not in the drive list";
        step1->list->setCurrentItem(item);
        Next(W::Step2);
        EXPECT_EQ(wizard_->Volume(), volume_);
        Next(W::Step3);
        wizard_->PageAs<CWizardMode_Step3>(W::Step3)->entire->click();
        Next(W::Step4);
        EXPECT_FALSE(Settings().Flag(settings_offset::ScanFreeSpaceOnly));
    }

    // On to step 5, the files to go to `out`.
    void ThroughStep4(const std::string& out, bool autoPilot) {
        ToStep4();
        if (HasFatalFailure()) return;
        auto* step4 = wizard_->PageAs<CWizardMode_Step4>(W::Step4);
        step4->autoPilot->setChecked(autoPilot);
        step4->destination->setText(QString::fromStdString(out));
        step4->keepStructure->setChecked(true);
        Next(W::Step5);
        EXPECT_EQ(Settings().Flag(settings_offset::AutoPilot), autoPilot);
        EXPECT_EQ(Settings().DestinationFolder(), out);
    }

    // The live, the deleted and the lost file below `out`, byte for byte.
    void ExpectRecovered(const std::string& out) {
        EXPECT_EQ(test::ReadFile(out + "/keep.txt"), keep_);
        EXPECT_EQ(test::ReadFile(out + "/Docs/report.txt"), report_);
        EXPECT_EQ(test::ReadFile(out + "/Docs/Old/_one.bin"), gone_);
        const std::string files = test::MustRun("cd " + Quote(out) + " && find . -type f | sort");
        const std::string png = test::MustRun("cd " + Quote(out) + " && find . -type f -iname '*.png' | head -1");
        ASSERT_FALSE(png.empty()) << files;
        EXPECT_EQ(test::ReadFile(out + "/" + png.substr(0, png.find('\n'))), png_) << files;
    }

    static test::TempDir* dir_;
    static std::string image_, imageSha_, keep_, report_, gone_, png_;
    std::unique_ptr<test::ScopedConfig> config_;
    std::unique_ptr<CApp> app_;
    W* wizard_ = nullptr;
    CVolume* volume_ = nullptr;
};

test::TempDir* WizardMode::dir_ = nullptr;
std::string WizardMode::image_, WizardMode::imageSha_, WizardMode::keep_, WizardMode::report_, WizardMode::gone_,
    WizardMode::png_;

TEST_F(WizardMode, ByHandFromDriveChoiceToRecoveredFiles) {
    const std::string out = *dir_ / "by-hand/";
    ThroughStep4(out, false);

    // Step 5 starts the analysis on its first showing; Back and Next wait for its end.
    auto* step5 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step5);
    EXPECT_TRUE(step5->Started());
    ASSERT_TRUE(test::WaitUntil([&] { return !step5->Running() && wizard_->NextButton()->isEnabled(); }, 120000));
    EXPECT_EQ(step5->status->text().toStdString(), AnalysisController().LastSummary());
    const QString log = step5->log->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("\nBeginning file system analysis.\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Analyze Finished."))) << log.toStdString();

    // Step 6: the drive alone, its root folder chosen; Recover takes every file below it.
    Next(W::Step6);
    auto* step6 = wizard_->PageAs<CWizardMode_ViewPage>(W::Step6);
    QTreeWidgetItem* current = step6->explorer->Tree()->currentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(CFilesTreeView::VolumeOf(current), volume_);
    ASSERT_TRUE(test::RecoverThroughDialogs(out, [&] {
        step6->recoverButton->click();
        return true;
    }));

    // Back to step 5 shows its state and starts nothing.
    wizard_->BackButton()->click();
    ASSERT_EQ(wizard_->CurrentIndex(), W::Step5);
    EXPECT_FALSE(step5->Running());
    // Start analyses the drive again; step 6 then shows the new objects.
    step5->startButton->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !step5->Running() && wizard_->NextButton()->isEnabled(); }, 120000));
    Next(W::Step6);
    ASSERT_TRUE(step6->explorer->Tree()->currentItem());
    EXPECT_EQ(CFilesTreeView::ObjectOf(step6->explorer->Tree()->currentItem()),
              volume_->collection.FindFolder(volume_->collection.rootId.load()));

    // Step 7: the analysis of step 5 went through the sectors already.
    Next(W::Step7);
    EXPECT_FALSE(wizard_->PageAs<CWizardMode_ScanPage>(W::Step7)->Running());

    // Step 8: the lost files, the PNG sized by its own chunks.
    Next(W::Step8);
    auto* step8 = wizard_->PageAs<CWizardMode_ViewPage>(W::Step8);
    current = step8->explorer->Tree()->currentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(CFilesTreeView::ObjectOf(current), volume_->collection.LostFilesRootIfAny());
    ASSERT_TRUE(test::RecoverThroughDialogs(out, [&] {
        step8->recoverButton->click();
        return true;
    }));
    ExpectRecovered(out);

    Next(W::Finish);
    auto* finish = wizard_->PageAs<CWizardMode_Finish>(W::Finish);
    EXPECT_EQ(finish->filesFound->text().toULongLong(), SummariseFiles(volume_->collection).Files());
    EXPECT_GE(finish->filesFound->text().toUInt(), 4u);
    // Both runs: the three files of step 6 and the lost PNG of step 8.
    EXPECT_EQ(finish->filesRecovered->text(), QStringLiteral("4"));

    // "Recover Another Drive" shows the drive list again.
    finish->anotherButton->click();
    EXPECT_EQ(wizard_->CurrentIndex(), W::Step1);
    EXPECT_GT(wizard_->PageAs<CWizardMode_Step1>(W::Step1)->list->topLevelItemCount(), 0);
}

TEST_F(WizardMode, AutoPilotRecoversEverythingAndEndsOnTheFinishPage) {
    const std::string out = *dir_ / "auto/";
    ThroughStep4(out, true);
    // No dialog asks anything: the wizard goes from the scan to the finish page alone.
    ASSERT_TRUE(test::WaitUntil([&] { return wizard_->CurrentIndex() == W::Finish; }, 180000));
    RecoveryJob().Wait();
    ExpectRecovered(out);
    const std::string files = test::MustRun("cd " + Quote(out) + " && find . -type f | wc -l");
    auto* finish = wizard_->PageAs<CWizardMode_Finish>(W::Finish);
    EXPECT_EQ(finish->filesRecovered->text().toInt(), std::stoi(files));
    EXPECT_EQ(finish->filesFound->text().toUInt(),
              volume_->fsFilesFound.load() + volume_->sectorFilesFound.load());
}

// While the auto pilot's recovery reads the drive, the wizard is held: its
// pages, Back and Next are off, the progress dialog is modal, and nothing
// starts an analysis of the drive under the run.
TEST_F(WizardMode, ARunningRecoveryHoldsItsVolumeAndTheWizard) {
    std::atomic<bool> held{false}, release{false};
    RecoveryJob().onChunk = [&](const CRecoveryJob&) {
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const std::string out = *dir_ / "held/";
    ThroughStep4(out, true);
    ASSERT_TRUE(test::WaitUntil([&] { return held.load(); }, 180000));
    QApplication::processEvents();
    EXPECT_TRUE(wizard_->AutoPilotRecovering());
    EXPECT_FALSE(wizard_->BackButton()->isEnabled());
    EXPECT_FALSE(wizard_->NextButton()->isEnabled());
    EXPECT_FALSE(wizard_->PageAs<CWizardMode_ScanPage>(W::Step5)->startButton->isEnabled());
    EXPECT_TRUE(qobject_cast<CRecoveryProgressDlg*>(QApplication::activeModalWidget()));
    EXPECT_TRUE(volume_->InUse());
    {
        test::LogMark mark;
        AnalysisController().StartAnalysis(volume_);
        EXPECT_FALSE(AnalysisController().IsAnalysing(volume_));
        EXPECT_TRUE(mark.Contains("in use by a recovery"));
    }
    release = true;
    ASSERT_TRUE(test::WaitUntil([&] { return wizard_->CurrentIndex() == W::Finish; }, 180000));
    RecoveryJob().Wait();
    RecoveryJob().onChunk = nullptr;
    EXPECT_FALSE(volume_->InUse());
    EXPECT_TRUE(wizard_->NextButton()->isEnabled());
    ExpectRecovered(out);
}

// The counts the wizard shows after an auto pilot run: step 5 the files of
// the finished analysis and its summary, step 7 the volume's free clusters,
// a second sector scan leaves step 5's count alone, the finish page what was
// found and what became of each file; Finish leads back to the main window.
TEST_F(WizardMode, CountsTellWhatTheAnalysisAndTheRecoveryDid) {
    const std::string out = *dir_ / "counted/";
    ThroughStep4(out, true);
    ASSERT_TRUE(test::WaitUntil([&] { return wizard_->CurrentIndex() == W::Finish; }, 180000));
    RecoveryJob().Wait();
    const FilesSummary found = SummariseFiles(volume_->collection);
    const int written = std::stoi(test::MustRun("cd " + Quote(out) + " && find . -type f | wc -l"));
    ASSERT_GE(found.Files(), 4u);

    auto* step5 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step5);
    auto* step7 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step7);
    auto* finish = wizard_->PageAs<CWizardMode_Finish>(W::Finish);
    struct Row {
        const char* what;
        QString shown, expected;
    };
    const Row rows[] = {
        {"step 5 files", step5->filesFound->text(), QString::number(qulonglong(found.Files()))},
        {"step 5 bar", QString::number(step5->bar->value()), QStringLiteral("100")},
        {"step 5 status", step5->status->text(), QString::fromStdString(FinishedText(found))},
        {"finish found", finish->filesFound->text(), QString::number(qulonglong(found.Files()))},
        {"finish recovered", finish->filesRecovered->text(), QString::number(written)},
        {"finish summary", finish->summary->text(),
         QStringLiteral("Written whole: %1, short: 0, skipped: 0, failed: 0").arg(written)},
    };
    for (const Row& row : rows) EXPECT_EQ(row.shown.toStdString(), row.expected.toStdString()) << row.what;

    // Step 7 shows the volume's free clusters; a new sector scan there leaves what step 5 counted.
    wizard_->GoTo(W::Step7);
    EXPECT_GT(step7->freeClusters->text().toULongLong(), 0u) << "step 7's free clusters";
    Settings().SetFlag(settings_offset::AutoPilot, false);  // the scan alone, no second recovery
    step7->startButton->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !step7->Running(); }, 120000));
    step5->Tick();
    EXPECT_EQ(step5->filesFound->text(), QString::number(qulonglong(found.Files())));

    // Opened from the main window (not started in wizard mode): Finish goes back to it.
    wizard_->GoTo(W::Finish);
    wizard_->NextButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return app_->Mode() == ID_MODE_MAIN && app_->Frame(); }, 10000));
    wizard_ = nullptr;
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    app_->Frame()->close();
}

TEST_F(WizardMode, AFolderThatCannotBeMadeKeepsTheWizardOnStep4) {
    ToStep4();
    // Below a plain file no folder can be made.
    const std::string file = *dir_ / "plain-file";
    test::WriteFile(file, "x");
    auto* step4 = wizard_->PageAs<CWizardMode_Step4>(W::Step4);
    step4->destination->setText(QString::fromStdString(file + "/out/"));
    bool shown = false;
    test::WhenShown<QMessageBox>([&shown](QMessageBox* box) {
        shown = true;
        box->accept();
        return true;
    });
    wizard_->NextButton()->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(wizard_->CurrentIndex(), W::Step4);
}

// An analysis that stopped before the sectors: step 7 scans them alone and
// keeps what the file system showed; step 8 lists the lost file.
TEST_F(WizardMode, Step7ScansTheSectorsWhenStep5DidNot) {
    AnalysisController().sectorPhase = false;
    const std::string out = *dir_ / "sectors-later/";
    ThroughStep4(out, false);
    auto* step5 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step5);
    ASSERT_TRUE(test::WaitUntil([&] { return !step5->Running() && wizard_->NextButton()->isEnabled(); }, 120000));
    AnalysisController().sectorPhase = true;
    EXPECT_FALSE(wizard_->SectorPhaseRan());
    EXPECT_EQ(volume_->collection.LostFilesRootIfAny(), nullptr);
    const uint32_t fsFiles = volume_->fsFilesFound.load();
    Next(W::Step6);
    Next(W::Step7);
    auto* step7 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step7);
    EXPECT_TRUE(step7->Started());
    ASSERT_TRUE(test::WaitUntil([&] { return !step7->Running() && wizard_->NextButton()->isEnabled(); }, 120000));
    EXPECT_EQ(step7->filesFound->text(), QStringLiteral("1"));
    EXPECT_EQ(volume_->fsFilesFound.load(), fsFiles);
    ASSERT_TRUE(volume_->collection.FindByPosition(kLostPngAt));
    // The file system's folders are still there for step 6.
    FoundObject* root = volume_->collection.FindFolder(volume_->collection.rootId.load());
    ASSERT_TRUE(root);
    std::vector<FoundObject*> children;
    volume_->collection.ChildrenOf(volume_->collection.rootId.load(), children);
    EXPECT_GE(children.size(), 2u);
    Next(W::Step8);
    auto* step8 = wizard_->PageAs<CWizardMode_ViewPage>(W::Step8);
    ASSERT_TRUE(step8->explorer->Tree()->currentItem());
    EXPECT_EQ(CFilesTreeView::ObjectOf(step8->explorer->Tree()->currentItem()),
              volume_->collection.LostFilesRootIfAny());
}

TEST_F(WizardMode, StopOnStep5LogsTheAbortWithoutATimeStamp) {
    ThroughStep4(*dir_ / "stopped/", false);
    auto* step5 = wizard_->PageAs<CWizardMode_ScanPage>(W::Step5);
    step5->stopButton->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !step5->Running(); }));
    QApplication::processEvents();
    // A line of its own, with no time before it.
    const QRegularExpression line(QStringLiteral("(^|\n)Operation aborted\\. Incomplete drive analysis!(\n|$)"));
    ASSERT_TRUE(test::WaitUntil([&] { return step5->log->toPlainText().contains(line); }, 5000))
        << step5->log->toPlainText().toStdString();
    EXPECT_TRUE(wizard_->NextButton()->isEnabled());
    EXPECT_TRUE(step5->startButton->isEnabled());
    EXPECT_FALSE(step5->stopButton->isEnabled());
}


// View > Wizard Mode replaces the main window without the exit question, the
// wizard's menu leads back, and "--wizard" starts in the wizard.
TEST(WizardModeSwitch, MainWindowAndWizardReplaceEachOther) {
    test::ScopedConfig config;
    Settings().SetFlag(settings_offset::ConfirmShutdown, true);
    auto app = std::make_unique<CApp>();
    app->SetRunLoop(false);
    app->SwitchMode(ID_MODE_MAIN);
    CMainFrame* frame = app->Frame();
    ASSERT_TRUE(frame);
    QAction* entry = frame->Action(ID_MODE_WIZARD);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("Wizard Mode"));
    // Watches for the exit question for as long as this test runs.
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->reject();
        }
    });
    watch.start(20);
    QPointer<CMainFrame> old = frame;
    entry->trigger();
    auto* wizard = qobject_cast<CWizardMode_Main*>(app->MainWindow());
    ASSERT_TRUE(wizard);
    EXPECT_EQ(app->Mode(), ID_MODE_WIZARD);
    ASSERT_TRUE(test::WaitUntil([&] { return old.isNull(); }, 5000)) << "the main window stayed";
    EXPECT_FALSE(asked);
    QPointer<CWizardMode_Main> shown = wizard;
    wizard->OnCommand(CWizardMode_Main::MainWindowCommand);
    ASSERT_TRUE(test::WaitUntil([&] { return app->Frame() != nullptr && shown.isNull(); }, 5000));
    EXPECT_EQ(app->Mode(), ID_MODE_MAIN);
    EXPECT_FALSE(asked);
    Settings().SetFlag(settings_offset::ConfirmShutdown, false);
    app->Frame()->close();
    QApplication::processEvents();

    EXPECT_TRUE(ParseCommandLine({"--wizard"}).wizard);
    EXPECT_FALSE(ParseCommandLine({"/cs"}).wizard);
}

}  // namespace
}  // namespace vx
