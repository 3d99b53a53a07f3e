/*
 * Holds the program's one CApp, reachable through Instance. It owns the notifier that message
 * boxes and the event log go through, and it tracks the top-level window of the current mode.
 * SwitchMode builds the main frame, the wizard or the signature wizard and closes the window it
 * replaces with a queued close. It enters the Qt event loop only when none is running yet, so a
 * switch made from inside the loop just replaces the window. Input events and the frame's requests
 * are merged into one idle pass at a time, which also saves changed settings. AppMain parses the
 * command line and either adds a signature file and ends, or runs the loop in the chosen mode.
 */
#include "ui/app/App.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "analysis/Analysis.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "platform/DesktopAssociation.h"
#include "platform/DeviceAccess.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SignatureFile.h"
#include "ui/app/AboutDlg.h"
#include "ui/app/Commands.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/Icons.h"
#include "ui/app/MainFrame.h"
#include "ui/app/ScreenshotRun.h"
#include "ui/app/SplashScreen.h"
#include "ui/app/UiNotifier.h"
#include "ui/sigwizard/SignatureCreateWizard.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
// Set by each constructor and cleared only by the CApp it points to, so a newer CApp is never
// unset by an older one's destructor.
CApp* g_app = nullptr;

// Set on a window that a mode switch replaces.
constexpr char kModeSwitch[] = "vornexModeSwitch";

// Any one of these variables counts as a desktop; with none, the signature file's messages go to
// the terminal.
bool HaveDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// Message boxes of a run without a desktop go to the terminal.
class ConsoleNotifier : public INotifier {
public:
    void ShowMessage(const std::string&, const std::string& text) override { std::printf("%s\n", text.c_str()); }
    void ShowError(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "vornex: %s %s\n", caption.c_str(), text.c_str());
    }
};
}  // namespace

CApp::CApp(QObject* parent) : QObject(parent), notifier_(new CUiNotifier(this)) {
    g_app = this;
    // Every load, successful or not, sets start-up pending. The first start
    // (no stored settings yet) also tells the desktop what opens signature files.
    if (!Settings().LoadSettings())
        RegisterSignatureFileAssociation(QCoreApplication::applicationFilePath().toStdString());
    // Logging follows the settings just loaded, so it comes after LoadSettings.
    Settings().ApplyLogging();
    SetNotifier(notifier_);
    EventLog().SetReceiver(notifier_);
    // Installed on the application, the filter sees the input events of every window; those events
    // ask for an idle pass.
    qApp->installEventFilter(this);
}

CApp::~CApp() {
    qApp->removeEventFilter(this);
    delete help_;
    // Open questions close first; then every analysis is stopped and waited for, before the event
    // log and the global notifier are let go.
    notifier_->CloseQuestions();
    AnalysisController().StopAndWaitAll();
    EventLog().ClearReceiver();
    SetNotifier(nullptr);
    if (g_app == this) g_app = nullptr;
}

CApp* CApp::Instance() { return g_app; }

CHelpWindow* CApp::HelpWindow() const { return help_; }

QString CApp::Title() { return LoadString(str::AppTitle); }

