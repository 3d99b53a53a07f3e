/*
 * Lists the drives to pick from: CVolumeListCtrl::Fill plus the image and virtual volumes, with
 * the earlier choice selected again. Every selection change updates Next, and a Select command on
 * a chosen drive moves on at once. If a drive rescan is still running when the page is shown, a
 * 200 ms poll refills the list once it ends. OnNext stores the chosen volume in the wizard and
 * refuses when none is selected.
 */
#include "ui/wizard/WizardMode_Step1.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "ui/drives/DriveViews.h"
#include "ui/images/CreatingImageDlg.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

CWizardMode_Step1::CWizardMode_Step1(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardStep1Title) {
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromUtf8(LoadString(str::WizardSelectDrive)), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    list = new CVolumeListCtrl(this);
    list->setRootIsDecorated(false);
    layout->addWidget(list, 1);
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list, &CVolumeListCtrl::CommandRequested, this, [this](int id) {
        // Other commands from the list, or a Select with no drive chosen, are ignored.
        if (id != CVolumeListCtrl::Select || !list->SelectedVolume()) return;
        UpdateButtons();
        wizard_.Next();
    });
}

void CWizardMode_Step1::Refill() {
    // The current selection survives the refill; the wizard's volume is the fallback.
    CVolume* selected = list->SelectedVolume();
    // The drive named on the command line, or chosen before.
    if (!selected) selected = wizard_.Volume();
    // Blocks signals during the rebuild so the passing changes of current item do not run
    // UpdateButtons.
    const QSignalBlocker block(list);
    list->Fill();
    // Drive images and virtual drives are sources as good as a drive.
    for (CVolume* v : Computer().Volumes().Snapshot()) {
        if (v->kind != VolumeKind::Image && v->kind != VolumeKind::Virtual) continue;
        auto* item = new QTreeWidgetItem({QString::fromStdString(v->DisplayName()),
                                          QString::fromStdString(v->fileSystemName),
                                          QString::fromStdString(GroupDigits(v->totalBytes)), QString(),
                                          QString::fromUtf8(VolumeStateText(v->state.load()))});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The volume pointer is stored in column 0's UserRole, which the loop below compares with
        // the selection.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(v)));
        list->addTopLevelItem(item);
    }
    // If the remembered volume is not in the list, no item becomes current.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == selected)
            list->setCurrentItem(list->topLevelItem(i));
}

void CWizardMode_Step1::OnActivate() {
    Refill();
    UpdateButtons();
    // The rescan started with the wizard may still run: fill again when it ends.
    if (Computer().Volumes().Rescanning() && !waitingForRescan_) {
        waitingForRescan_ = true;
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (Computer().Volumes().Rescanning()) return;
            // The timer deletes itself once the rescan has ended.
            poll->deleteLater();
            waitingForRescan_ = false;
            Refill();
            if (wizard_.CurrentIndex() == CWizardMode_Main::Step1) UpdateButtons();
        });
        poll->start(200);
    }
}

void CWizardMode_Step1::UpdateButtons() {
    if (wizard_.CurrentIndex() != CWizardMode_Main::Step1) return;
    // Back is always available; Next needs a selected drive.
    wizard_.SetButtons(true, list->SelectedVolume() != nullptr);
}

bool CWizardMode_Step1::OnNext() {
    CVolume* volume = list->SelectedVolume();
    // Nothing selected: the wizard stays here.
    if (!volume) return false;
    wizard_.SetVolume(volume);
    return true;
}

}  // namespace vx
