/*
 * Builds a list of steps that walk the running program through its windows and dialogs, and plays
 * them in order, saving a PNG of every named step into one folder. StartScreenshotRun puts the
 * list together: the splash, the main window, the analysis phases when asked for, About and help,
 * then the steps from the helper functions and from other files. CScreenshotRun checks one step
 * per 100 ms tick: it waits for the step's `ready` check, takes the picture, then runs `after`,
 * which usually queues the next dialog. State that several steps share, such as the recovery
 * folder, the floating pane and the image job, lives in shared pointers captured by the lambdas.
 * When the list runs out, the event loop exits with code 0.
 */
#include "ui/app/ScreenshotRun.h"
#include "ui/app/ScreenshotSteps.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QPixmap>
#include <QSplitter>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/Analysis.h"
#include "device/DriveImage.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/MainFrame.h"
#include "ui/app/SplashScreen.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FindInFound.h"
#include "ui/explorer/SearchBarView.h"
#include "ui/formats/ObjectInformationView.h"
#include "ui/images/CreatingImageDlg.h"
#include "ui/recovery/ProbableSizeDlg.h"
#include "ui/recovery/RecoverDlg.h"
#include "ui/recovery/RecoveryProgressDlg.h"
#include "ui/sigwizard/SignatureWizardShots.h"
#include "ui/viewer/HexViewerPane.h"
#include "ui/viewer/PreviewView.h"
#include "ui/wizard/WizardShots.h"

namespace vx {

namespace {

class CScreenshotRun : public QObject {
public:
    // Takes the app as its Qt parent, so it is deleted along with the app and needs no owner of
    // its own.
    CScreenshotRun(CApp& app, QString folder, std::vector<Step> steps)
        : QObject(&app), app_(app), folder_(std::move(folder)), steps_(std::move(steps)) {
        // Makes the folder and any missing parents, so every save below has somewhere to write.
        QDir().mkpath(folder_);
        connect(&timer_, &QTimer::timeout, this, &CScreenshotRun::Tick);
        timer_.start(100);
    }

private:
    // Handles at most one step per tick. A `ready` check that never holds keeps the run on that
    // step from then on.
    void Tick() {
        if (next_ >= steps_.size()) {
            timer_.stop();
            // Leaves the loop without closing the windows: closing would ask
            // the exit question, which nobody answers here.
            QCoreApplication::exit(0);
            return;
        }
        Step& step = steps_[next_];
        // A null `ready` means the step runs on the first tick that reaches it.
        if (step.ready && !step.ready()) return;
        // Frame() can still be null in early steps such as the splash, so the bar is only
        // refreshed once a frame exists.
        if (CMainFrame* frame = app_.Frame()) frame->OnTimer250();  // the bar as of now
        // A `target` that returns null falls through to the same fallbacks. For example, with no
        // splash visible, the main window is saved as "splash.png".
        QWidget* target = step.target ? step.target() : QApplication::activeModalWidget();
        if (!target) target = app_.MainWindow();
        // An empty name takes no picture; such steps only wait and run `after`. The name "about"
        // becomes <folder>/about.png.
        if (target && !step.name.isEmpty()) target->grab().save(folder_ + "/" + step.name + ".png");
        // Moved on before `after` runs, so a nested loop started from `after` ticks the following
        // step and never repeats this one.
        ++next_;
        if (step.after) step.after();
    }

