/*
 * Fills the wizard's last page: bold counts of files found and recovered, a plain-text run
 * summary, and three buttons on left-aligned rows. OnActivate refreshes everything on each visit
 * from the wizard's chosen volume and its accumulated recovery totals.
 */
#include "ui/wizard/WizardMode_Finish.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/AnalysisSummary.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "recovery/RecoverySummary.h"
#include "ui/app/App.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CWizardMode_Finish::CWizardMode_Finish(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardFinishTitle) {
    auto* layout = new QVBoxLayout(this);
    auto* counts = new QGridLayout;
    filesFound = new QLabel(this);
    filesRecovered = new QLabel(this);
    // The bold font is copied from the label's own font, so only the weight changes.
    QFont bold = filesFound->font();
    bold.setBold(true);
    filesFound->setFont(bold);
    filesRecovered->setFont(bold);
    counts->addWidget(new QLabel(S(str::WizardFilesFound), this), 0, 0);
    counts->addWidget(filesFound, 0, 1);
    counts->addWidget(new QLabel(S(str::WizardFilesRecovered), this), 1, 0);
    counts->addWidget(filesRecovered, 1, 1);
    // The empty third column takes the spare width, keeping labels and counts at the left.
    counts->setColumnStretch(2, 1);
    counts->setHorizontalSpacing(16);
    layout->addLayout(counts);
    summary = new QLabel(this);
    // Plain text keeps the summary from being read as rich text.
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);
    layout->addSpacing(24);
    exploreButton = new QPushButton(S(str::WizardExploreRecovered), this);
    anotherButton = new QPushButton(S(str::WizardRecoverAnother), this);
    feedbackButton = new QPushButton(S(str::WizardFeedback), this);
    // The program has no feedback page to open.
    feedbackButton->setEnabled(false);
    for (QPushButton* button : {exploreButton, anotherButton, feedbackButton}) {
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    // With no application instance the click does nothing.
    connect(exploreButton, &QPushButton::clicked, this, [] {
        if (CApp* app = CApp::Instance()) app->ExploreDestination();
    });
    // GoTo runs this page's OnLeave before step 1 activates.
    connect(anotherButton, &QPushButton::clicked, this, [this] { wizard_.GoTo(CWizardMode_Main::Step1); });
}

void CWizardMode_Finish::OnActivate() {
    CVolume* volume = wizard_.Volume();
    // With no chosen volume, the found count is 0.
    filesFound->setText(QString::number(qulonglong(volume ? SummariseFiles(volume->collection).Files() : 0)));
    const RecoveryTotals& recovered = wizard_.Recovered();
    // Short files count as recovered next to whole ones; skipped and failed show only in the
    // summary.
    filesRecovered->setText(QString::number(qulonglong(recovered.written + recovered.shortFiles)));
    summary->setText(QString::fromStdString(RecoverySummaryText(recovered)));
}

}  // namespace vx
