/*
 * Step 3 offers two exclusive radio buttons, the entire drive or the free space only. Each showing
 * reads the ScanFreeSpaceOnly setting into them, and Next writes the choice back.
 */
#include "ui/wizard/WizardMode_Step3.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "settings/ProgramSettings.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
QLabel* Note(int id, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(LoadString(id)), parent);
    label->setWordWrap(true);
    // Indents the note under its radio button and leaves space below it.
    label->setContentsMargins(24, 0, 0, 12);
    return label;
}
}  // namespace

CWizardMode_Step3::CWizardMode_Step3(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardStep3Title) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(LoadString(str::WizardSelectWhat)), this));
    entire = new QRadioButton(QString::fromUtf8(LoadString(str::WizardScanEntire)), this);
    freeOnly = new QRadioButton(QString::fromUtf8(LoadString(str::WizardScanFree)), this);
    auto* group = new QButtonGroup(this);
    group->addButton(entire, 0);
    group->addButton(freeOnly, 1);
    layout->addWidget(entire);
    layout->addWidget(Note(str::WizardScanEntireNote, this));
    layout->addWidget(freeOnly);
    layout->addWidget(Note(str::WizardScanFreeNote, this));
    layout->addStretch(1);
}

void CWizardMode_Step3::OnActivate() {
    // Read on every showing, so the buttons match the setting even if it changed elsewhere.
    const bool free = Settings().Flag(settings_offset::ScanFreeSpaceOnly);
    freeOnly->setChecked(free);
    entire->setChecked(!free);
}

bool CWizardMode_Step3::OnNext() {
    Settings().SetFlag(settings_offset::ScanFreeSpaceOnly, freeOnly->isChecked());
    return true;
}

}  // namespace vx
