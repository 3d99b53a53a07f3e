/*
 * The main window of the top-level modes: one QAction per command from the command table, shared
 * by menus, toolbar and the explorer; the explorer, legend and data viewer stacked in a vertical
 * splitter; status, progress and log in the status bar. Two timers and the notifier's signals
 * request idle passes, in which OnIdle derives the command states from the analysis, the
 * explorer's selection and the saved flags and pushes them into the actions. While a recovery or
 * try-open job runs, only the commands AllowedDuringRecovery lists are accepted. Closing asks CApp
 * first, then stops the analysis and the device watcher.
 */
#include "ui/app/MainFrame.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "analysis/Analysis.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "device/VolumesList.h"
#include "platform/DeviceEvents.h"
#include "recovery/RecoveryJob.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "ui/app/App.h"
#include "ui/app/BackgroundOpen.h"
#include "ui/app/CommandTable.h"
#include "ui/app/Commands.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/Icons.h"
#include "ui/app/UiNotifier.h"
#include "ui/explorer/ExploreView.h"
#include "ui/log/LegendPane.h"
#include "ui/log/LogView.h"
#include "ui/settings/ProgSettings.h"
#include "ui/viewer/HexViewerPane.h"

namespace vx {

namespace {
// Minimum width of the status text pane, in pixels.
constexpr int kStatusPaneWidth = 250;
// Wide enough for "100%  512.3 MB/s  1:02:03 left".
constexpr int kProgressPaneWidth = 280;
// The explorer's "My Computer" view.
constexpr int kMyComputerView = 8;
// Commands whose 16x16 image shows in the menu.
constexpr int kMenuIcons[] = {ID_DISK_START_ANALYZING, ID_DISK_STOP_ANALYZING, ID_FILE_RECOVER, ID_VIEW_SEARCH,
                              ID_OPTIONS_SETTINGS,     ID_HELP_CONTENTS,       ID_APP_ABOUT};

// The commands still usable while a recovery or try-open job runs: exit, help, the display toggles
// and the log; OnCommand refuses the rest and OnIdle shows them disabled.
bool AllowedDuringRecovery(int id) {
    switch (id) {
        case ID_APP_EXIT:
        case ID_APP_ABOUT:
        case ID_HELP_CONTENTS:
        case ID_HELP_RECOVERY_GUIDE:
        case ID_HELP_SEARCH:
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
        case ID_VIEW_LEGEND:
        case ID_PANE_CLOSE:
        case ID_LOG_OPEN_AS_TEXT: return true;
        default: return false;
    }
}

double NowSeconds() {
    // The clock starts at the first call; the result counts seconds from then.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}
}  // namespace

CMainFrame::CMainFrame(CUiNotifier& notifier, int mode, QWidget* parent)
    : QMainWindow(parent), notifier_(notifier), mode_(mode) {
    setWindowTitle(LoadString(str::AppName));
    setWindowIcon(ProgramIcon());
    // Actions first: menus and toolbar look them up in actions_, where a missing id would be
    // inserted as null. ConnectNotifier needs the explorer and log made by the two calls before
    // it, and SetProgressShown needs the progress bar.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreatePanes();
    CreateStatusBar();
    ConnectNotifier();
    SetProgressShown(false);

    // Example: on a 1280x600 work area the 720 height does not fit, so the window becomes
    // 1152x540; it is centred either way.
    resize(1024, 720);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (width() > area.width() || height() > area.height()) resize(area.size() * 0.9);
        move(area.center() - rect().center());
    }
    connect(&timer250_, &QTimer::timeout, this, &CMainFrame::OnTimer250);
    connect(&timer2000_, &QTimer::timeout, this, &CMainFrame::OnTimer2000);
    // The fast timer drives the progress display and idle requests, the slow one the explorer's
    // refresh during an analysis.
    timer250_.start(250);
    timer2000_.start(2000);
    ApplyLegend();
    // Cleared again in closeEvent.
    Settings().SetFlag(settings_offset::AnalysisStarted, true);
    EventLog().LogResource(str::ProgramRunning);

