#pragma once
// Steps 5 and 7 share one design: the drive's name, the total progress, Start
// and Stop, the counters and the progress log, polled every 200 ms. Step 5
// runs the analysis (file system, then sectors); step 7 shows the sector
// phase and scans the sectors alone when step 5's analysis ended before them.
#include <QTimer>

#include "ui/wizard/WizardMode_Page.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vx {

class CWizardMode_ScanPage : public CWizardMode_Page {
    Q_OBJECT
public:
    CWizardMode_ScanPage(CWizardMode_Main& wizard, int titleId, bool sectors);

    void OnActivate() override;
    void OnLeave() override;
    void OnLogLine(const QString& line) override;
    void Start();
    void Stop();
    // One poll of the analysis state.
    void Tick();
    // A tick, then the buttons and the status for running or idle.
    void Refresh();
    // The phase this page shows has ended (`all`: the whole analysis).
    void OnAnalysisEnded(bool all);
    bool Running() const;
    bool Started() const { return !firstShow_; }

    QLabel* driveName = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPlainTextEdit* log = nullptr;
    QLabel* filesFound = nullptr;
    QLabel* readErrors = nullptr;
    QLabel* status = nullptr;
    QLabel* current = nullptr;  // record (step 5) or cluster (step 7)
    QLabel* total = nullptr;
    QLabel* freeClusters = nullptr;        // step 7
    QCheckBox* showFileNames = nullptr;    // step 5

private:
    const bool sectors_;
    bool stoppedByUser_ = false;
    bool ownSectorScan_ = false;  // step 7 started a sector-only scan
    bool autoPilotPending_ = false;
    // What the ended phase found, kept while nothing runs: a later phase's
    // start does not zero it.
    bool ended_ = false;
    uint64_t endFiles_ = 0;
    QString endText_;
    QTimer timer_;
};

class CWizardMode_Step5 : public CWizardMode_ScanPage {
    Q_OBJECT
public:
    explicit CWizardMode_Step5(CWizardMode_Main& wizard);
};

class CWizardMode_Step7 : public CWizardMode_ScanPage {
    Q_OBJECT
public:
    explicit CWizardMode_Step7(CWizardMode_Main& wizard);
};

}  // namespace vx
