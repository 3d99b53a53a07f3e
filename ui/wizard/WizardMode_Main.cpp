/*
 * The wizard dialog owns ten pages in a QStackedWidget whose indexes match PageIndex. GoTo moves
 * between them: it calls the old page's OnLeave, then updates the title, side panel and Next
 * caption, then calls the new page's OnActivate. Notifier signals are relayed: log lines to the
 * current log receiver, sector-phase marks to a flag, and the chosen volume's analysis ends to the
 * scan pages of steps 5 and 7. The auto pilot starts the shared recovery job on every file found,
 * with a modal progress dialog, and polls it until it ends, then shows Finish. Closing stops
 * analyses and the recovery without waiting.
 */
#include "ui/wizard/WizardMode_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "analysis/Analysis.h"
#include "common/Notifier.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "recovery/RecoverList.h"
#include "recovery/RecoveryJob.h"
#include "recovery/RecoverySummary.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/Icons.h"
#include "ui/app/UiNotifier.h"
#include "ui/recovery/RecoveryProgressDlg.h"
#include "ui/settings/ProgSettings.h"
#include "ui/wizard/WizardMode_Finish.h"
#include "ui/wizard/WizardMode_LeftBar.h"
#include "ui/wizard/WizardMode_ScanPage.h"
#include "ui/wizard/WizardMode_Step0.h"
#include "ui/wizard/WizardMode_Step1.h"
#include "ui/wizard/WizardMode_Step2.h"
#include "ui/wizard/WizardMode_Step3.h"
#include "ui/wizard/WizardMode_Step4.h"
#include "ui/wizard/WizardMode_ViewPage.h"

namespace vx {

namespace {
// The side panel spans from the window's left edge to this x.
constexpr int kSidePanelRight = 170;
// The "Menu..." button spans from x = 20 to x = 100.
constexpr int kMenuLeft = 20, kMenuRight = 100;

QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CWizardMode_Main::CWizardMode_Main(CUiNotifier& notifier, QWidget* parent) : QDialog(parent), notifier_(notifier) {
    // Wizard log lines carry no time stamp while the wizard runs.
    Settings().SetFlag(settings_offset::AnalysisStarted, false);
    EventLog().SetTimeStamp(false);
    setWindowTitle(CApp::Title());
    setWindowIcon(ProgramIcon());
    setSizeGripEnabled(true);

    // The order must match PageIndex: GoTo, Page and the stack all use these positions.
    pages_ = {new CWizardMode_Step0(*this), new CWizardMode_Step1(*this), new CWizardMode_Step2(*this),
              new CWizardMode_Step3(*this), new CWizardMode_Step4(*this), new CWizardMode_Step5(*this),
              new CWizardMode_Step6(*this), new CWizardMode_Step7(*this), new CWizardMode_Step8(*this),
              new CWizardMode_Finish(*this)};

    // Header: the page's title on white, the program's picture at its right.
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(palette);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 10, 12, 10);
    title_ = new QLabel(header);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title_->setFont(bold);
    auto* logo = new QLabel(header);
    logo->setPixmap(ProgramIcon().pixmap(48, 48));
    headerLayout->addWidget(title_, 1);
    headerLayout->addWidget(logo);
    upperLine_ = new QFrame(this);
    upperLine_->setFrameShape(QFrame::HLine);
    upperLine_->setFrameShadow(QFrame::Sunken);
    lowerLine_ = new QFrame(this);
    lowerLine_->setFrameShape(QFrame::HLine);
    lowerLine_->setFrameShadow(QFrame::Sunken);

    leftBar_ = new CWizardMode_LeftBar(this);
    stack_ = new QStackedWidget(this);
    for (CWizardMode_Page* page : pages_) stack_->addWidget(page);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(leftBar_);
    auto* pageBox = new QVBoxLayout;
    pageBox->setContentsMargins(12, 10, 12, 6);
    pageBox->addWidget(stack_);
    middle->addLayout(pageBox, 1);