    // Arrival and removal of disks, logged with their kernel names. The log
    // is safe from any thread; nothing of the window is touched there.
    devices_ = std::make_unique<CDeviceEvents>();
    devices_->Start([](const DeviceEvent& event) {
        EventLog().LogResource(event.added ? str::DeviceArrived : str::DeviceRemoved, event.kernelName.c_str());
    });
    // Queued so the splitter has its laid-out height when ArrangePanes divides it.
    QMetaObject::invokeMethod(this, &CMainFrame::ArrangePanes, Qt::QueuedConnection);
}

CMainFrame::~CMainFrame() {
    devices_.reset();
}

QWidget* CMainFrame::LegendPane() const { return legend_; }

QAction* CMainFrame::Action(int id) const {
    // Null for separators, menu breaks and ids outside the table.
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// --- Creation ----------------------------------------------------------------

void CMainFrame::CreateActions() {
    for (const CommandInfo& c : CommandTable()) {
        // Separators and menu breaks get no action.
        if (c.id <= 0) continue;
        auto* action = new QAction(MenuText(c.id), this);
        action->setStatusTip(StatusTip(c.id));
        action->setToolTip(ToolTip(c.id));
        if (const QString keys = Accelerator(c.id); !keys.isEmpty()) action->setShortcut(QKeySequence(keys));
        if (c.icon) action->setIcon(CommandIcon(c.icon));
        // Only the commands in kMenuIcons show their image in the menu.
        action->setIconVisibleInMenu(std::find(std::begin(kMenuIcons), std::end(kMenuIcons), c.id) != std::end(kMenuIcons));
        action->setCheckable(c.checkable);
        // The initial state comes from the CCommandStates constructor, before any idle pass has
        // run.
        const CommandState state = states_.Get(c.id);
        action->setEnabled(state.enabled);
        action->setChecked(state.checked);
        const int id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[c.id] = action;
    }
}

void CMainFrame::CreateMenus() {
    const std::vector<QString> captions = MenuCaptions();
    size_t menuIndex = 0;
    // The first menu opens before the loop; each -1 advances to the next caption.
    QMenu* menu = menuBar()->addMenu(captions[0]);
    for (const CommandInfo& c : CommandTable()) {
        if (c.id == -1) {
            menu = menuBar()->addMenu(captions[++menuIndex]);
        } else if (c.id == 0) {
            menu->addSeparator();
        } else {
            menu->addAction(actions_[c.id]);
        }
    }
}

void CMainFrame::CreateToolBar() {
    toolbar_ = addToolBar(QString());
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(24, 24));
    // The toolbar's own toggle stays out of the window's context menu, so View > Toolbar with its
    // saved flag is the one switch.
    toolbar_->toggleViewAction()->setVisible(false);
    for (int id : ToolbarCommands()) {
        if (id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = actions_[id];
        const QString text = ToolbarText(id);
        auto* button = new QToolButton(toolbar_);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        if (text.isEmpty()) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            // The button's own text: the menu's may differ ("Start Analyzing" / "Analyze").
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // A button with a default action retakes the action's text whenever the action
            // changes, such as on enable or disable, so the toolbar text is set again after each
            // change.
            connect(action, &QAction::changed, button, [button, text] { button->setText(text); });
            button->setText(text);
        }
        button->setToolTip(action->toolTip());
        toolbar_->addWidget(button);
    }
}

void CMainFrame::CreatePanes() {
    outer_ = new QSplitter(Qt::Vertical, this);
    inner_ = new QSplitter(Qt::Vertical, outer_);
    explorer_ = new CExploreView(inner_);
    inner_->addWidget(explorer_);
    outer_->addWidget(inner_);
    legend_ = new CLegend_Pane(outer_);
    outer_->addWidget(legend_);
    dataViewer_ = new CHexViewer_Pane;
    viewer_ = new CVerticalCaptionPane(LoadString(str::DataViewerCaption), dataViewer_, outer_);
    outer_->addWidget(viewer_);
    if (mode_ == ID_MODE_MAIN) viewer_->hide();  // from the start: a hidden viewer reads nothing
    outer_->setChildrenCollapsible(false);
    // Splitter index 0 is the explorer, 1 the legend, 2 the viewer; ArrangePanes sets the actual
    // sizes.
    outer_->setStretchFactor(0, 2);
    outer_->setStretchFactor(1, 1);
    outer_->setStretchFactor(2, 1);
    setCentralWidget(outer_);
    connect(legend_, &CVerticalCaptionPane::CloseRequested, this, [this] { OnCommand(ID_PANE_CLOSE); });
    // Closing the viewer pane only hides it; the mode, and with it ID_MODE_VIEWER's check mark,
    // stays.
    connect(viewer_, &CVerticalCaptionPane::CloseRequested, viewer_, &QWidget::hide);
    connect(explorer_, &CExploreView::ObjectSelected, this, &CMainFrame::IdleWanted);
    connect(explorer_, &CExploreView::CommandRequested, this, [this](int id) { OnCommand(id); });
    // Without a selected object the viewer is cleared, as it gets a null volume too.
    connect(explorer_, &CExploreView::ObjectSelected, this, [this](const FoundObject* object) {
        dataViewer_->ShowObject(object ? explorer_->ShownVolume() : nullptr, object);
    });
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    // Kept so StatusAndProgressStep can return to it; OnAnalysisFinished replaces it with the last
    // summary.
    idleStatus_ = LoadString(str::Ready);
    statusPane_ = new QLabel(idleStatus_, bar);
    statusPane_->setMinimumWidth(kStatusPaneWidth);
    statusPane_->setTextFormat(Qt::PlainText);
    bar->addWidget(statusPane_);
    progress_ = new QProgressBar(bar);
    progress_->setRange(0, 100);
    progress_->setTextVisible(true);
    progress_->setFixedWidth(kProgressPaneWidth);
    bar->addWidget(progress_);
    filesPane_ = new QLabel(bar);
    filesPane_->setTextFormat(Qt::PlainText);
    bar->addWidget(filesPane_);
    // The default pane: the log list and, at its right end, the "..." button.
    auto* pane = new QWidget(bar);
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    log_ = new CLogView(pane);
    more_ = new QToolButton(pane);
    more_->setText("...");
    more_->setAutoRaise(true);
    more_->setToolTip(LoadString(str::OpenLogTooltip));
    layout->addWidget(log_, 1);
    layout->addWidget(more_);
    bar->addWidget(pane, 1);
    connect(more_, &QToolButton::clicked, this, [this] { OnCommand(ID_LOG_OPEN_AS_TEXT); });
}

void CMainFrame::ConnectNotifier() {
    connect(&notifier_, &CUiNotifier::LogLine, log_, &CLogView::AddLine);
    // The status signal's second argument is not used here.
    connect(&notifier_, &CUiNotifier::StatusText, this, [this](int id, qintptr) { OnStatusText(id); });
    connect(&notifier_, &CUiNotifier::CollectionChanged, explorer_, &CExploreView::OnCollectionChanged);
    connect(&notifier_, &CUiNotifier::VolumeAdded, explorer_, &CExploreView::OnVolumeAdded);
    connect(&notifier_, &CUiNotifier::AnalysisEvent, this, [this](quint32 message, CVolume*) {
        // Every analysis message asks for an idle pass so the commands follow the new state; the
        // finish also updates the status and the queue.
        if (message == WM_ANALYSIS_FINISHED) OnAnalysisFinished();
        emit IdleWanted();
    });
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the "..." button square at the height of the status text.
    more_->setFixedSize(statusPane_->height(), statusPane_->height());
}

// --- Panes -------------------------------------------------------------------

void CMainFrame::ArrangePanes() {
    // Example: with h = 900 the main mode gives 600 to the explorer, 300 to the legend and none to
    // the viewer; the other modes give 300 to the explorer and 600 to the viewer. h - h / 3 makes
    // the parts add up to h when h is not a multiple of 3.
    const int h = outer_->height();
    if (mode_ == ID_MODE_MAIN) {
        viewer_->hide();
        outer_->setSizes({h - h / 3, h / 3, 0});
    } else {
        legend_->hide();
        viewer_->show();
        outer_->setSizes({h / 3, 0, h - h / 3});
        dataViewer_->ArrangePanes();
    }
    ApplyLegend();
}

void CMainFrame::ApplyLegend() {
    const bool on = Settings().Flag(settings_offset::ShowLegend);
    // The legend shows only in the main mode, while the check mark follows the saved flag in every
    // mode.
    legend_->setVisible(on && mode_ == ID_MODE_MAIN);
    if (QAction* a = Action(ID_VIEW_LEGEND)) a->setChecked(on);
}

// --- Commands ----------------------------------------------------------------

bool CMainFrame::OnCommand(int id) {
    // A refused command returns false before anything else and emits no idle request.
    if ((RecoveryJob().Running() || TryOpenJob().Running()) && !AllowedDuringRecovery(id)) return false;
    ProgramSettings& s = Settings();
    bool handled = true;
    switch (id) {
        // Queued so the close, and with it the exit question, happens after the triggering action
        // has returned.
        case ID_APP_EXIT: QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); break;
        case ID_DISK_RESCAN:
            dataViewer_->ShowObject(nullptr, nullptr);  // a rescan may drop the volume it shows
            RescanDrives();
            break;
        case ID_OPTIONS_SETTINGS:
        case ID_OPTIONS_COMMON:
        case ID_OPTIONS_CONFIRMATIONS:
        case ID_OPTIONS_FILE_TYPES:
        case ID_OPTIONS_TEMP_FOLDER:
        case ID_OPTIONS_DRIVE_ACCESS:
        case ID_OPTIONS_LOGGING:
        case ID_OPTIONS_LANGUAGE: OpenSettings(id); break;
        case ID_VIEW_LEGEND:
            s.SetFlag(settings_offset::ShowLegend, !s.Flag(settings_offset::ShowLegend));
            ApplyLegend();
            break;
        case ID_PANE_CLOSE:
            s.SetFlag(settings_offset::ShowLegend, false);
            ApplyLegend();
            break;
        case ID_VIEW_TOOLBAR:
            s.SetFlag(settings_offset::ShowToolbar, !s.Flag(settings_offset::ShowToolbar));
            toolbar_->setVisible(s.Flag(settings_offset::ShowToolbar));
            break;
        case ID_VIEW_STATUS_BAR: {
            // Toggles from the bar's current visibility, then saves that as the flag.
            const bool show = statusBar()->isHidden();
            s.SetFlag(settings_offset::ShowStatusBar, show);
            statusBar()->setVisible(show);
            break;
        }
        case ID_LOG_OPEN_AS_TEXT: OpenLogAsText(); break;
        case ID_HELP_CONTENTS:
        case ID_HELP_RECOVERY_GUIDE:
        case ID_HELP_SEARCH:
            if (CApp* app = CApp::Instance()) app->Help(id);
            break;
        case ID_APP_ABOUT:
            if (CApp* app = CApp::Instance()) app->About();
            break;
        case ID_MODE_VIEWER:
            // View > Data Viewer shows the viewer, and chosen again hides it.
            if (CApp* app = CApp::Instance()) app->SwitchMode(mode_ == ID_MODE_MAIN ? ID_MODE_VIEWER : ID_MODE_MAIN);
            break;
        case ID_MODE_MAIN:
        case ID_MODE_WIZARD:
        case ID_MODE_VIEWER2:
            if (CApp* app = CApp::Instance()) app->SwitchMode(id);
            break;
        // Commands the frame does not handle go to the explorer, whose answer becomes the return
        // value.
        default: handled = explorer_->OnCommand(id); break;
    }
    emit IdleWanted();
    return handled;
}