    CApp& app_;
    QString folder_;
    std::vector<Step> steps_;
    // Index of the step the next tick looks at; it only grows.
    size_t next_ = 0;
    QTimer timer_;
};

// The explorer's steps after an analysis: the search pane with the deleted
// files, the Recover dialog for the first of them, its progress dialog (the
// files go to a temporary folder of this run), and the probable-size dialog
// as Set New Size shows it.
void AddExplorerSteps(std::vector<Step>& steps, const std::function<CMainFrame*()>& frame) {
    // The frame is looked up on every call rather than captured once, so each step reaches the
    // explorer as it exists when that step runs.
    auto explorer = [frame] { return frame()->Explorer(); };
    // Shared by the lambdas below, so the temporary folder lives as long as the steps.
    // QTemporaryDir deletes the folder when it is destroyed.
    auto recovered = std::make_shared<QTemporaryDir>();
    // Runs at once: it opens the search pane and starts the search with its own button.
    steps.push_back({QString(), nullptr, [explorer] {
                         explorer()->OnCommand(ID_VIEW_SEARCH);
                         explorer()->Search()->Form()->searchButton->click();
                     }});
    steps.push_back({"search-results",
                     [explorer] {
                         // If the search finds no rows, the run stays on this step.
                         return !explorer()->Search()->Running() &&
                                explorer()->Search()->Results()->Model().rowCount() > 0;
                     },
                     [explorer, recovered] {
                         CFilesListView* results = explorer()->Search()->Results();
                         results->selectRow(0);
                         explorer()->SetFocusedView(results);
                         // Queued so that Recover opens its modal dialog only after this tick
                         // returns, and the next step then finds it as the modal widget.
                         QMetaObject::invokeMethod(
                             explorer(), [explorer] { explorer()->OnCommand(ID_FILE_RECOVER); }, Qt::QueuedConnection);
                     }});
    steps.push_back({"recover-dialog",
                     [] { return qobject_cast<COnRecoveryDlg*>(QApplication::activeModalWidget()) != nullptr; },
                     [recovered] {
                         auto* dialog = qobject_cast<COnRecoveryDlg*>(QApplication::activeModalWidget());
                         // The destination is the temporary folder's path with a trailing "/"
                         // added.
                         dialog->destination->setText(recovered->path() + QStringLiteral("/"));
                         dialog->accept();
                     }});
    steps.push_back({"recover-progress",
                     [] {
                         // The dialog may not be in front yet, so a null cast just means "not
                         // ready".
                         auto* dialog = qobject_cast<CRecoveryProgressDlg*>(QApplication::activeModalWidget());
                         // Its end: the summary of what was written.
                         return dialog && dialog->FinishedShown() && !dialog->summaryText->isHidden();
                     },
                     [] { qobject_cast<CRecoveryProgressDlg*>(QApplication::activeModalWidget())->okButton->click(); }});
    // Set New Size waits until the progress dialog has closed. It acts on the first result, which
    // is still the selected row.
    steps.push_back({QString(), [] { return QApplication::activeModalWidget() == nullptr; }, [explorer] {
                         QMetaObject::invokeMethod(
                             explorer(), [explorer] { explorer()->OnCommand(ID_FILE_SET_NEW_SIZE); },
                             Qt::QueuedConnection);
                     }});
    steps.push_back({"probable-size",
                     [] { return qobject_cast<CProbableFileSizeDlg*>(QApplication::activeModalWidget()) != nullptr; },
                     [] { QApplication::activeModalWidget()->close(); }});
    // Hides the search pane again, so later shots show the explorer without it.
    steps.push_back({QString(), [] { return QApplication::activeModalWidget() == nullptr; },
                     [explorer] { explorer()->HideSearchPane(); }});
}

// The data viewer on a photo with its preview, the volume information view,
// the settings sheet's File Types page, a format's Signature page and the
// image dialog during a copy.
void AddViewerShots(std::vector<Step>& steps, CApp& app, CVolume* volume) {
    // With no volume there are no viewer shots.
    if (!volume) return;
    auto frame = [&app] { return app.Frame(); };
    auto closeDialog = [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    };
    // The pane as the data viewer mode shows it, on a photo's preview.
    auto pane = std::make_shared<std::unique_ptr<CHexViewer_Pane>>();
    // Keeps the first file whose name ends in ".JPG" in any case ("a.jpg" matches), skipping
    // volume nodes and folders. If none matches, the null pointer is passed to ShowObject as it
    // is.
    steps.push_back({QString(), nullptr, [pane, volume] {
                         const FoundObject* photo = nullptr;
                         volume->collection.Visit([&](const FoundObject& r) {
                             if (!photo && !r.IsVolumeNode() && !r.IsFolder() && r.name &&
                                 QString::fromUtf8(r.name).endsWith(".JPG", Qt::CaseInsensitive))
                                 photo = &r;
                         });
                         *pane = std::make_unique<CHexViewer_Pane>();
                         (*pane)->resize(1200, 430);
                         (*pane)->show();
                         (*pane)->ArrangePanes();
                         (*pane)->ShowObject(volume, photo);
                         (*pane)->Pages()->setCurrentWidget((*pane)->PreviewView());
                     }});
    // After(1200) gives the preview time to draw. Destroying the pane removes the floating window;
    // selecting the drive sets up the main-window shot of the next step.
    steps.push_back({"data-viewer-jpeg", After(1200), [pane, frame, volume] {
                         pane->reset();
                         frame()->Explorer()->SelectDrive(volume);
                     }, [pane] { return static_cast<QWidget*>(pane->get()); }});
    // Queued so that the settings sheet's own loop starts after this tick.
    steps.push_back({"volume-information", After(800), [frame] {
                         QMetaObject::invokeMethod(frame(), [frame] { frame()->OnCommand(ID_OPTIONS_FILE_TYPES); },
                                                   Qt::QueuedConnection);
                     }});
    // Closes the settings sheet and queues a JPG type's properties on the Signature page. If no
    // JPG type exists, nothing opens and the next shot is of the main window.
    steps.push_back({"settings-file-types", After(800), [closeDialog, frame] {
                         closeDialog();
                         QMetaObject::invokeMethod(frame(), [frame] {
                             FileType* jpeg = FileTypes().FindByExtension("JPG");
                             if (!jpeg) return;
                             CObjectInformationView sheet(*jpeg, frame());
                             sheet.Tabs()->setCurrentIndex(CObjectInformationView::SignaturePage);
                             sheet.exec();
                         }, Qt::QueuedConnection);
                     }});
    // Shared with the next step, which photographs the dialog and then tears down both.
    auto job = std::make_shared<std::unique_ptr<CImageJob>>();
    auto dialog = std::make_shared<std::unique_ptr<CCreatingImageDlg>>();
    const std::string imagePath = QDir::temp().filePath("vornex-screenshot-copy.dsk").toStdString();
    // The copy dialog is shown non-modally with show(), so the next step names it as its target.
    // If CreateImage returns null, no dialog exists and the main window is saved instead.
    steps.push_back({"file-format-properties", After(800), [closeDialog, frame, volume, job, dialog, imagePath] {
                         closeDialog();
                         *job = CreateImage(*volume, imagePath, false);  // never over a file already there
                         if (!*job) return;
                         *dialog = std::make_unique<CCreatingImageDlg>(**job, frame());
                         (*dialog)->show();
                     }});
    steps.push_back({"creating-drive-image", After(1500), [job, dialog, imagePath] {
                         // Records whether this run started a copy before the pointers are reset.
                         // A null job means any file at imagePath was already there, and it is
                         // left alone.
                         const bool ours = *job != nullptr;
                         if (ours) (*job)->Stop();
                         // The dialog, which was built on the job, goes before the job.
                         dialog->reset();
                         job->reset();  // waits for the copy to end
                         if (ours) QFile::remove(QString::fromStdString(imagePath));
                     }, [dialog] { return static_cast<QWidget*>(dialog->get()); }});
}

}  // namespace

// The clock starts at the first call of the returned check, not when After is called. Tick only
// checks the current step, so the wait counts from when that step comes up. For example,
// After(700) first checked at 5000 ms stays false until 5700 ms.
std::function<bool()> After(int ms) {
    // -1 marks a clock that has not started. The shared pointer keeps that state across calls and
    // across copies of the check.
    auto start = std::make_shared<qint64>(-1);
    return [start, ms] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (*start < 0) *start = now;
        return now - *start >= ms;
    };
}