    menu_ = new QPushButton(S(str::WizardMenuButton), this);
    back_ = new QPushButton(S(str::WizardBack), this);
    next_ = new QPushButton(S(str::WizardNext), this);
    cancel_ = new QPushButton(S(str::WizardCancel), this);
    help_ = new QPushButton(S(str::WizardHelp), this);
    // The fixed width of 80 together with the left margin of 20 puts the button from x 20 to x
    // 100.
    menu_->setFont(help_->font());
    menu_->setFixedWidth(kMenuRight - kMenuLeft);
    next_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kMenuLeft, 6, 12, 10);
    buttons->addWidget(menu_);
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addSpacing(8);
    buttons->addWidget(cancel_);
    buttons->addWidget(help_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(upperLine_);
    layout->addLayout(middle, 1);
    layout->addWidget(lowerLine_);
    layout->addLayout(buttons);

    connect(back_, &QPushButton::clicked, this, &CWizardMode_Main::Back);
    connect(next_, &QPushButton::clicked, this, &CWizardMode_Main::Next);
    connect(cancel_, &QPushButton::clicked, this, &CWizardMode_Main::reject);
    connect(help_, &QPushButton::clicked, this, [this] { OnCommand(ID_HELP_CONTENTS); });
    connect(menu_, &QPushButton::clicked, this, &CWizardMode_Main::ShowMenu);
    // Lines arriving with no receiver set are dropped.
    connect(&notifier_, &CUiNotifier::LogLine, this, [this](const QString& line) {
        if (logReceiver_) logReceiver_->OnLogLine(line);
    });
    // Only ForgetSectorPhase clears this flag again.
    connect(&notifier_, &CUiNotifier::StatusText, this, [this](int id, qintptr) {
        if (id == str::AnalyzingSectors) sectorPhaseRan_ = true;
    });
    connect(&notifier_, &CUiNotifier::AnalysisEvent, this,
            [this](quint32 message, CVolume* volume) { OnAnalysisEvent(message, volume); });
    connect(&autoTimer_, &QTimer::timeout, this, &CWizardMode_Main::OnAutoPilotTick);

    // If 980x680 does not fit the available area, the window takes 90 percent of it: a 1024x600
    // area gives about 922x540. Either way it is centred.
    resize(980, 680);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (width() > area.width() || height() > area.height()) resize(area.size() * 0.9);
        move(area.center() - rect().center());
    }
    // The drive list fills while the wizard greets the user.
    Computer().Volumes().StartRescan();
    ArrangeSidePanel();
    GoTo(Welcome);
}

CWizardMode_Main::~CWizardMode_Main() {
    autoTimer_.stop();
    EventLog().SetTimeStamp(true);
}

void CWizardMode_Main::ArrangeSidePanel() {
    leftBar_->setFixedWidth(kSidePanelRight);
}

// Steps 5 and 7 are rearmed only when there was a previous drive and no analysis or sector scan is
// running. The totals start over for the new drive.
void CWizardMode_Main::SetVolume(CVolume* volume) {
    if (volume == volume_) return;
    if (volume_ && !volume_->sectorAnalysisActive.load() && !TheAnalysisState().Running()) {
        Page(Step5)->Rearm();
        Page(Step7)->Rearm();
    }
    volume_ = volume;
    recovered_ = {};
}

void CWizardMode_Main::AddRecovered(const CRecoveryJob& job) {
    // A job still running is left to OnAutoPilotTick, which adds it once it has stopped.
    if (job.Running()) return;  // stopped, still winding down: counted at its end
    const RecoveryTotals run = FinalTotals(job);
    recovered_.written += run.written;
    recovered_.shortFiles += run.shortFiles;
    recovered_.skipped += run.skipped;
    recovered_.failed += run.failed;
}

int CWizardMode_Main::CurrentIndex() const { return stack_->currentIndex(); }

// Out-of-range indexes are ignored. Returning to the current page skips OnLeave but still runs
// OnActivate, as does the constructor's first call, since the stack starts at index 0.
void CWizardMode_Main::GoTo(int index) {
    if (index < 0 || index >= PageCount) return;
    const int old = stack_->currentIndex();
    if (old != index && old >= 0) pages_[size_t(old)]->OnLeave();
    stack_->setCurrentIndex(index);
    CWizardMode_Page* page = pages_[size_t(index)];
    title_->setText(S(page->TitleId()));
    leftBar_->ShowStep(index);
    next_->setText(S(index == Finish ? str::WizardFinish : str::WizardNext));
    // Back is on for every page after welcome. The page's OnActivate, which runs next, may change
    // both buttons.
    SetButtons(index > Welcome, true);
    page->OnActivate();
    emit PageChanged(index);
}