void CMainFrame::OpenLogAsText() {
    // The text file is written on the worker thread; an empty path means it was not written, and
    // it is reported as Failed without a path, which the delivery does not log again.
    OpenInBackground(this, [](std::string& path) {
        path = EventLog().WriteTextFile();
        return path.empty() ? OpenResult::Failed : OpenWithAssociatedProgram(path);
    });
}

void CMainFrame::OpenSettings(int command) {
    // Settings and Common both open the common page; at throws std::out_of_range for an id without
    // a page.
    static const std::map<int, int> pages = {
        {ID_OPTIONS_SETTINGS, CProgSettings::Common},    {ID_OPTIONS_COMMON, CProgSettings::Common},
        {ID_OPTIONS_CONFIRMATIONS, CProgSettings::Confirms}, {ID_OPTIONS_FILE_TYPES, CProgSettings::FileTypes},
        {ID_OPTIONS_TEMP_FOLDER, CProgSettings::Temporary},  {ID_OPTIONS_DRIVE_ACCESS, CProgSettings::DriveAccess},
        {ID_OPTIONS_LOGGING, CProgSettings::Logging},        {ID_OPTIONS_LANGUAGE, CProgSettings::Language},
    };
    CProgSettings sheet(pages.at(command), this);
    connect(&sheet, &CProgSettings::HelpRequested, this, [this] { OnCommand(ID_HELP_CONTENTS); });
    // Modal: returns once the sheet closes.
    sheet.exec();
}