void CApp::SetMainWindow(QWidget* window) {
    mainWindow_ = window;
    notifier_->SetOwner(window);
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

CMainFrame* CApp::Frame() const { return qobject_cast<CMainFrame*>(mainWindow_.data()); }

int CApp::Run(int mode) {
    if (Settings().Flag(settings_offset::ShowSplash) && mode != ID_MODE_SIGNATURE_WIZARD) {
        auto* splash = new CSplashScreen;
        splash->show();
        QApplication::processEvents();
    }
    FileTypes().EnsureLoaded();
    // startMode_ records the mode the program began in; file types are loaded before the first
    // window is built.
    startMode_ = mode;
    return SwitchMode(mode);
}

int CApp::SwitchMode(int mode) {
    // A mode of -1 only asks for the current mode; 0 rebuilds the window of the current mode
    // without any question.
    if (mode == -1) return mode_;
    if (mode == 0) mode = mode_;
    if (mode == ID_MODE_SIGNATURE_WIZARD) {
        // The wizard is the top-level window; finishing or cancelling it ends the loop.
        if (mainWindow_) QMetaObject::invokeMethod(mainWindow_, &QWidget::close, Qt::QueuedConnection);
        mode_ = mode;
        auto* wizard = new CSignatureCreateWizard;
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        connect(wizard, &QDialog::finished, wizard, [wizard] {
            wizard->close();
            QCoreApplication::quit();
        });
        SetMainWindow(wizard);
        wizard->show();
        // A switch made while the loop runs, or with runLoop_ off, returns -1 at once and leaves
        // the new window to the running loop.
        if (!runLoop_ || inLoop_) return -1;
        inLoop_ = true;
        QApplication::exec();
        inLoop_ = false;
        return -1;
    }
    QPointer<QWidget> old = mainWindow_;
    // Only a switch to another mode asks about a running analysis; a No keeps the old window and
    // returns the current mode unchanged.
    if (old && mode != mode_ && !MayStopForSwitch(old)) return mode_;
    if (old) {
        // The mark lets ConfirmExit pass the old window without the exit question. The close is
        // queued, so it happens once control is back in the event loop, after the new window is
        // shown.
        old->setProperty(kModeSwitch, true);
        QMetaObject::invokeMethod(old, &QWidget::close, Qt::QueuedConnection);
    }
    mode_ = mode;
    QWidget* window = nullptr;
    if (mode == ID_MODE_WIZARD) {
        window = new CWizardMode_Main(*notifier_);
    } else {
        auto* frame = new CMainFrame(*notifier_, mode);
        connect(frame, &CMainFrame::IdleWanted, this, &CApp::RequestIdle);
        window = frame;
    }
    // Deleting on close lets the queued close of a later switch free this window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    SetMainWindow(window);
    window->show();
    // The first idle pass gives a new frame its OnIdle and saves any settings changed while
    // building it.
    RequestIdle();
    if (!runLoop_ || inLoop_) return -1;
    inLoop_ = true;
    QApplication::exec();
    inLoop_ = false;
    return -1;
}

bool CApp::MayStopForSwitch(QWidget* owner) {
    // With no analysis running, the switch needs no question; a Yes stops the analysis before the
    // old window goes.
    if (!TheAnalysisState().Running()) return true;
    QMessageBox box(QMessageBox::Question, LoadString(str::Confirmation), LoadString(str::ConfirmStopForSwitch),
                    QMessageBox::Yes | QMessageBox::No, owner);
    if (box.exec() != QMessageBox::Yes) return false;
    StopRunningAnalysis();
    return true;
}

void CApp::StopRunningAnalysis() {
    EventLog().ShowStatus(str::Aborting, 0);
    CAnalysisController& controller = AnalysisController();
    CVolume* current = controller.CurrentVolume();
    // When the controller reports no current volume, the shared analysis state's volume is stopped
    // instead.
    if (!current) current = TheAnalysisState().volume.load();
    controller.StopAnalysis(current, true);
    EventLog().LogResource(str::OperationAborted);
}

bool CApp::ConfirmExit(QWidget* owner) {
    // A mode switch replaces the window; the program goes on.
    if (owner && owner->property(kModeSwitch).toBool()) return true;
    if (Settings().Flag(settings_offset::ConfirmShutdown)) {
        QMessageBox box(QMessageBox::Question, LoadString(str::Confirmation), LoadString(str::ConfirmExit),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow() ? QApplication::activeWindow() : owner);
        if (box.exec() != QMessageBox::Yes) return false;
    }
    // std::_Exit ends the process at once, with no destructors or static cleanup, so the teardown
    // in ~CApp never runs.
    if (Settings().Flag(settings_offset::EndProcessOnExit)) std::_Exit(0);
    return true;
}

void CApp::About() {
    CAboutDlg dialog(QApplication::activeWindow() ? QApplication::activeWindow() : mainWindow_.data());
    connect(&dialog, &CAboutDlg::HelpRequested, this, [this] {
        // Help is opened from a queued call rather than inside the dialog's signal handler.
        QMetaObject::invokeMethod(this, [this] { Help(ID_HELP_CONTENTS); }, Qt::QueuedConnection);
    });
    dialog.exec();
}

void CApp::Help(int command) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The help window is made on first use and kept until the CApp is destroyed.
    if (!help_) help_ = new CHelpWindow;
    // The recovery guide opens the quick start page, search opens the search view, and any other
    // command opens the index.
    if (command == ID_HELP_RECOVERY_GUIDE) help_->ShowPage("quickstart.html");
    else if (command == ID_HELP_SEARCH) help_->ShowSearch();
    else help_->ShowPage("index.html");
    QApplication::restoreOverrideCursor();
}