void CWizardMode_Main::SetButtons(bool back, bool next) {
    // The pages' polls do not open the way back or on while the auto pilot recovers.
    if (autoProgress_) back = next = false;
    back_->setEnabled(back);
    next_->setEnabled(next);
}

void CWizardMode_Main::Next() {
    const int index = CurrentIndex();
    // The enabled check also covers calls that do not come from a click. The page's OnNext can
    // refuse the move.
    if (!next_->isEnabled()) return;
    if (!pages_[size_t(index)]->OnNext()) return;
    if (index == Finish) {
        // Back to the main window the wizard was opened from; a program
        // started in wizard mode ends here.
        CApp* app = CApp::Instance();
        // Queued so the switch runs after this click handler has returned.
        if (app && app->StartMode() != ID_MODE_WIZARD)
            QMetaObject::invokeMethod(app, [app] { app->SwitchMode(ID_MODE_MAIN); }, Qt::QueuedConnection);
        else
            close();
        return;
    }
    GoTo(index + 1);
}

void CWizardMode_Main::Back() {
    const int index = CurrentIndex();
    // Welcome has no page before it.
    if (!back_->isEnabled() || index == Welcome) return;
    GoTo(index - 1);
}

void CWizardMode_Main::ShowMenu() {
    QMenu menu(this);
    menu.addAction(S(SettingsCommand), this, [this] { OnCommand(SettingsCommand); });
    menu.addAction(S(AboutCommand), this, [this] { OnCommand(AboutCommand); });
    menu.addSeparator();
    menu.addAction(S(str::WizardMainWindow), this, [this] { OnCommand(MainWindowCommand); });
    // exec blocks until the menu closes. It opens at the button's top-left corner.
    menu.exec(menu_->mapToGlobal(QPoint(0, 0)));
}

// Returns false for any id not handled here, FeedbackCommand included.
bool CWizardMode_Main::OnCommand(int id) {
    CApp* app = CApp::Instance();
    switch (id) {
        case MenuButton: ShowMenu(); return true;
        case SettingsCommand: {
            CProgSettings sheet(CProgSettings::Common, this);
            connect(&sheet, &CProgSettings::HelpRequested, this, [this] { OnCommand(ID_HELP_CONTENTS); });
            sheet.exec();
            return true;
        }
        case AboutCommand:
            if (app) app->About();
            return true;
        case ID_HELP_CONTENTS:
        case ID_HELP_RECOVERY_GUIDE:
        case ID_HELP_SEARCH:
            if (app) app->Help(id);
            return true;
        case MainWindowCommand:
            if (app) QMetaObject::invokeMethod(app, [app] { app->SwitchMode(ID_MODE_MAIN); }, Qt::QueuedConnection);
            return true;
        default: return false;
    }
}

void CWizardMode_Main::OnAnalysisEvent(unsigned message, CVolume* volume) {
    // Events for other volumes are ignored. Step 5 ends on a file-system pass or a finished
    // analysis, passing true only for the finished one. Step 7 ends on the sector pass or a
    // finished analysis, passing true only for the sector pass.
    if (volume != volume_) return;
    if (message == WM_SECTOR_ANALYSIS_DONE) sectorPhaseRan_ = true;
    if (message == WM_FS_ANALYSIS_DONE || message == WM_ANALYSIS_FINISHED)
        PageAs<CWizardMode_ScanPage>(Step5)->OnAnalysisEnded(message == WM_ANALYSIS_FINISHED);
    if (message == WM_SECTOR_ANALYSIS_DONE || message == WM_ANALYSIS_FINISHED)
        PageAs<CWizardMode_ScanPage>(Step7)->OnAnalysisEnded(message == WM_SECTOR_ANALYSIS_DONE);
}

// --- Auto pilot ----------------------------------------------------------------------