void CMainFrame::RescanDrives() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CVolumesList& list = Computer().Volumes();
    // Waits at most 15 seconds for a rescan it started or one already running, then rebuilds the
    // tree from what the list holds.
    if (list.StartRescan() || list.Rescanning()) list.WaitRescan(std::chrono::milliseconds(15000));
    explorer_->RebuildTree();
    QApplication::restoreOverrideCursor();
    // A volume set by SelectAfterRescan is selected once, after the rebuild, and then forgotten.
    if (selectAfterRescan_) {
        explorer_->SelectVolume(selectAfterRescan_);
        selectAfterRescan_ = nullptr;
    }
}

void CMainFrame::SelectAfterRescan(CVolume* volume) { selectAfterRescan_ = volume; }

// --- Idle pass and timers ------------------------------------------------------

void CMainFrame::OnIdle() {
    ProgramSettings& s = Settings();
    CommandFacts facts;
    // A search for lost volumes counts as running too, so the same commands are disabled.
    facts.analysisRunning = TheAnalysisState().Running() || Computer().SearchingVolume();
    facts.driveSelected = explorer_->IsDriveSelected();
    facts.objectCurrent = explorer_->HasCurrentObject();
    facts.searchShown = explorer_->IsSearchShown();
    facts.showToolbar = s.Flag(settings_offset::ShowToolbar);
    facts.showStatusBar = s.Flag(settings_offset::ShowStatusBar);
    facts.showLegend = s.Flag(settings_offset::ShowLegend);
    facts.viewerShown = mode_ != ID_MODE_MAIN;
    states_.Update(facts);
    // A running recovery reads its volume's records: nothing may analyse,
    // rescan or change them meanwhile.
    const bool recovering = RecoveryJob().Running() || TryOpenJob().Running();
    for (auto& [id, action] : actions_) {
        const CommandState state = states_.Get(id);
        const bool enabled = state.enabled && (!recovering || AllowedDuringRecovery(id));
        // Only changes are written, so an unchanged state emits no changed signal and the toolbar
        // texts are not reset in every pass.
        if (action->isEnabled() != enabled) action->setEnabled(enabled);
        if (action->isCheckable() && action->isChecked() != state.checked) action->setChecked(state.checked);
    }
    explorer_->OnIdle();
    StatusAndProgressStep();
    // The flag is cleared first, so the title, the drive rescan and the My Computer view happen in
    // one pass only; the title and rescan are queued to run after this pass.
    if (s.Flag(settings_offset::StartupPending)) {
        s.SetFlag(settings_offset::StartupPending, false);
        QMetaObject::invokeMethod(this, [this] { setWindowTitle(CApp::Title()); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this] { OnCommand(ID_DISK_RESCAN); }, Qt::QueuedConnection);
        explorer_->ShowView(kMyComputerView);
    }
}

