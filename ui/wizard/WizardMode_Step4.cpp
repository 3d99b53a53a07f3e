/*
 * Step 4 edits three settings: auto pilot, the destination folder and keeping the folder
 * structure. Each showing loads them from the program settings, and Next stores them. Next then
 * asks ValidateDestination about the folder for the chosen volume and stays on the page when it
 * refuses. Browse opens a folder dialog at the current text, and a chosen folder gets a trailing
 * slash.
 */
#include "ui/wizard/WizardMode_Step4.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "recovery/Destination.h"
#include "settings/ProgramSettings.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
// The line edit accepts one character fewer, leaving room for the terminator in the stored
// setting.
constexpr int kDestinationChars = 4096;  // with the terminator
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CWizardMode_Step4::CWizardMode_Step4(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardStep4Title) {
    auto* layout = new QVBoxLayout(this);
    auto* pilot = new QLabel(S(str::WizardAutoPilot), this);
    QFont bold = pilot->font();
    bold.setBold(true);
    pilot->setFont(bold);
    layout->addWidget(pilot);
    // A long text: the check box carries a short label, the text wraps beside it.
    auto* pilotRow = new QHBoxLayout;
    autoPilot = new QCheckBox(this);
    auto* pilotText = new QLabel(S(str::WizardAutoPilotCheck), this);
    pilotText->setWordWrap(true);
    // The buddy and the accessible name give the bare check box the text beside it as its label.
    pilotText->setBuddy(autoPilot);
    autoPilot->setAccessibleName(pilotText->text());
    pilotRow->addWidget(autoPilot, 0, Qt::AlignTop);
    pilotRow->addWidget(pilotText, 1);
    layout->addLayout(pilotRow);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(S(str::WizardTargetFolder), this));
    auto* row = new QHBoxLayout;
    destination = new QLineEdit(this);
    destination->setMaxLength(kDestinationChars - 1);
    browse = new QPushButton(S(str::WizardBrowse), this);
    row->addWidget(destination, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    keepStructure = new QCheckBox(S(str::WizardKeepStructure), this);
    layout->addWidget(keepStructure);
    layout->addSpacing(12);
    auto* warning = new QLabel(S(str::WizardSameDiskWarning), this);
    warning->setWordWrap(true);
    QPalette red = warning->palette();
    // A fixed dark red makes the same-disk warning stand out.
    red.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    warning->setPalette(red);
    layout->addWidget(warning);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] {
        // Cancelling the dialog returns an empty string, which TakeBrowsedFolder ignores.
        TakeBrowsedFolder(QFileDialog::getExistingDirectory(this, QString(), destination->text()));
    });
}

void CWizardMode_Step4::OnActivate() {
    // Settings are reloaded on each showing, so edits left without Next are dropped.
    const ProgramSettings& s = Settings();
    autoPilot->setChecked(s.Flag(settings_offset::AutoPilot));
    destination->setText(QString::fromStdString(s.DestinationFolder()));
    keepStructure->setChecked(s.Flag(settings_offset::KeepFolderStructure));
}

void CWizardMode_Step4::TakeBrowsedFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    QString path = folder;
    // Adds a trailing slash when missing: "/data/out" becomes "/data/out/".
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    destination->setText(path);
}

bool CWizardMode_Step4::OnNext() {
    ProgramSettings& s = Settings();
    const std::string folder = destination->text().toStdString();
    // The settings are saved before validation, so a refused folder still stays in the settings.
    s.SetFlag(settings_offset::AutoPilot, autoPilot->isChecked());
    s.SetText(settings_offset::DestinationFolder, kDestinationChars, folder);
    s.SetFlag(settings_offset::KeepFolderStructure, keepStructure->isChecked());
    // A refusal has shown its box: the user stays here to pick another folder.
    return ValidateDestination(wizard_.Volume(), &folder, false) != 0;
}

}  // namespace vx
