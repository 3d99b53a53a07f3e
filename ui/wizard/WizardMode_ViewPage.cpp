/*
 * Steps 6 and 8 share one page: an explorer view of the found files, plus Recover, Try open and
 * Information buttons that post commands to it. Step 6 shows the chosen drive's tree at its root
 * folder. Step 8 shows only the lost-files node, or the drive without its folders when there is
 * none. While the page is current, a 250 ms timer drives the explorer's periodic update. Forget
 * flushes queued calls and empties the list and tree before a new analysis.
 */
#include "ui/wizard/WizardMode_ViewPage.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/app/UiNotifier.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
constexpr int kRefreshMs = 250;
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CWizardMode_ViewPage::CWizardMode_ViewPage(CWizardMode_Main& wizard, int titleId, bool lostFiles)
    : CWizardMode_Page(wizard, titleId), lostFiles_(lostFiles) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(S(str::WizardFoundFiles), this));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    explorer = new CExploreView(frame);
    // Each finished recovery is passed to the wizard's record of recovered files.
    connect(explorer, &CExploreView::RecoveryEnded, this, [this] { wizard_.AddRecovered(RecoveryJob()); });
    inside->addWidget(explorer);
    layout->addWidget(frame, 1);
    auto* buttons = new QHBoxLayout;
    recoverButton = new QPushButton(S(str::WizardRecover), this);
    tryOpenButton = new QPushButton(S(str::WizardTryOpen), this);
    informationButton = new QPushButton(S(str::WizardInformation), this);
    buttons->addWidget(recoverButton);
    buttons->addWidget(tryOpenButton);
    buttons->addWidget(informationButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* hint = new QLabel(S(lostFiles ? str::WizardStep8Hint : str::WizardStep6Hint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    connect(recoverButton, &QPushButton::clicked, this, [this] { SendCommand(ID_FILE_RECOVER); });
    connect(tryOpenButton, &QPushButton::clicked, this, [this] { SendCommand(ID_FILE_TRY_OPEN); });
    connect(informationButton, &QPushButton::clicked, this, [this] { SendCommand(ID_FILE_INFORMATION); });
    // Commands the explorer raises go to the wizard's own handler.
    connect(explorer, &CExploreView::CommandRequested, &wizard_, [this](int id) { wizard_.OnCommand(id); });
    // The explorer follows collection and volume changes only when an application instance exists.
    if (CApp* app = CApp::Instance()) {
        CUiNotifier& notifier = app->Notifier();
        connect(&notifier, &CUiNotifier::CollectionChanged, explorer, &CExploreView::OnCollectionChanged);
        connect(&notifier, &CUiNotifier::VolumeAdded, explorer, &CExploreView::OnVolumeAdded);
    }
    // The explorer's periodic update runs only between OnActivate and OnLeave.
    connect(&timer_, &QTimer::timeout, explorer, &CExploreView::OnTimer250);
}

void CWizardMode_ViewPage::SendCommand(int id) {
    // Queued, as a posted command: the explorer's dialogs run their own loops.
    QMetaObject::invokeMethod(explorer, [this, id] { explorer->OnCommand(id); }, Qt::QueuedConnection);
}

void CWizardMode_ViewPage::Forget() {
    // What the last analysis posted is delivered while its records still exist.
    QCoreApplication::sendPostedEvents(explorer, QEvent::MetaCall);
    explorer->List()->Model().Clear();
    explorer->RebuildTree();
}

void CWizardMode_ViewPage::OnActivate() {
    // Step 8 enables both buttons; step 6 leaves them as they are.
    if (lostFiles_) wizard_.SetButtons(true, true);
    explorer->Filter().Load();  // step 2 may have changed the name filter
    ShowDrive();
    timer_.start(kRefreshMs);
}

void CWizardMode_ViewPage::OnLeave() { timer_.stop(); }

void CWizardMode_ViewPage::ShowDrive() {
    CVolume* volume = wizard_.Volume();
    CFilesTreeView* tree = explorer->Tree();
    // The tree is rebuilt on every showing before any node is hidden.
    explorer->RebuildTree();
    if (!volume) return;
    QTreeWidgetItem* drive = tree->DriveItem(volume);
    if (!drive) return;
    explorer->SelectDrive(volume);
    drive->setExpanded(true);
    // The drive's node, or the node of its lost files, is the only one shown.
    QTreeWidgetItem* shown = drive;
    if (lostFiles_) {
        FoundObject* lost = volume->collection.LostFilesRootIfAny();
        // A lost-files root with no tree item is handled like no lost files.
        shown = lost ? tree->ItemOf(lost) : nullptr;
        if (!shown) {
            // Nothing was found by content: the drive stays, without its folders.
            for (int i = 0; i < drive->childCount(); ++i) drive->child(i)->setHidden(true);
            shown = drive;
        }
    }
    // Hides the shown node's siblings and roots the tree at its parent, so that node is the only
    // top entry.
    QTreeWidgetItem* parent = shown->parent();
    if (parent) {
        for (int i = 0; i < parent->childCount(); ++i) parent->child(i)->setHidden(parent->child(i) != shown);
        tree->setRootIndex(tree->indexFromItem(parent));
    }
    // For the lost-files node, it is expanded and selected, and the drive's root folder is not
    // looked up.
    if (shown != drive) {
        shown->setExpanded(true);
        tree->setCurrentItem(shown);
        return;
    }
    // The drive's root folder, its files in the list.
    FoundObject* root = volume->collection.FindFolder(volume->collection.rootId.load());
    // If the root folder is not found or has no item, nothing becomes current.
    if (QTreeWidgetItem* rootItem = root ? tree->ItemOf(root) : nullptr) {
        rootItem->setExpanded(true);
        tree->setCurrentItem(rootItem);
    }
}

CWizardMode_Step6::CWizardMode_Step6(CWizardMode_Main& wizard)
    : CWizardMode_ViewPage(wizard, str::WizardStep6Title, false) {}

CWizardMode_Step8::CWizardMode_Step8(CWizardMode_Main& wizard)
    : CWizardMode_ViewPage(wizard, str::WizardStep8Title, true) {}

}  // namespace vx