void CMainFrame::SetProgressShown(bool shown) {
    progress_->setVisible(shown);
    progress_->setFixedWidth(shown ? kProgressPaneWidth : 0);
    filesPane_->setVisible(shown);
    // Cleared so the next run does not show the old count.
    if (!shown) filesPane_->clear();
}

void CMainFrame::StatusAndProgressStep() {
    // The analysis, or else a search for lost volumes, which runs on its own state.
    CVolume* searching = TheAnalysisState().Running() ? nullptr : Computer().SearchingVolume();
    // The search reports through the volume's own sector job, the analysis through the shared
    // state; the analysis wins when both run.
    const JobState& state = searching ? searching->sectorJob : TheAnalysisState();
    if (!state.Running()) {
        if (progress_->isVisible() || !progress_->isHidden()) SetProgressShown(false);
        if (statusPane_->text() != idleStatus_) statusPane_->setText(idleStatus_);
        return;
    }
    if (progress_->isHidden()) SetProgressShown(true);
    if (CVolume* volume = searching ? searching : TheAnalysisState().volume.load()) {
        const char* scope = LoadString(Settings().Flag(settings_offset::ScanFreeSpaceOnly) ? str::ScanFreeSpaceOnlyShort
                                                                                           : str::ScanWholeSurfaceShort);
        // Example: 120 files found through the file system and 30 by sector scan show as 150 after
        // the scope text.
        filesPane_->setText(QString::fromStdString(
            Format("%s, ", scope) +
            FormatResource(str::FilesSoFar, (unsigned long long)(volume->fsFilesFound + volume->sectorFilesFound))));
    }
    const CAnalysisProgress::Shown shown = progressModel_.Sample(state, NowSeconds());
    if (shown.percent < 0) {
        progress_->setRange(0, 0);  // busy: this phase has no total
    } else {
        // A phase with a total restores the 0..100 range left over from a busy phase before the
        // value is set.
        if (progress_->maximum() != 100) progress_->setRange(0, 100);
        progress_->setValue(shown.percent);
        progress_->setFormat(QString::fromStdString(shown.text));
    }
}