void CApp::ExploreDestination() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Settings().DestinationFolder())));
}

CVolume* CApp::LoadImageArgument(const std::string& path) {
    CVolume* volume = Computer().LoadImage(path);
    // A failed load is logged, shown in a box and returns null, so AppMain starts no screenshot
    // run for it.
    if (!volume) {
        const std::string text = Format(LoadString(str::ImageNotLoaded), path.c_str());
        EventLog().LogError("%s", text.c_str());
        QMessageBox::critical(mainWindow_, LoadString(str::Error), QString::fromStdString(text));
        return nullptr;
    }
    // The loaded image goes to whichever window the mode has: the main frame selects it after its
    // rescan, and the wizard takes it as its drive.
    if (CMainFrame* frame = Frame()) frame->SelectAfterRescan(volume);
    if (auto* wizard = qobject_cast<CWizardMode_Main*>(mainWindow_.data())) wizard->SetVolume(volume);
    return volume;
}

bool CApp::CheckDeviceAccess() {
    if (MayOpenBlockDevices()) return true;
    EventLog().LogError("%s", LoadString(str::NoDriveAccessLog));
    // Not modal: the program goes on (an image named on the command line loads behind it).
    auto* box = new QMessageBox(QMessageBox::Information, LoadString(str::Information), LoadString(str::NoDriveAccess),
                                QMessageBox::Ok, mainWindow_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal on purpose: the queued start-up task returns at once instead of waiting in a
    // nested loop.
    box->setWindowModality(Qt::NonModal);
    box->show();
    return false;
}

void CApp::RequestIdle() {
    // Requests made before the pending pass runs are merged into it; for example, three key
    // releases in one burst give one OnIdle.
    if (idlePending_) return;
    idlePending_ = true;
    // After the events already queued: the pass runs once the queue is empty.
    QTimer::singleShot(0, this, [this] {
        // Cleared before OnIdle, so a request made during the pass schedules a fresh one.
        idlePending_ = false;
        OnIdle();
    });
}

void CApp::OnIdle() {
    if (CMainFrame* frame = Frame()) frame->OnIdle();
    Settings().SaveSettingsIfChanged();
}

bool CApp::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
            RequestIdle();
            break;
        default: break;
    }
    // The base filter returns false, so the event is never consumed and still reaches its object.
    return QObject::eventFilter(watched, event);
}

int AppMain(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine commandLine = ParseCommandLine(args);
    if (commandLine.addsig) {
        // No window: the signature file is added and the program ends. Its
        // message shows in a box on a desktop, on the terminal without one.
        if (!HaveDisplay()) {
            ConsoleNotifier console;
            SetNotifier(&console);
            Settings().LoadSettings();
            AddSignatureFile(commandLine.addsigPath);
            SetNotifier(nullptr);
            return 0;
        }
        // With a desktop, a QApplication and a CApp exist so the messages show in boxes; no event
        // loop is entered.
        QApplication qt(argc, argv);
        CApp app;
        AddSignatureFile(commandLine.addsigPath);
        return 0;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName("vornex");
    QApplication::setApplicationDisplayName(LoadString(str::AppName));
    QApplication::setDesktopFileName("vornex");
    QApplication::setWindowIcon(ProgramIcon());
    SetUpIconTheme();
    CApp app;
    // The signature wizard skips the image loading and the drive-access check below.
    if (commandLine.createSignature) return app.Run(ID_MODE_SIGNATURE_WIZARD) < 0 ? 0 : 0;
    // Queued so it runs once Run has built the first window and the loop has started; the image
    // then loads into that window.
    QTimer::singleShot(0, &app, [&app, commandLine] {
        if (!commandLine.imagePath.empty()) {
            CVolume* volume = app.LoadImageArgument(commandLine.imagePath);
            if (volume && !commandLine.shotsFolder.empty()) StartScreenshotRun(app, volume, commandLine);
        }
        // The drive-access check is skipped when a screenshot folder was given.
        if (commandLine.shotsFolder.empty()) app.CheckDeviceAccess();
    });
    app.Run(commandLine.wizard ? ID_MODE_WIZARD : ID_MODE_MAIN);
    return 0;
}

}  // namespace vx