// A scan stopped part-way and what its status line says; then a
// partitioned disk image (VORNEX_SHOTS_DISK, made by scripts/screenshots)
// with its partition named in the tree.
void AddStoppedAndPartitionShots(std::vector<Step>& steps, const std::function<CMainFrame*()>& frame, CVolume* volume) {
    // With no volume, the partition shots are skipped as well.
    if (!volume) return;
    steps.push_back({QString(), [] { return QApplication::activeModalWidget() == nullptr; }, [frame, volume] {
                         frame()->Explorer()->SelectVolume(volume);
                         frame()->OnCommand(ID_DISK_START_ANALYZING);
                     }});
    steps.push_back({QString(),
                     [] {
                         const AnalysisState& s = TheAnalysisState();
                         // Waits until phase 0 is more than a fifth done, or the analysis has
                         // already ended. With total 1000, progress must reach 201.
                         return !s.Running() || (s.phase == 0 && s.total > 0 && s.progress * 5 > s.total);
                     },
                     [] {
                         // Stops the analysis only if it is still running at that point.
                         if (TheAnalysisState().Running()) CApp::StopRunningAnalysis();
                     }});
    steps.push_back({"main-stopped", After(1500), nullptr});
    const QString disk = qEnvironmentVariable("VORNEX_SHOTS_DISK");
    // The partition steps are added only when the variable names a disk.
    if (disk.isEmpty()) return;
    steps.push_back({QString(), nullptr, [frame, disk] {
                         // If the image fails to load, the next step photographs the window as it
                         // is.
                         CVolume* image = Computer().LoadImage(disk.toStdString());
                         if (!image) return;
                         frame()->Explorer()->RebuildTree();
                         const std::vector<CVolume*> parts = image->Children();
                         // Selects the image's last partition, or the image itself when it has
                         // none.
                         frame()->Explorer()->SelectVolume(parts.empty() ? image : parts.back());
                         // Wide enough for the partition's whole name.
                         if (auto* split = frame()->Explorer()->findChild<QSplitter*>())
                             split->setSizes({380, std::max(split->width() - 380, 100)});
                     }});
    steps.push_back({"main-partition", After(1000), nullptr});
}