void CWizardMode_Main::RecoverEverything() {
    CRecoveryJob& job = RecoveryJob();
    // Does nothing without a drive, while the job runs, or while an auto pilot is already under
    // way.
    if (!volume_ || job.Running() || autoProgress_) return;
    // The drive's root, "Lost folders" and "Lost files": every file below them.
    std::vector<FoundObject*> tops, list;
    volume_->collection.ChildrenOf(volume_->Id(), tops);
    for (FoundObject* top : tops) {
        FoundObject record;
        // Tops that cannot be copied, are not folders, or are volume nodes add nothing.
        if (!volume_->collection.CopyRecord(top, record) || !record.IsFolder() || IsVolumeNode(record)) continue;
        std::vector<FoundObject*> below = BuildRecoverListFromTree(volume_->collection, top);
        list.insert(list.end(), below.begin(), below.end());
    }
    EventLog().LogText(FormatResource(str::WizardAutoPilotRunning, Settings().DestinationFolder().c_str()));
    job.objects = std::move(list);
    // With nothing found, the wizard goes straight to Finish without a run.
    if (job.objects.empty()) {
        GoTo(Finish);
        return;
    }
    // Files without a size of their own take the typical size of their type.
    savedAnyTypeRule_ = job.anyTypeRule.load();
    // The saved rule goes back if the start fails, or otherwise when the tick sees the run end.
    job.anyTypeRule = kSizeRuleTypical;
    const int count = int(job.objects.size());
    if (!job.StartRecovery(volume_)) {
        job.anyTypeRule = savedAnyTypeRule_;
        return;
    }
    autoProgress_ = new CRecoveryProgressDlg(job, count, CRecoveryProgressDlg::kRecovery, this);
    // Deleted when closed. The pointer is cleared by OnAutoPilotTick and closeEvent.
    autoProgress_->setAttribute(Qt::WA_DeleteOnClose);
    // Nothing of the wizard may start an analysis of the volume or leave
    // its page while the run reads it.
    autoProgress_->setWindowModality(Qt::ApplicationModal);
    SetPagesEnabled(false);
    autoProgress_->show();
    autoTimer_.start(200);
}

void CWizardMode_Main::OnAutoPilotTick() {
    CRecoveryJob& job = RecoveryJob();
    // Waits until the job has both stopped and finished. Until then each 200 ms tick returns here.
    if (job.Running() || !job.Finished()) return;
    autoTimer_.stop();
    job.anyTypeRule = savedAnyTypeRule_;
    AddRecovered(job);
    if (autoProgress_) {
        autoProgress_->hide();
        autoProgress_->deleteLater();
        autoProgress_ = nullptr;
    }
    SetPagesEnabled(true);
    GoTo(Finish);
}

void CWizardMode_Main::SetPagesEnabled(bool enabled) {
    stack_->setEnabled(enabled);
    menu_->setEnabled(enabled);
    // Re-enabling uses the same Back and Next rule as GoTo.
    if (enabled) SetButtons(CurrentIndex() > Welcome, true);
    else SetButtons(false, false);
}

// --- Closing ---------------------------------------------------------------------------

void CWizardMode_Main::reject() { close(); }

// The volume's sector scan and any analysis are stopped, and so is a running recovery. The
// progress dialog goes, temporary files are deleted and the help window is closed, so no work
// outlives the wizard.
void CWizardMode_Main::closeEvent(QCloseEvent* event) {
    // Nothing goes on behind a closed wizard.
    if (volume_) {
        volume_->StopSectorAnalysis();
        if (TheAnalysisState().Running()) AnalysisController().StopAnalysis(volume_, true);
    }
    // Not waited for: the run may be asking this thread a question.
    if (RecoveryJob().Running()) RecoveryJob().StopJob();
    autoTimer_.stop();
    if (autoProgress_) {
        autoProgress_->hide();
        autoProgress_->deleteLater();
        autoProgress_ = nullptr;
    }
    TryOpenJob().DeleteTemporaryFiles();
    if (CApp* app = CApp::Instance(); app && app->HelpWindow()) app->HelpWindow()->close();
    event->accept();
}

}  // namespace vx
