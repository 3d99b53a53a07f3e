/*
 * Step 2 shows the searched file-type tree and a name filter made of a check box and a pattern.
 * The name filter is read from the explorer's saved filter when the page is built. It is saved
 * back on every toggle or edit, loading the record first so its other fields are kept. Next saves
 * it once more and applies the tree.
 */
#include "ui/wizard/WizardMode_Step2.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "ui/explorer/ExplorerFilter.h"
#include "ui/settings/SearchFileTypeTreeView.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
constexpr int kPatternChars = 255;
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CWizardMode_Step2::CWizardMode_Step2(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardStep2Title) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(S(str::WizardFileTypes), this));
    tree = new CSearchFileTypeTreeView(this);
    tree->Load();
    layout->addWidget(tree, 1);
    auto* note = new QLabel(S(str::WizardNameSearch), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    byName = new QCheckBox(S(str::WizardNameCheck), this);
    pattern = new QLineEdit(this);
    // At most 255 characters.
    pattern->setMaxLength(kPatternChars);
    row->addWidget(byName);
    row->addWidget(pattern, 1);
    layout->addLayout(row);

    CExplorerFilter filter;
    filter.Load();
    byName->setChecked(filter.Flag(filter_offset::WildcardsOn));
    pattern->setText(QString::fromStdString(filter.Pattern()));
    // The pattern can be edited only while the search by name is on.
    pattern->setEnabled(byName->isChecked());
    connect(byName, &QCheckBox::toggled, this, [this] { StoreNameFilter(); });
    // textEdited is not emitted by the setText above, so building the page writes nothing back.
    connect(pattern, &QLineEdit::textEdited, this, [this] { StoreNameFilter(); });
}

void CWizardMode_Step2::StoreNameFilter() {
    // Loads the record first so that saving keeps its other fields.
    CExplorerFilter filter;
    filter.Load();
    filter.SetFlag(filter_offset::WildcardsOn, byName->isChecked());
    filter.SetPattern(pattern->text().toStdString());
    filter.Save();
    pattern->setEnabled(byName->isChecked());
}

bool CWizardMode_Step2::OnNext() {
    StoreNameFilter();
    tree->Apply();
    return true;
}

}  // namespace vx
