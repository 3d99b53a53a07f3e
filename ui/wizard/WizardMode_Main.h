#pragma once
// CWizardMode_Main: the wizard mode's top-level window. It leads a novice
// through choosing a drive and file types, the analysis and the recovery,
// one page per step, with the side panel that shows where the user is, the
// "Menu..." button and Back, Next, Cancel and Help. It reuses the main
// window's parts: the drive list, the file-type tree, the analysis
// controller, the explorer view and its recovery dialogs, the event log.
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "recovery/RecoveryJob.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QFrame;

namespace vx {

class CUiNotifier;
class CVolume;
class CWizardMode_LeftBar;
class CWizardMode_Page;
class CRecoveryProgressDlg;

class CWizardMode_Main : public QDialog {
    Q_OBJECT
public:
    enum PageIndex : int { Welcome = 0, Step1, Step2, Step3, Step4, Step5, Step6, Step7, Step8, Finish, PageCount };
    // Commands of the window.
    enum Command : int {
        MenuButton = 32771, SettingsCommand = 32792, AboutCommand = 57664, FeedbackCommand = 32838, MainWindowCommand = 32839,
    };

    explicit CWizardMode_Main(CUiNotifier& notifier, QWidget* parent = nullptr);
    ~CWizardMode_Main() override;

    // Page moves: Next runs the page's Next handler first.
    void Next();
    void Back();
    void GoTo(int index);
    int CurrentIndex() const;
    CWizardMode_Page* Page(int index) const { return pages_[size_t(index)]; }
    template <typename P>
    P* PageAs(int index) const { return static_cast<P*>(Page(index)); }
    // Back and Next of the current page.
    void SetButtons(bool back, bool next);
    bool OnCommand(int id);

    // The drive chosen in step 1. Another drive than before makes steps 5
    // and 7 start again when they are next shown.
    CVolume* Volume() const { return volume_; }
    void SetVolume(CVolume* volume);
    // Adds an ended recovery run to what the finish page reports for this drive.
    void AddRecovered(const CRecoveryJob& job);
    const RecoveryTotals& Recovered() const { return recovered_; }
    // The page whose progress log gets the log lines from now on.
    void SetLogReceiver(CWizardMode_Page* page) { logReceiver_ = page; }
    // Whether the analysis started in step 5 went on to the sector phase.
    bool SectorPhaseRan() const { return sectorPhaseRan_; }
    void ForgetSectorPhase() { sectorPhaseRan_ = false; }
    // Auto pilot: every file found goes to the destination without a
    // question; the finish page follows.
    void RecoverEverything();
    bool AutoPilotRecovering() const { return autoProgress_ != nullptr; }

    // The parts, for the tests and the screenshots.
    CWizardMode_LeftBar* LeftBar() const { return leftBar_; }
    QLabel* HeaderTitle() const { return title_; }
    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* HelpButton() const { return help_; }
    QPushButton* MenuButtonWidget() const { return menu_; }

signals:
    void PageChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ShowMenu();
    void ArrangeSidePanel();
    void OnAnalysisEvent(unsigned message, CVolume* volume);
    void OnAutoPilotTick();
    // The pages, the menu and Back/Next: off while the auto pilot recovers.
    void SetPagesEnabled(bool enabled);

    CUiNotifier& notifier_;
    std::vector<CWizardMode_Page*> pages_;
    QStackedWidget* stack_ = nullptr;
    CWizardMode_LeftBar* leftBar_ = nullptr;
    QLabel* title_ = nullptr;
    QFrame* upperLine_ = nullptr;
    QFrame* lowerLine_ = nullptr;
    QPushButton* menu_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_ = nullptr;
    CVolume* volume_ = nullptr;
    CWizardMode_Page* logReceiver_ = nullptr;
    bool sectorPhaseRan_ = false;
    CRecoveryProgressDlg* autoProgress_ = nullptr;
    uint32_t savedAnyTypeRule_ = 0;
    RecoveryTotals recovered_;
    QTimer autoTimer_;
};

}  // namespace vx