void CMainFrame::OnTimer250() {
    StatusAndProgressStep();
    explorer_->OnTimer250();
    emit IdleWanted();
}

void CMainFrame::OnTimer2000() {
    // The explorer's slow refresh runs only during an analysis, not during a lost-volume search.
    if (TheAnalysisState().Running()) explorer_->OnTimer2000();
}

// --- Notifications -----------------------------------------------------------

void CMainFrame::OnStatusText(int stringId) {
    statusPane_->setText(LoadString(stringId));
    if (stringId == str::AnalyzingSectors) {
        // The analysis thread has written the volume's geometry before it
        // sent this status, and leaves it alone during the scan.
        CVolume* volume = TheAnalysisState().volume.load();
        // Bytes per scan unit: 8 sectors per cluster give 8 * 512 = 4096; no volume or a zero
        // count falls back to 512.
        const uint64_t perUnit = volume && volume->sectorsPerCluster ? uint64_t(volume->sectorsPerCluster) * 512 : 512;
        progressModel_.BeginScan(perUnit);
    } else if (stringId == str::AnalyzingFileSystem) {
        // A new file-system phase starts the progress model over.
        progressModel_.Reset();
    }
}

void CMainFrame::OnAnalysisFinished() {
    CAnalysisController& controller = AnalysisController();
    // The summary becomes the status shown while idle, and its tooltip, so it stays after the
    // progress pane hides.
    idleStatus_ = QString::fromStdString(controller.LastSummary());
    statusPane_->setToolTip(idleStatus_);
    StatusAndProgressStep();
    if (!Settings().Flag(settings_offset::AnalyseQueuedDrives)) return;
    std::vector<CVolume*> queue = controller.Queue();
    // With the queue option on, the next queued drive starts as soon as one finishes, unless an
    // analysis is running again.
    if (!queue.empty() && !TheAnalysisState().Running()) controller.StartAnalysis(queue.front());
}

// --- Exit --------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event) {
    CApp* app = CApp::Instance();
    // The question comes first: No leaves a running analysis running.
    if (app && !app->ConfirmExit(this)) {
        event->ignore();
        return;
    }
    if (TheAnalysisState().Running()) CApp::StopRunningAnalysis();
    Settings().SetFlag(settings_offset::AnalysisStarted, false);
    // The try-open job's temporary files are removed on every accepted close.
    TryOpenJob().DeleteTemporaryFiles();
    // The help window would keep the program running after its main window.
    if (app && app->HelpWindow()) app->HelpWindow()->close();
    // Stopped here so no further tick reaches the panes while the window is torn down; the device
    // watcher is released the same way.
    timer250_.stop();
    timer2000_.stop();
    devices_.reset();
    event->accept();
}

}  // namespace vx
