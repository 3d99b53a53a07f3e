/*
 * Each scan page polls one of two progress sources on a timer while it is current: the volume's
 * sector job while that is active, otherwise the global analysis state. Start launches either the
 * full analysis (step 5) or a sector-only scan (step 7), and Stop aborts whichever is active.
 * OnAnalysisEnded is called when a phase ends. It freezes the found-file count and summary text in
 * ended_, endFiles_ and endText_, and may raise autoPilotPending_. Refresh acts on that flag only
 * once Running() turns false. firstShow_ gates both the automatic first start and whether an end
 * is recorded at all.
 */
#include "ui/wizard/WizardMode_ScanPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "analysis/Analysis.h"
#include "analysis/AnalysisSummary.h"
#include "analysis/SectorAnalysis.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "fs/FileSystem.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "ui/wizard/WizardMode_Main.h"
#include "ui/wizard/WizardMode_ViewPage.h"

namespace vx {

namespace {
// Period of timer_, which calls Refresh from OnActivate until OnLeave.
constexpr int kTickMs = 200;
QString S(int id) { return QString::fromUtf8(LoadString(id)); }

// The clusters the volume's allocation map marks free; 0 before its file
// system was read.
uint64_t FreeClusters(const CVolume& volume) {
    std::vector<SectorRun> runs;
    // A missing analyser, a failed query and a drive with no free runs all give 0.
    if (!volume.analyser || !volume.analyser->FreeSectorRuns(runs)) return 0;
    uint64_t sectors = 0;
    for (const SectorRun& run : runs) sectors += run.count;
    // The division truncates, and a zero cluster size is taken as 1 so it cannot divide by zero;
    // for example, runs of 8, 8 and 5 sectors with 8 sectors per cluster give 21 / 8 = 2 clusters.
    return sectors / (volume.sectorsPerCluster ? volume.sectorsPerCluster : 1);
}
}  // namespace

// freeClusters is created only for step 7 and showFileNames only for step 5; the other one stays
// null, and later code tests for that.
CWizardMode_ScanPage::CWizardMode_ScanPage(CWizardMode_Main& wizard, int titleId, bool sectors)
    : CWizardMode_Page(wizard, titleId), sectors_(sectors) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(S(str::WizardSelectedDrive), this));
    driveName = new QLabel(this);
    QFont bold = driveName->font();
    bold.setBold(true);
    driveName->setFont(bold);
    top->addWidget(driveName, 1);
    layout->addLayout(top);

    layout->addWidget(new QLabel(S(str::WizardTotalProgress), this));
    auto* barRow = new QHBoxLayout;
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    startButton = new QPushButton(S(str::WizardStart), this);
    stopButton = new QPushButton(S(str::WizardStop), this);
    barRow->addWidget(bar, 1);
    barRow->addWidget(startButton);
    barRow->addWidget(stopButton);
    layout->addLayout(barRow);

    auto* counters = new QGridLayout;
    // Every counter starts at "0" with a minimum width, so the grid keeps its shape as the numbers
    // grow.
    auto value = [this] {
        auto* label = new QLabel(QStringLiteral("0"), this);
        label->setMinimumWidth(90);
        return label;
    };
    filesFound = value();
    readErrors = value();
    current = value();
    total = value();
    status = new QLabel(this);
    readErrors->setText(QStringLiteral("0"));
    counters->addWidget(new QLabel(S(str::WizardFilesFound), this), 0, 0);
    counters->addWidget(filesFound, 0, 1);
    counters->addWidget(new QLabel(S(str::WizardReadErrors), this), 1, 0);
    counters->addWidget(readErrors, 1, 1);
    counters->addWidget(new QLabel(S(str::WizardStatus), this), 2, 0);
    counters->addWidget(status, 2, 1);
    counters->addWidget(new QLabel(S(sectors ? str::WizardCurrentCluster : str::WizardCurrentRecord), this), 0, 2);
    counters->addWidget(current, 0, 3);
    counters->addWidget(new QLabel(S(sectors ? str::WizardTotalClusters : str::WizardTotalRecords), this), 1, 2);
    counters->addWidget(total, 1, 3);
    if (sectors) {
        freeClusters = value();
        counters->addWidget(new QLabel(S(str::WizardFreeClusters), this), 2, 2);
        counters->addWidget(freeClusters, 2, 3);
    }
    // Empty column 4 takes the spare width, keeping the counters packed to the left.
    counters->setColumnStretch(4, 1);
    counters->setHorizontalSpacing(12);
    layout->addLayout(counters);

    layout->addWidget(new QLabel(S(str::WizardProgressLog), this));
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(log, 1);
    if (!sectors) {
        showFileNames = new QCheckBox(S(str::WizardShowFileNames), this);
        // The check box mirrors the program setting and writes it back on each toggle, not on
        // Next.
        showFileNames->setChecked(Settings().Flag(settings_offset::LogFoundFiles));
        layout->addWidget(showFileNames);
        connect(showFileNames, &QCheckBox::toggled, this,
                [](bool on) { Settings().SetFlag(settings_offset::LogFoundFiles, on); });
    }
    auto* hint = new QLabel(S(sectors ? str::WizardStep7Hint : str::WizardStep5Hint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    connect(startButton, &QPushButton::clicked, this, &CWizardMode_ScanPage::Start);
    connect(stopButton, &QPushButton::clicked, this, &CWizardMode_ScanPage::Stop);
    connect(&timer_, &QTimer::timeout, this, &CWizardMode_ScanPage::Refresh);
}

// With no volume chosen, only the global analysis state counts.
bool CWizardMode_ScanPage::Running() const {
    CVolume* volume = wizard_.Volume();
    return TheAnalysisState().Running() || (volume && volume->sectorAnalysisActive.load());
}

void CWizardMode_ScanPage::OnActivate() {
    // Only the first showing, or the first after Rearm, starts work. If Start returns early
    // because there is no volume or a job already runs, firstShow_ stays set and the next showing
    // tries again.
    if (firstShow_) {
        // Step 7 scans on its own only when step 5's analysis never reached the sectors.
        if (!sectors_ || !wizard_.SectorPhaseRan()) Start();
        else {
            // Step 7 after a step 5 that already scanned the sectors counts as started without
            // scanning, so OnAnalysisEnded will record its results.
            firstShow_ = false;
            if (CVolume* volume = wizard_.Volume()) driveName->setText(QString::fromStdString(volume->DisplayName()));
        }
    }
    CVolume* volume = wizard_.Volume();
    // While a job runs the count is left alone; OnAnalysisEnded recounts it at the end.
    if (freeClusters && volume && !Running()) freeClusters->setText(QString::number(qulonglong(FreeClusters(*volume))));
    // The Refresh right after starting the timer fills the counters without waiting 200 ms for the
    // first tick.
    timer_.start(kTickMs);
    Refresh();
}

void CWizardMode_ScanPage::OnLeave() { timer_.stop(); }

void CWizardMode_ScanPage::Start() {
    CVolume* volume = wizard_.Volume();
    // An active analysis or sector scan blocks a second start, so repeated clicks never run two
    // jobs.
    if (!volume || Running()) return;
    firstShow_ = false;
    stoppedByUser_ = false;
    // Clearing ended_ drops the previous run's frozen count and summary, so the status shows busy
    // rather than old results.
    ended_ = false;
    // From here on, log lines reach this page through OnLogLine.
    wizard_.SetLogReceiver(this);
    driveName->setText(QString::fromStdString(volume->DisplayName()));
    if (sectors_) {
        EventLog().LogResource(str::WizardSectorOnly);
        // Marks the scan as step 7's own, which OnAnalysisEnded requires before auto pilot may
        // continue from this page.
        ownSectorScan_ = true;
        StartSectorAnalysis(*volume, false);
    } else {
        // A new full analysis invalidates the sector phase and empties the lists of steps 6 and 8
        // before it starts filling the collection again.
        wizard_.ForgetSectorPhase();
        for (int page : {CWizardMode_Main::Step6, CWizardMode_Main::Step8})
            wizard_.PageAs<CWizardMode_ViewPage>(page)->Forget();
        AnalysisController().StartAnalysis(volume);
    }
    Refresh();
}

void CWizardMode_ScanPage::Stop() {
    CVolume* volume = wizard_.Volume();
    // Set before stopping, so the end of this run neither starts auto pilot nor shows the bar at
    // 100.
    stoppedByUser_ = true;
    EventLog().LogResource(str::OperationAborted);
    // Stops the sector scan if it is active, otherwise the analysis; with no volume, only the flag
    // and the log entry take effect.
    if (volume && volume->sectorAnalysisActive.load()) volume->StopSectorAnalysis();
    else if (volume) AnalysisController().StopAnalysis(volume, true);
    Refresh();
}

void CWizardMode_ScanPage::Tick() {
    CVolume* volume = wizard_.Volume();
    // The counters follow whichever phase runs: the sector job while its flag is set, otherwise
    // the analysis.
    const JobState& state = volume && volume->sectorAnalysisActive.load() ? volume->sectorJob : TheAnalysisState();
    const uint64_t position = state.progress.load(), units = state.total.load();
    current->setText(QString::number(qulonglong(position)));
    total->setText(QString::number(qulonglong(units)));
    // After an end with nothing running, the files count stays at endFiles_ and Refresh sets the
    // bar.
    if (ended_ && !Running()) {
        filesFound->setText(QString::number(qulonglong(endFiles_)));
        return;
    }
    // Step 7 counts the sector finds only; step 5 adds the file-system finds to them.
    if (volume)
        filesFound->setText(QString::number(sectors_ ? volume->sectorFilesFound.load()
                                                     : volume->fsFilesFound.load() + volume->sectorFilesFound.load()));
    const int percent = PhasePercent(units, position);
    // A position of 0 or a negative percent leaves the bar as it was.
    if (position != 0 && percent >= 0) bar->setValue(percent);
}


void CWizardMode_ScanPage::Refresh() {
    Tick();
    const bool running = Running();
    // Both wizard buttons are disabled while work runs, but only when this page is current.
    if (wizard_.Page(wizard_.CurrentIndex()) == this) wizard_.SetButtons(!running, !running);
    status->setText(running ? S(str::WizardBusy) : ended_ ? endText_ : S(str::WizardIdle));
    // When idle, the bar shows 100 only after an end the user did not stop, and 0 otherwise.
    if (!running) bar->setValue(ended_ && !stoppedByUser_ ? 100 : 0);
    startButton->setEnabled(!running);
    stopButton->setEnabled(running);
    if (running || !autoPilotPending_) return;
    // Auto pilot goes on once the scan's thread has let go of the drive.
    autoPilotPending_ = false;
    // The pending flag is cleared even when another page is current, so leaving the page cancels
    // the automatic step.
    if (wizard_.Page(wizard_.CurrentIndex()) != this) return;
    // If step 5's analysis ended before the sector phase, auto pilot moves to step 7; otherwise
    // everything found is recovered.
    if (!sectors_ && !wizard_.SectorPhaseRan()) wizard_.GoTo(CWizardMode_Main::Step7);
    else wizard_.RecoverEverything();
}

// Auto pilot needs a whole-analysis end, no user stop, a started page and the setting on; on step
// 7 it also needs a scan the page started itself.
void CWizardMode_ScanPage::OnAnalysisEnded(bool all) {
    // Auto pilot: the sectors still to scan, else everything found is recovered.
    if (all && !stoppedByUser_ && !firstShow_ && (!sectors_ || ownSectorScan_) &&
        Settings().Flag(settings_offset::AutoPilot))
        autoPilotPending_ = true;
    // Once the whole analysis has ended, step 7's own scan is over, and a later end cannot reuse
    // it.
    if (all && sectors_) ownSectorScan_ = false;
    CVolume* volume = wizard_.Volume();
    // Only a whole end on a started page is recorded; any other end just refreshes.
    if (all && volume && !firstShow_) {
        ended_ = true;
        // Step 5: every file the analysis found; step 7: the lost files of the sector scan.
        endFiles_ = sectors_ ? volume->sectorFilesFound.load() : SummariseFiles(volume->collection).Files();
        endText_ = stoppedByUser_ || !sectors_ ? QString::fromStdString(AnalysisController().LastSummary())
                                               : S(str::WizardIdle);
        // Recounts the free clusters now that the scan has finished (step 7 only).
        if (freeClusters) freeClusters->setText(QString::number(qulonglong(FreeClusters(*volume))));
    }
    Refresh();
}

void CWizardMode_ScanPage::OnLogLine(const QString& line) {
    // The edit's own end, whatever the user selected meanwhile.
    QScrollBar* scroll = log->verticalScrollBar();
    // The position is read before the append, and the view follows the new line only if it was
    // already at the bottom.
    const bool atEnd = scroll->value() == scroll->maximum();
    log->appendPlainText(line);
    if (atEnd) scroll->setValue(scroll->maximum());
}

CWizardMode_Step5::CWizardMode_Step5(CWizardMode_Main& wizard)
    : CWizardMode_ScanPage(wizard, str::WizardStep5Title, false) {}

CWizardMode_Step7::CWizardMode_Step7(CWizardMode_Main& wizard)
    : CWizardMode_ScanPage(wizard, str::WizardStep7Title, true) {}

}  // namespace vx
