/*
 * Builds the settings sheet: seven pages in a tab widget above OK, Cancel and Help buttons, opened
 * on the requested page. Each page loads its controls on its first show, and the first of those
 * shows centres the sheet on its owner's window, once. OK stores only the pages that were shown,
 * stopping at the first whose Store fails and switching to its tab. Once every store succeeds, it
 * saves the file-type database if that page was shown, applies logging and saves the settings if
 * they changed. A properties request from the file-type tree opens a modal information sheet.
 */
#include "ui/settings/ProgSettings.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "ui/formats/ObjectInformationView.h"
#include "ui/settings/ProgSettingsPages.h"
#include "ui/settings/SearchFileTypeTreeView.h"

namespace vx {

CProgSettings::CProgSettings(int page, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(LoadString(str::SettingsCaption)));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    tabs_ = new QTabWidget(this);
    common = new CProgSettings_Common;
    confirms = new CProgSettings_Confirms;
    fileTypes = new CProgSettings_SearchFileTypes;
    temporary = new CProgSettings_Temporary;
    driveAccess = new CProgSettings_DriveAccess;
    logging = new CProgSettings_Logging;
    language = new CProgSettings_Lang;
    // This order is the tab order, and both the constructor's page index and PageAt count in it.
    pages_ = {common, confirms, fileTypes, temporary, driveAccess, logging, language};
    for (CProgSettingsPage* p : pages_) {
        tabs_->addTab(p, p->Caption());
        connect(p, &CProgSettingsPage::FirstShown, this, &CProgSettings::OnPageFirstShown);
        connect(p, &CProgSettingsPage::HelpRequested, this, &CProgSettings::HelpRequested);
    }
    connect(fileTypes->tree, &CSearchFileTypeTreeView::PropertiesRequested, this, [this](FileType* type) {
        // A request with no type opens nothing; exec blocks until the information sheet closes.
        if (!type) return;
        CObjectInformationView sheet(*type, this);
        sheet.exec();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CProgSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CProgSettings::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CProgSettings::HelpRequested);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(560, 460);
    // An index outside [0, PageCount) opens the first tab, so -1 opens tab 0.
    tabs_->setCurrentIndex(page >= 0 && page < PageCount ? page : 0);
}

CProgSettingsPage* CProgSettings::PageAt(int index) const {
    // An index outside the list gives null, e.g. index 7 with the seven pages built above.
    return index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)] : nullptr;
}

void CProgSettings::OnPageFirstShown() {
    // centred_ is set before the move, so the FirstShown of every later page does nothing. Without
    // a parent the sheet stays where Qt placed it.
    if (centred_ || !parentWidget()) return;
    centred_ = true;
    const QRect owner = parentWidget()->window()->frameGeometry();
    // rect() is in the sheet's own coordinates, so this puts the sheet's centre on the owner's
    // centre. For example, an owner centre of (800,500) and a 560x460 sheet with centre (279,229)
    // give a top-left corner of (521,271).
    move(owner.center() - rect().center());
}

bool CProgSettings::StorePages() {
    for (CProgSettingsPage* p : pages_) {
        if (!p->WasShown()) continue;  // a page never shown stores nothing
        // A failing page becomes the current tab and the sheet stays open. Pages before it have
        // already written their values into the settings record, which is not saved yet.
        if (!p->Store()) {
            tabs_->setCurrentWidget(p);
            return false;
        }
    }
    // The tree applies its changes only in Store, which runs only for a shown page.
    if (fileTypes->WasShown()) vx::FileTypes().SaveDatabase();
    // The log follows both the Logging page and the temporary folder.
    Settings().ApplyLogging();
    Settings().SaveSettingsIfChanged();
    return true;
}

void CProgSettings::accept() {
    // The sheet closes only when every shown page stored its values.
    if (StorePages()) QDialog::accept();
}

}  // namespace vx