void StartScreenshotRun(CApp& app, CVolume* volume, const CommandLine& commandLine) {
    // Frame() stays null until the main window exists; the steps that use it come after the wait
    // for it.
    auto frame = [&app] { return app.Frame(); };
    std::vector<Step> steps;
    steps.push_back({"splash", After(300), nullptr, [] {
                         for (QWidget* w : QApplication::topLevelWidgets())
                             if (qobject_cast<CSplashScreen*>(w) && w->isVisible()) return w;
                         return static_cast<QWidget*>(nullptr);
                     }});
    // Waits for the main window and for the start-up work to finish.
    steps.push_back({QString(), [frame] { return frame() && !Settings().Flag(settings_offset::StartupPending); }, nullptr});
    steps.push_back({"main-start", After(3000), [frame, volume, analyze = commandLine.analyze] {
                         // Without the analyze option this step only takes its picture.
                         if (!analyze) return;
                         frame()->Explorer()->SelectVolume(volume);
                         // The explorer starts the analysis of its selected drive; the run
                         // starts it directly where the explorer does not take the command.
                         if (!frame()->OnCommand(ID_DISK_START_ANALYZING)) AnalysisController().StartAnalysis(volume);
                     }});
    if (commandLine.analyze) {
        steps.push_back({"main-during",
                         [] {
                             const AnalysisState& s = TheAnalysisState();
                             // A small image may be done before a quarter is seen.
                             return !s.Running() || (s.phase == 0 && s.total > 0 && s.progress * 4 > s.total);
                         },
                         nullptr});
        steps.push_back({QString(), [] { return !TheAnalysisState().Running(); }, nullptr});
        steps.push_back({"main-after", After(2500), nullptr});
    }
    // A dialog: open it queued in `after` (it runs its own loop), take its
    // picture in the next step and close it in that step's `after`.
    auto closeDialog = [] {
        // Does nothing when no modal dialog is in front.
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    };
    steps.push_back({QString(), nullptr, [&app] {
                         QMetaObject::invokeMethod(&app, [&app] { app.About(); }, Qt::QueuedConnection);
                     }});
    steps.push_back({"about", After(700), closeDialog});
    // Help is called directly, and the next step names the help window as its target.
    steps.push_back({QString(), nullptr, [&app] { app.Help(ID_HELP_RECOVERY_GUIDE); }});
    steps.push_back({"help-guide", After(700), nullptr, [&app] { return static_cast<QWidget*>(app.HelpWindow()); }});
    // The explorer steps search the analysis's results, so they need the analysis.
    if (commandLine.analyze) AddExplorerSteps(steps, frame);
    // The helpers append in this order, and each one's first steps wait on what the previous ones
    // left behind, such as no modal dialog in front.
    AddViewerShots(steps, app, volume);
    AddStoppedAndPartitionShots(steps, frame, volume);
    AddSignatureWizardShots(steps, commandLine);
    AddWizardShots(steps, app, volume);
    // Not kept anywhere: the app, as its parent, owns it.
    new CScreenshotRun(app, QString::fromStdString(commandLine.shotsFolder), std::move(steps));
}

}  // namespace vx
