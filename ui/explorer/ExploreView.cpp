/*
 * Runs the main explorer: a splitter with a stacked left side (drive and folder tree, or the
 * search form) and a stacked right side (file list, search results, drive information, computer
 * page, Trash, plain drive text). ShowView picks among these by a view number from 1 to 8. The
 * tree is rebuilt from a snapshot of the computer's volumes. Folders are inserted only when their
 * item is expanded, and expand buttons beyond the first batch are settled later by an idle timer.
 * During an analysis, OnCollectionChanged and OnVolumeAdded graft new records into the tree and
 * list, and flags armed by OnStartAnalyzing open the drive's root and lost-files nodes on the
 * first notifications. Commands arrive through OnCommand and act on the selection of whichever
 * pane last had focus.
 */
#include "analysis/LostVolumeSearch.h"
#include "ui/explorer/ExploreView.h"

#include <strings.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/Analysis.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "recovery/ProbableSize.h"
#include "recovery/RecoverList.h"
#include "recovery/RecoveryJob.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "ui/app/Commands.h"
#include "ui/drives/DriveViews.h"
#include "ui/drives/VolumeInfoView.h"
#include "ui/explorer/FileInformationDlg.h"
#include "ui/explorer/FilesListView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/explorer/FiltersView.h"
#include "ui/explorer/FindInFound.h"
#include "ui/explorer/SearchBarView.h"
#include "ui/images/ImageCommands.h"
#include "ui/recovery/DlgTryOpen.h"
#include "ui/recovery/ProbableSizeDlg.h"
#include "ui/recovery/RecoverDlg.h"
#include "ui/recovery/RecoveryProgressDlg.h"

// The explorer's pictures live in a static library: register them once.
static void InitExplorerResources() { Q_INIT_RESOURCE(explorer); }

namespace vx {

namespace {

// Status id shown when a new analysis replaces the tree of an earlier one.
constexpr int kClearLastAnalysis = 57114;
// How many expand buttons are decided right away when a folder opens, and how many each later
// timer tick decides.
constexpr size_t kIndicatorsAtOnce = 256;

bool IsTreeNodeVolume(const CVolume* v) {
    // The computer and Trash nodes are tree entries with no folders to browse and no drive
    // commands.
    return v && (v->kind == VolumeKind::ComputerNode || v->kind == VolumeKind::RecycleBinNode);
}

QString SizeSummary(uint64_t bytes) {
    // Gigabytes and megabytes get one decimal; smaller sizes get whole kilobytes, rounded down.
    // 1,610,612,736 bytes give 1.5 GB and 1,500 bytes give 1 KB.
    if (bytes >= (1ull << 30)) return QStringLiteral("%1 GB").arg(double(bytes) / double(1ull << 30), 0, 'f', 1);
    if (bytes >= (1ull << 20)) return QStringLiteral("%1 MB").arg(double(bytes) / double(1ull << 20), 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(bytes / 1024);
}

}  // namespace

CExploreView::CExploreView(QWidget* parent) : QWidget(parent) {
    InitExplorerResources();
    // The notifications reach the explorer as queued calls carrying these.
    qRegisterMetaType<vx::CVolume*>("vx::CVolume*");
    qRegisterMetaType<vx::FoundObject*>("vx::FoundObject*");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter_);
    left_ = new QStackedWidget(splitter_);
    right_ = new QStackedWidget(splitter_);
    tree_ = new CFilesTreeView(left_);
    list_ = new CFilesListView(false, right_);
    search_ = new CFindInFound(this);
    // Plain rich-text pane; ShowView uses it only for view 6.
    drivePane_ = new QLabel(right_);
    drivePane_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    drivePane_->setMargin(12);
    drivePane_->setWordWrap(true);
    drivePane_->setTextFormat(Qt::RichText);
    left_->addWidget(tree_);
    left_->addWidget(search_->Pane());
    right_->addWidget(list_);
    right_->addWidget(search_->Results());
    right_->addWidget(drivePane_);
    // ShowView selects these widgets directly, so their order in the stack carries no meaning.
    volumeInfo_ = new CVolumeInfoView(right_);
    myComputer_ = new CMyComputerView(right_);
    recycleBin_ = new CRecycleBinView(right_);
    right_->addWidget(volumeInfo_);
    right_->addWidget(myComputer_);
    right_->addWidget(recycleBin_);
    connect(myComputer_, &CMyComputerView::CommandRequested, this, &CExploreView::CommandRequested);
    splitter_->addWidget(left_);
    splitter_->addWidget(right_);
    // Only the right side grows when the window widens; 200 and 600 are the starting widths.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({200, 600});
    // The tree counts as focused until a list gains focus, so early commands act on the tree's
    // selection.
    focused_ = tree_;
    filter_.Load();
    indicatorTimer_ = new QTimer(this);
    // Interval 0 makes the timer fire whenever the event loop is idle. It runs only while
    // indicator checks are queued.
    indicatorTimer_->setInterval(0);
    connect(indicatorTimer_, &QTimer::timeout, this, [this] { DecidePendingIndicators(); });

    // Tree selection drives the right pane: drive items show a drive page, folder items fill the
    // list.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnTreeSelection(item); });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnTreeExpanded(item); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnTreeCollapsed(item); });
    connect(tree_, &CFilesTreeView::FocusGained, this, [this] { focused_ = tree_; });
    connect(tree_, &CFilesTreeView::BackspacePressed, this, [this] { OnBackspace(); });
    connect(tree_, &CFilesTreeView::ContextMenuAt, this,
            [this](QTreeWidgetItem* item, const QPoint& at) { ShowContextMenu(true, item, at); });
    connect(list_, &CFilesListView::FocusGained, this, [this] { focused_ = list_; });
    connect(list_, &CFilesListView::EnterPressed, this, [this] { OnListEnter(); });
    connect(list_, &CFilesListView::ContextMenuAt, this,
            [this](const QPoint& at) { ShowContextMenu(false, nullptr, at); });
    // A list selection becomes the current object used by Information and is announced. A cleared
    // selection keeps the last one.
    connect(list_, &CFilesListView::CurrentObjectChanged, this, [this](FoundObject* object) {
        if (!object) return;
        current_ = object;
        emit ObjectSelected(object);
    });
    CFilesListView* results = search_->Results();
    connect(results, &CFilesListView::FocusGained, this, [this] { focused_ = search_->Results(); });
    connect(results, &CFilesListView::EnterPressed, this, [this] { OnResultEnter(); });
    connect(results, &CFilesListView::ContextMenuAt, this,
            [this](const QPoint& at) { ShowContextMenu(false, nullptr, at); });
    connect(results, &CFilesListView::CurrentObjectChanged, this, [this](FoundObject* object) {
        if (!object) return;
        current_ = object;
        emit ObjectSelected(object);
    });
    // The search runs over the volume whose folder was last shown in the list.
    connect(search_->Form(), &CSearchBarView::SearchRequested, this,
            [this](const SearchCriteria& criteria) { search_->Start(shownVolume_, criteria); });
    connect(search_->Form(), &CSearchBarView::StopRequested, this, [this] {
        // Stop switches back to the folder list before it stops the search.
        ShowView(2);
        search_->Stop();
    });
    connect(search_, &CFindInFound::CloseRequested, this, [this] { HideSearchPane(); });
    connect(search_, &CFindInFound::NothingFound, this, [this] {
        // The notice opens without a nested event loop and deletes itself when closed.
        auto* box = new QMessageBox(QMessageBox::Information, tr("Search"), tr("No files found"), QMessageBox::Ok,
                                    window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });

    RebuildTree();
    // The explorer opens on the computer page.
    ShowView(8, true);
}

// The search is stopped before the child widgets it reports into are destroyed.
CExploreView::~CExploreView() { search_->Stop(); }

// --- Views ------------------------------------------------------------------

void CExploreView::ShowView(int view, bool force) {
    // 0 means go back: HideSearchPane and the search toggle use it to return to the view shown
    // before the search.
    if (view == 0) view = previousView_;
    if (view < 1 || view > 8) return;
    // Views 1 and 2 share the file list, and 4 and 5 share the information tree; only 6 falls
    // through to the text pane.
    QWidget* right = view <= 2   ? static_cast<QWidget*>(list_)
                     : view == 3 ? static_cast<QWidget*>(search_->Results())
                     : view == 8 ? static_cast<QWidget*>(myComputer_)
                     : view == 7 ? static_cast<QWidget*>(recycleBin_)
                     : view == 4 || view == 5 ? static_cast<QWidget*>(volumeInfo_)
                                 : static_cast<QWidget*>(drivePane_);
    // When the needed widget is already showing, only the drive page is refreshed, and view_ and
    // previousView_ are left as they are. Going from view 4 to view 5 therefore keeps view_ at 4.
    if (!force && right_->currentWidget() == right && view_ != 0) {
        if (view >= 4) UpdateDrivePane();
        return;
    }
    // The left side shows the search form only in view 3; every other view brings the tree back.
    left_->setCurrentWidget(view == 3 ? search_->Pane() : static_cast<QWidget*>(tree_));
    right_->setCurrentWidget(right);
    previousView_ = view_;
    view_ = view;
    if (view >= 4) UpdateDrivePane();
}

void CExploreView::UpdateDrivePane() {
    // Views 4, 5 and 7 refresh their own widgets and view 8 is a static page, so only the
    // remaining views reach the text below.
    switch (view_) {
        case 4:
        case 5: volumeInfo_->Show(selectedDrive_); return;
        case 7: recycleBin_->Fill(); return;
        case 8: return;
        default: break;
    }
    QString text;
    if (view_ == 8) {
        text = tr("<b>Computer</b><p>Select a drive or a drive image on the left, then choose Start Analyzing.</p>");
    } else if (view_ == 7) {
        text = tr("<b>Trash</b><p>Browsing the desktop's trash comes with a later version of Vornex.</p>");
    } else if (CVolume* v = selectedDrive_) {
        // Names taken from the volume are HTML-escaped because the pane renders rich text.
        text = QStringLiteral("<b>%1</b><p>%2: %3<br>%4: %5</p>")
                   .arg(QString::fromStdString(v->DisplayName()).toHtmlEscaped(), tr("File system"),
                        QString::fromStdString(v->fileSystemName).toHtmlEscaped(), tr("Size"),
                        SizeSummary(v->totalBytes));
        text += tr("<p>The drive's information views come with a later version of Vornex. "
                   "Choose Start Analyzing to look for its files.</p>");
    }
    drivePane_->setText(text);
}

bool CExploreView::IsDriveSelected() const { return selectedDrive_ != nullptr; }
bool CExploreView::HasCurrentObject() const { return current_ != nullptr; }
bool CExploreView::IsSearchShown() const { return searchShown_; }

void CExploreView::HideSearchPane() {
    // Does nothing when the search is already hidden, so the previous view is not restored twice.
    if (!searchShown_) return;
    searchShown_ = false;
    ShowView(0);
}

void CExploreView::OnToggleSearch() {
    // Turning the search off returns to the view remembered when it was turned on.
    searchShown_ = !searchShown_;
    if (searchShown_) ShowView(3);
    else ShowView(0);
}

void CExploreView::SetContextMenus(QMenu* fileMenu, QMenu* diskMenu) {
    fileMenu_ = fileMenu;
    diskMenu_ = diskMenu;
}

// --- Drive tree ---------------------------------------------------------------

void CExploreView::RebuildTree() {
    // Queued indicator checks point at items about to be destroyed, so they are dropped first.
    pendingIndicators_.clear();
    // Signals stay blocked for the whole rebuild, including the final setCurrentItem, so
    // OnTreeSelection does not run. The last lines therefore reset the selection state by hand.
    const QSignalBlocker block(tree_);
    tree_->ClearAll();
    CLocalComputer& computer = Computer();
    QTreeWidgetItem* top = tree_->AddDrive(nullptr, &computer.ComputerNode());
    tree_->AddDrive(nullptr, &computer.RecycleBinNode());
    const std::vector<CVolume*> volumes = computer.Volumes().Snapshot();
    // Disks go directly below the computer node.
    for (CVolume* v : volumes)
        if (v->kind == VolumeKind::Physical) tree_->AddDrive(top, v);
    for (CVolume* v : volumes) {
        if (v->kind != VolumeKind::Logical) continue;
        QTreeWidgetItem* parent = top;
        // A logical drive goes below the disk with the same disk number. Without such a disk, or
        // when the disk number is negative, it stays below the computer node.
        for (CVolume* disk : volumes)
            if (disk->kind == VolumeKind::Physical && disk->deviceNumber.disk >= 0 &&
                disk->deviceNumber.disk == v->deviceNumber.disk)
                parent = tree_->DriveItem(disk);
        tree_->AddDrive(parent, v);
    }
    for (CVolume* v : volumes)
        if (v->kind == VolumeKind::Image || v->kind == VolumeKind::Virtual) tree_->AddDrive(top, v);
    // Found volumes below the drive that holds them (which may itself be found).
    for (bool added = true; added;) {
        added = false;
        for (CVolume* v : volumes) {
            // Each pass adds every found volume whose parent already has an item, or whose parent
            // is outside the snapshot (then it goes below the computer node). Passes repeat until
            // one adds nothing, so a chain of found volumes fills in over several passes.
            if (v->kind != VolumeKind::Found || tree_->DriveItem(v)) continue;
            QTreeWidgetItem* parent = v->ParentVolume() ? tree_->DriveItem(v->ParentVolume()) : top;
            // A parent that is in the snapshot but not yet in the tree puts the child off to a
            // later pass. If that parent never gets an item, the child is left out.
            if (!parent && v->ParentVolume() && std::find(volumes.begin(), volumes.end(), v->ParentVolume()) != volumes.end())
                continue;  // its parent comes first
            tree_->AddDrive(parent ? parent : top, v);
            added = true;
        }
    }
    // A drive whose collection already holds folders below the volume's own id gets an expand
    // button.
    for (CVolume* v : volumes)
        if (QTreeWidgetItem* item = tree_->DriveItem(v))
            if (HasChildFolder(v, v->Id())) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    top->setExpanded(true);
    tree_->setCurrentItem(top);
    // Reset by hand because the blocked setCurrentItem above never reached OnTreeSelection.
    listFolder_ = nullptr;
    current_ = nullptr;
    selectedDrive_ = nullptr;
}

bool CExploreView::HasChildFolder(CVolume* volume, int32_t id) const {
    std::vector<FoundObject*> children;
    // The children are gathered first and then read under the collection's read lock. An empty
    // list returns without taking the lock.
    volume->collection.ChildrenOf(id, children);
    if (children.empty()) return false;
    auto lock = volume->collection.ReadLock();
    return std::any_of(children.begin(), children.end(), [](const FoundObject* c) { return c->IsFolder(); });
}

void CExploreView::InsertChildren(QTreeWidgetItem* item) {
    CVolume* volume = CFilesTreeView::VolumeOf(item);
    // Node volumes have no collection to browse.
    if (!volume || IsTreeNodeVolume(volume)) return;
    const FoundObject* folder = CFilesTreeView::ObjectOf(item);
    // A drive item lists the children of the volume's own id. A folder item lists those of the id
    // in a copy of its record, and nothing if the copy fails.
    int32_t id = volume->Id();
    if (folder) {
        FoundObject record;
        if (!volume->collection.CopyRecord(folder, record)) return;
        id = record.id;
    }
    std::vector<FoundObject*> children;
    volume->collection.ChildrenOf(id, children);
    struct Child {
        FoundObject* record;
        int32_t id;
        const char* name;
    };
    std::vector<Child> kept;
    {
        // Fields are read under the read lock. Volume nodes and folders the filter leaves out are
        // skipped, and a folder without a name sorts as '.'.
        auto lock = volume->collection.ReadLock();
        const int32_t root = volume->collection.rootId.load();
        for (FoundObject* c : children)
            if (c->IsFolder() && !c->IsVolumeNode() && !filter_.LeavesOut(*c, root))
                kept.push_back({c, c->id, c->name ? c->name : "."});
    }
    // Sorted by name, ignoring case.
    std::sort(kept.begin(), kept.end(), [](const Child& a, const Child& b) { return strcasecmp(a.name, b.name) < 0; });
    // Expand buttons: decided now for the first items (those on screen), for
    // the rest in idle batches, so a folder of thousands opens at once.
    std::vector<std::pair<FoundObject*, bool>> folders;
    folders.reserve(kept.size());
    // The first 256 folders get a real answer now; the rest show a button and are queued. With
    // 1000 subfolders, 744 are queued and the timer settles them in three ticks of at most 256
    // each.
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool now = i < kIndicatorsAtOnce;
        folders.emplace_back(kept[i].record, now ? HasChildFolder(volume, kept[i].id) : true);
        if (!now) pendingIndicators_.push_back({volume, kept[i].record, kept[i].id});
    }
    tree_->AddFolders(item, volume, folders);
    // Starts the idle timer, which stops itself once the queue is empty.
    if (!pendingIndicators_.empty()) indicatorTimer_->start();
}

void CExploreView::DecidePendingIndicators() {
    size_t done = 0;
    // At most 256 entries per tick, so a huge folder never holds up the interface in one go.
    while (!pendingIndicators_.empty() && done++ < kIndicatorsAtOnce) {
        const PendingIndicator p = pendingIndicators_.front();
        pendingIndicators_.pop_front();
        QTreeWidgetItem* item = tree_->ItemOf(p.folder);
        // An entry is skipped if its item is gone, now belongs to another volume, or is expanded,
        // since an expanded item already shows its real children.
        if (!item || CFilesTreeView::VolumeOf(item) != p.volume || item->isExpanded()) continue;
        // Only ever removes a button; queued folders were shown with one to begin with.
        if (!HasChildFolder(p.volume, p.id)) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
    if (pendingIndicators_.empty()) indicatorTimer_->stop();
}

void CExploreView::OnTreeExpanded(QTreeWidgetItem* item) {
    // The computer node's children are drives added by RebuildTree, not folders of a collection.
    if (CFilesTreeView::IsDrive(item) && CFilesTreeView::VolumeOf(item)->kind == VolumeKind::ComputerNode) return;
    InsertChildren(item);
    tree_->UpdateImage(item);
}

void CExploreView::OnTreeCollapsed(QTreeWidgetItem* item) {
    if (CFilesTreeView::IsDrive(item) && CFilesTreeView::VolumeOf(item)->kind == VolumeKind::ComputerNode) {
        item->setExpanded(true);  // the computer node stays open
        return;
    }
    // Whether the current item is the collapsed item or lies below it.
    const bool selectedBelow = [&] {
        for (QTreeWidgetItem* i = tree_->currentItem(); i; i = i->parent())
            if (i == item) return true;
        return false;
    }();
    // Selection moves to the collapsed item first, with signals blocked, so removing its children
    // does not delete the current item. The explicit OnTreeSelection afterwards refreshes the
    // list.
    if (selectedBelow && tree_->currentItem() != item) {
        const QSignalBlocker block(tree_);
        tree_->setCurrentItem(item);
    }
    // Folder children are dropped on collapse and rebuilt on the next expand, so the tree holds
    // only what is open.
    tree_->RemoveFolderChildren(item);
    tree_->UpdateImage(item);
    if (selectedBelow) OnTreeSelection(item);
}

QTreeWidgetItem* CExploreView::EnsureFolderNode(QTreeWidgetItem* parent, CVolume* volume, FoundObject* folder) {
    // An existing item is returned as it is, so repeated notifications add no duplicates.
    if (QTreeWidgetItem* item = tree_->ItemOf(folder)) return item;
    // Under a collapsed parent, only the expand button is ensured; the folder itself is inserted
    // when the parent opens.
    if (!parent->isExpanded()) {
        parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return nullptr;
    }
    FoundObject record;
    if (!volume->collection.CopyRecord(folder, record)) return nullptr;
    if (filter_.LeavesOut(record, volume->collection.rootId)) return nullptr;
    return tree_->AddFolder(parent, volume, folder, HasChildFolder(volume, record.id));
}

void CExploreView::OnTreeSelection(QTreeWidgetItem* item) {
    // Cleared first, so a folder item or no item leaves no drive selected.
    selectedDrive_ = nullptr;
    if (!item) return;
    CVolume* volume = CFilesTreeView::VolumeOf(item);
    if (CFilesTreeView::IsDrive(item)) {
        current_ = nullptr;
        // Kinds map to views: disk 4, the other volume kinds 5, computer node 8, Trash 7.
        int view = 1;
        switch (volume->kind) {
            case VolumeKind::Physical: selectedDrive_ = volume; view = 4; break;
            case VolumeKind::Logical:
            case VolumeKind::Image:
            case VolumeKind::Found:
            case VolumeKind::Virtual: selectedDrive_ = volume; view = 5; break;
            case VolumeKind::ComputerNode: view = 8; break;
            case VolumeKind::RecycleBinNode: view = 7; break;
        }
        // While the search is shown, the view is only remembered, and it is shown when the search
        // closes.
        if (!searchShown_) ShowView(view, true);
        else previousView_ = view;
        // A drive has no object, so listeners are told that nothing is selected.
        emit ObjectSelected(nullptr);
        return;
    }
    FoundObject* folder = CFilesTreeView::ObjectOf(item);
    current_ = folder;
    shownVolume_ = volume;
    if (!searchShown_) ShowView(2);
    else previousView_ = 2;
    emit ObjectSelected(folder);
    // The list is not refilled while a fill is under way.
    if (!list_->Model().busy) FillList(volume, folder);
}

void CExploreView::FillList(CVolume* volume, FoundObject* folder) {
    CFilesListModel& model = list_->Model();
    // Group folders remembered for the lost-files list go away with the old contents.
    model.Clear();
    pendingGroups_.clear();
    model.SetVolume(volume);
    listFolder_ = folder;
    FoundObject record;
    // If the folder's record cannot be copied, the list stays empty, bound to this volume.
    if (!volume->collection.CopyRecord(folder, record)) return;
    // busy is set while the rows are appended, and OnTreeSelection skips filling while it is set.
    model.busy = true;
    std::vector<FoundObject*> children, shown;
    volume->collection.ChildrenOf(record.id, children);
    // A file's named streams are listed after it.
    for (FoundObject* child : children) {
        shown.push_back(child);
        if (!child->IsFolder()) AppendStreams(volume->collection, *child, shown);
    }
    model.Append(shown);
    model.busy = false;
    list_->Refresh();
}

// --- Live updates -------------------------------------------------------------

void CExploreView::OnCollectionChanged(CVolume* volume, FoundObject* object, int code) {
    // Records seen again change nothing on screen. Notifications for volumes with no tree item are
    // ignored.
    if (!volume || !object || code == kSeenAgain) return;
    QTreeWidgetItem* driveItem = tree_->DriveItem(volume);
    if (!driveItem) return;
    CFoundObjectList& collection = volume->collection;
    FoundObject record;
    if (!collection.CopyRecord(object, record)) return;

    // Runs once after an analysis starts on this volume: opens the drive and, when armed, expands
    // and selects its root folder.
    auto showRoot = [&] {
        if (!pendingShowRoot_ || volume != analysedVolume_) return;
        pendingShowRoot_ = false;
        driveItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        driveItem->setExpanded(true);
        if (pendingSelectRoot_) {
            pendingSelectRoot_ = false;
            if (FoundObject* root = collection.FindFolder(collection.rootId))
                if (QTreeWidgetItem* rootItem = tree_->ItemOf(root)) {
                    rootItem->setExpanded(true);
                    tree_->setCurrentItem(rootItem);
                }
        }
    };

    switch (code) {
        case kObjectAdded: {
            showRoot();
            if (record.IsFolder()) {
                // A folder goes below its parent folder's item, or directly below the drive when
                // its parent id is the volume's own id. A parent with no item yet means the folder
                // is skipped.
                FoundObject* parent = collection.FindFolder(record.parent);
                QTreeWidgetItem* parentItem = parent ? tree_->ItemOf(parent)
                                              : record.parent == volume->Id() ? driveItem : nullptr;
                if (parentItem) EnsureFolderNode(parentItem, volume, object);
            }
            // If the list shows the folder that holds the new record, the record is appended to
            // it.
            if (listFolder_ && list_->Model().Volume() == volume) {
                FoundObject shown;
                if (collection.CopyRecord(listFolder_, shown) && shown.id == collection.FolderIdOf(record))
                    list_->Model().Append(object);
            }
            break;
        }
        case kLostFileAdded: {
            showRoot();
            FoundObject* lostFiles = collection.LostFilesRoot();
            QTreeWidgetItem* lostItem = tree_->ItemOf(lostFiles);
            // The first lost file of a fresh analysis opens the drive, creates the Lost files item
            // if needed, and selects it.
            if (pendingLostFiles_ && volume == analysedVolume_) {
                pendingLostFiles_ = false;
                driveItem->setExpanded(true);
                lostItem = tree_->ItemOf(lostFiles);
                if (!lostItem) lostItem = tree_->AddFolder(driveItem, volume, lostFiles, true);
                lostItem->setExpanded(true);
                tree_->setCurrentItem(lostItem);
            }
            FoundObject* group = collection.FindFolder(record.parent);
            if (lostItem && group) EnsureFolderNode(lostItem, volume, group);
            if (listFolder_ && list_->Model().Volume() == volume) {
                // "Lost files" lists the group folders: only a new group changes it.
                if (listFolder_ == lostFiles && group && list_->Model().RowOf(group) < 0 &&
                    std::find(pendingGroups_.begin(), pendingGroups_.end(), group) == pendingGroups_.end()) {
                    // pendingGroups_ stops a group appended here from being appended again;
                    // FillList clears it.
                    pendingGroups_.push_back(group);
                    list_->Model().Append(group);
                } else if (listFolder_ == group) {
                    // The list shows the group itself, so the new file joins it.
                    list_->Model().Append(object);
                }
            }
            break;
        }
        case kLostFolderCreated: {
            FoundObject* lostFolders = collection.LostFoldersRoot();
            QTreeWidgetItem* lostItem = tree_->ItemOf(lostFolders);
            // The Lost folders item is created only under an expanded drive; a collapsed drive
            // just gets its expand button.
            if (!lostItem && driveItem->isExpanded())
                lostItem = tree_->AddFolder(driveItem, volume, lostFolders, true);
            if (!lostItem) driveItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            if (lostItem) EnsureFolderNode(lostItem, volume, object);
            if (listFolder_ == lostFolders && list_->Model().Volume() == volume) list_->Model().Append(object);
            break;
        }
        case kPlaceholderReplaced: {
            if (QTreeWidgetItem* item = tree_->ItemOf(object)) {
                // If the item about to be removed, or one of its direct children, is current,
                // selection moves to its parent first.
                if (tree_->currentItem() == item || (tree_->currentItem() && tree_->currentItem()->parent() == item))
                    tree_->setCurrentItem(item->parent());
                tree_->RemoveItem(item);
            }
            // A list showing the lost-folders root is refilled, since one of its rows was
            // replaced.
            if (listFolder_ == collection.LostFoldersRootIfAny() && list_->Model().Volume() == volume)
                FillList(volume, listFolder_);
            break;
        }
        default:
            break;
    }
}

void CExploreView::OnVolumeAdded(CVolume* volume, CVolume* parent) {
    // A volume already in the tree is ignored. One whose parent has no item goes below the
    // computer node.
    if (!volume || tree_->DriveItem(volume)) return;
    QTreeWidgetItem* parentItem = parent ? tree_->DriveItem(parent) : nullptr;
    if (!parentItem) parentItem = tree_->DriveItem(&Computer().ComputerNode());
    tree_->AddDrive(parentItem, volume, true);
}

// --- Timers -------------------------------------------------------------------

void CExploreView::OnIdle() {}

void CExploreView::OnTimer250() {
    // Each tick refreshes the list and lets the search update its results.
    list_->Refresh();
    search_->OnTimer();
}

void CExploreView::OnTimer2000() {
    // Repaints the tree and the list only while an analysis is running.
    if (!TheAnalysisState().Running()) return;
    tree_->viewport()->update();
    list_->viewport()->update();
}

// --- Keyboard and menus ---------------------------------------------------------

void CExploreView::OnListEnter() {
    FoundObject* first = list_->FirstSelected();
    if (!first) return;
    FoundObject record;
    CVolume* volume = list_->Model().Volume();
    if (!volume || !volume->collection.CopyRecord(first, record)) return;
    if (record.IsFolder()) {
        // Expanding the current tree item inserts its folder children, so the chosen folder has an
        // item to select.
        if (QTreeWidgetItem* selected = tree_->currentItem()) selected->setExpanded(true);
        if (QTreeWidgetItem* item = tree_->ItemOf(first)) {
            tree_->setCurrentItem(item);
            item->setExpanded(true);
        }
        return;
    }
    // A file is opened with Try Open, queued so that it runs after the key handling returns.
    QMetaObject::invokeMethod(this, [this] { OnCommand(ID_FILE_TRY_OPEN); }, Qt::QueuedConnection);
}

void CExploreView::OnResultEnter() {
    FoundObject* first = search_->Results()->FirstSelected();
    CVolume* volume = search_->Results()->Model().Volume();
    if (!first || !volume) return;
    // Entering a result closes the search and shows the folder list, so the object can be revealed
    // in place.
    searchShown_ = false;
    ShowView(2);
    RevealObject(volume, first);
}

bool CExploreView::RevealObject(CVolume* volume, FoundObject* object) {
    QTreeWidgetItem* driveItem = tree_->DriveItem(volume);
    if (!driveItem || !object) return false;
    // The folders from the drive's node down to the object's folder.
    std::vector<FoundObject*> chain;
    FoundObject record;
    if (!volume->collection.CopyRecord(object, record)) return false;
    const bool isFolder = record.IsFolder();
    int32_t parent = isFolder ? record.id : record.parent;
    FoundObject* folder = isFolder ? object : volume->collection.FindFolder(parent);
    // Walks up from the object's folder until it reaches a folder whose parent is the volume's id
    // or itself. The 4096 cap keeps a parent cycle from looping forever.
    for (FoundObject* f = folder; f && chain.size() < 4096;) {
        chain.push_back(f);
        FoundObject r;
        if (!volume->collection.CopyRecord(f, r) || r.parent == volume->Id() || r.parent == r.id) break;
        f = volume->collection.FindFolder(r.parent);
    }
    // Reversed so the walk below starts at the drive.
    std::reverse(chain.begin(), chain.end());
    driveItem->setExpanded(true);
    QTreeWidgetItem* item = driveItem;
    for (FoundObject* f : chain) {
        QTreeWidgetItem* next = tree_->ItemOf(f);
        // A missing item is inserted by expanding its parent, which runs OnTreeExpanded. If it is
        // still missing, the object cannot be shown.
        if (!next) {
            item->setExpanded(true);
            next = tree_->ItemOf(f);
        }
        if (!next) return false;
        item = next;
        // The last folder is selected but not opened.
        if (f != chain.back()) item->setExpanded(true);
    }
    // Selecting the item fills the list through OnTreeSelection, and a file is then picked out in
    // it. An empty chain leaves the drive item selected.
    tree_->setCurrentItem(item);
    if (!isFolder) list_->SelectObject(object);
    return true;
}

void CExploreView::OnBackspace() {
    // Backspace is ignored while the search results are shown.
    if (view_ == 3) return;
    QTreeWidgetItem* item = tree_->currentItem();
    if (item && item->parent()) tree_->setCurrentItem(item->parent());
}

void CExploreView::ShowContextMenu(bool tree, QTreeWidgetItem* item, const QPoint& at) {
    bool drive = false;
    if (tree) {
        if (!item) return;
        CVolume* volume = CFilesTreeView::VolumeOf(item);
        // The computer and Trash nodes get no menu.
        if (CFilesTreeView::IsDrive(item) && IsTreeNodeVolume(volume)) return;
        drive = CFilesTreeView::IsDrive(item);
        // A right-click also selects the item, so commands act on it.
        if (tree_->currentItem() != item) tree_->setCurrentItem(item);
        focused_ = tree_;
    }
    // Menus given by SetContextMenus take precedence over the built-in ones.
    QMenu* given = drive ? diskMenu_ : fileMenu_;
    if (given) {
        given->exec(at);
        return;
    }
    QMenu menu(this);
    auto add = [&](const QString& text, int id) {
        menu.addAction(text, this, [this, id] { OnCommand(id); });
    };
    if (drive) {
        add(tr("Start Analyzing"), ID_DISK_START_ANALYZING);
        add(tr("Stop Analyzing"), ID_DISK_STOP_ANALYZING);
        menu.addSeparator();
        add(tr("Search Lost Drives"), ID_DISK_SEARCH_LOST);
        add(tr("Load Drive Image..."), ID_DISK_LOAD_IMAGE);
    } else {
        add(tr("Recover...\tCtrl+R"), ID_FILE_RECOVER);
        add(tr("Try To Open..."), ID_FILE_TRY_OPEN);
        menu.addSeparator();
        add(tr("Reset Size"), ID_FILE_RESET_SIZE);
        add(tr("Set New Size..."), ID_FILE_SET_NEW_SIZE);
        menu.addSeparator();
        add(tr("Information"), ID_FILE_INFORMATION);
    }
    menu.exec(at);
}

// --- Commands -------------------------------------------------------------------

bool CExploreView::OnCommand(int id) {
    // Returns false for ids this view does not handle, so the caller can route them elsewhere.
    switch (id) {
        case ID_DISK_START_ANALYZING: OnStartAnalyzing(); return true;
        case ID_DISK_STOP_ANALYZING: OnStopAnalyzing(); return true;
        case ID_DISK_LOAD_IMAGE: OnLoadDriveImage(); return true;
        case ID_DISK_CREATE_IMAGE:
            if (selectedDrive_ && CreateDriveImage(window(), *selectedDrive_)) {
                RebuildTree();
                // After an image is created, the tree is rebuilt and the last volume of the
                // snapshot is selected.
                if (CVolume* image = Computer().Volumes().Count() ? Computer().Volumes().Snapshot().back() : nullptr)
                    SelectDrive(image);
            }
            return true;
        case ID_DISK_CREATE_VIRTUAL:
            if (selectedDrive_ && CreateVirtualDrive(window(), *selectedDrive_)) RebuildTree();
            return true;
        case ID_DISK_SEARCH_LOST: OnSearchLostDrives(); return true;
        case ID_FILE_RECOVER: OnRecover(); return true;
        case ID_FILE_TRY_OPEN: OnTryOpen(); return true;
        case ID_FILE_RESET_SIZE: OnResetSize(); return true;
        case ID_FILE_SET_NEW_SIZE: OnSetNewSize(); return true;
        case ID_FILE_INFORMATION: OnInformation(); return true;
        case ID_VIEW_SEARCH: OnToggleSearch(); return true;
        case ID_VIEW_FILTERS: OnFilters(); return true;
        default: return false;
    }
}

void CExploreView::OnStartAnalyzing() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!CFilesTreeView::IsDrive(item)) return;
    CVolume* volume = CFilesTreeView::VolumeOf(item);
    // Nothing happens for the node entries or for a volume that is already being analysed.
    if (IsTreeNodeVolume(volume) || AnalysisController().IsAnalysing(volume)) return;
    // The drive item is unbolded before the tree is rebuilt; the new item is bolded once the
    // analysis has started.
    QFont font = item->font(0);
    font.setBold(false);
    item->setFont(0, font);
    // Deliver what the last analysis posted while its records still exist.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    search_->Forget();
    list_->Model().Clear();
    listFolder_ = nullptr;
    // When the tree had items, the status is shown and the root, root-selection and lost-files
    // steps are armed for the first notifications.
    if (tree_->ItemCount() > 0) {
        EventLog().ShowStatus(kClearLastAnalysis, 0);
        pendingShowRoot_ = pendingSelectRoot_ = pendingLostFiles_ = true;
    }
    RebuildTree();
    // The drive is selected and the list's volume set before the analysis starts, so the
    // notifications find both in place.
    SelectDrive(volume);
    shownVolume_ = volume;
    analysedVolume_ = volume;
    list_->Model().SetVolume(volume);
    AnalysisController().StartAnalysis(volume);
    if (QTreeWidgetItem* node = tree_->DriveItem(volume)) {
        font.setBold(true);
        node->setFont(0, font);
    }
}

void CExploreView::OnStopAnalyzing() {
    // Prefers the volume this view started, then the one last shown.
    CVolume* volume = analysedVolume_ ? analysedVolume_ : shownVolume_;
    // An analysis this view did not start (a queued one, the wizard's).
    if (!AnalysisController().IsAnalysing(volume)) volume = AnalysisController().CurrentVolume();
    if (!AnalysisController().ConfirmStop()) return;
    EventLog().ShowStatus(str::Aborting, 0);
    // A search for lost volumes has a stop flag of its own; its thread ends
    // at its next check, without the window waiting for it.
    if (CVolume* searching = Computer().SearchingVolume(); searching && !TheAnalysisState().Running())
        searching->sectorJob.running = 0;
    else if (volume)
        AnalysisController().StopAnalysis(volume, true);
    EventLog().LogResource(str::OperationAborted);
}

bool CExploreView::SelectDrive(CVolume* volume) {
    QTreeWidgetItem* item = tree_->DriveItem(volume);
    if (!item) return false;
    // setCurrentItem emits nothing for an item that is already current, so the selection handler
    // is called directly.
    if (tree_->currentItem() == item) OnTreeSelection(item);
    else tree_->setCurrentItem(item);
    return true;
}

void CExploreView::SelectVolume(CVolume* volume) {
    // A volume that is not in the tree triggers a rebuild first.
    if (!tree_->DriveItem(volume)) RebuildTree();
    SelectDrive(volume);
}

CVolume* CExploreView::LoadDriveImage(const QString& path) {
    CVolume* volume = Computer().LoadImage(path.toStdString());
    // A failed load logs an error and leaves the tree as it was.
    if (!volume) {
        EventLog().LogError("Can't open drive image %s", path.toUtf8().constData());
        return nullptr;
    }
    RebuildTree();
    SelectDrive(volume);
    return volume;
}

// The filters name the containers an image may come in; whatever is picked is
// opened by its content, so "All Files" loads any of them too.
void CExploreView::OnLoadDriveImage() {
    QFileDialog dialog(window(), tr("Load Drive Image"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QString images = tr("Drive images and containers (*.dsk *.img *.dd *.raw *.bin *.001 *.E01 *.e01 *.vhd "
                              "*.vhdx *.vmdk *.qcow2)");
    dialog.setNameFilters({tr("Drive Image Files ( *.dsk ) (*.dsk)"), images, tr("Expert Witness (*.E01 *.e01)"),
                           tr("Split raw images (*.001)"), tr("Virtual disks (*.vhd *.vhdx *.vmdk *.qcow2)"),
                           tr("All Files ( *.* ) (*)")});
    // The combined filter is preselected, and dsk is added to a typed name that has no extension.
    dialog.selectNameFilter(images);
    dialog.setDefaultSuffix(QStringLiteral("dsk"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    LoadDriveImage(dialog.selectedFiles().front());
}

void CExploreView::OnSearchLostDrives() {
    if (!selectedDrive_) return;
    // SearchLostVolumes declines while the drive is being analysed, and the user is told to try
    // later.
    if (!SearchLostVolumes(*selectedDrive_))
        EventLog().LogError("The drive %s is being analysed: search for lost drives later.",
                            selectedDrive_->DisplayName().c_str());
}

std::vector<FoundObject*> CExploreView::CollectSelection(CVolume** volumeOut) const {
    std::vector<FoundObject*> out;
    CVolume* volume = nullptr;
    // List and result selections go through BuildRecoverList. Otherwise the current tree folder is
    // the source, and a drive item gives an empty list.
    if (focused_ == list_ || focused_ == search_->Results()) {
        auto* view = static_cast<CFilesListView*>(focused_);
        volume = view->Model().Volume();
        if (volume) out = BuildRecoverList(volume->collection, view->SelectedObjects());
    } else {
        QTreeWidgetItem* item = tree_->currentItem();
        FoundObject* folder = CFilesTreeView::ObjectOf(item);
        volume = CFilesTreeView::VolumeOf(item);
        if (folder && volume) out = BuildRecoverListFromTree(volume->collection, folder);
    }
    if (volumeOut) *volumeOut = volume;
    return out;
}

void CExploreView::OnRecover() {
    CVolume* volume = nullptr;
    if (CollectSelection(&volume).empty() || !volume) return;
    COnRecoveryDlg dialog(volume, window());
    connect(&dialog, &COnRecoveryDlg::HelpRequested, this, [this] { emit CommandRequested(ID_HELP_CONTENTS); });
    // Recovery is queued, so it starts after this handler returns and the dialog has been
    // destroyed.
    if (dialog.exec() == QDialog::Accepted)
        QMetaObject::invokeMethod(this, [this] { StartRecovery(); }, Qt::QueuedConnection);
}

void CExploreView::StartRecovery() {
    EventLog().LogText("Recover started.");
    EventLog().LogText("Creating recover list.");
    CRecoveryJob& job = RecoveryJob();
    // The selection is collected again after the dialog, so it reflects focus and selection at
    // that moment. A running job returns here after the two log lines.
    if (job.Running()) return;
    CVolume* volume = nullptr;
    job.objects = CollectSelection(&volume);
    if (job.objects.empty() || !volume) {
        EventLog().LogError("Recovery list is empty!");
        return;
    }
    const int count = int(job.objects.size());
    if (!job.StartRecovery(volume)) return;
    CRecoveryProgressDlg progress(job, count, CRecoveryProgressDlg::kRecovery, window());
    progress.exec();
    // Signalled once the modal progress dialog has closed.
    emit RecoveryEnded();
}

void CExploreView::OnTryOpen() {
    CRecoveryJob& job = TryOpenJob();
    if (job.Running()) return;
    CVolume* volume = nullptr;
    std::vector<FoundObject*> list = CollectSelection(&volume);
    if (list.empty() || !volume) return;
    // The warning is skipped when the user has suppressed it; cancelling it aborts.
    if (!Settings().Flag(settings_offset::SuppressTryOpenWarning)) {
        CDlgTryOpen warning(window());
        if (warning.exec() != QDialog::Accepted) return;
    }
    job.objects = std::move(list);
    const int count = int(job.objects.size());
    if (!job.StartTryOpen(volume)) return;
    CRecoveryProgressDlg progress(job, count, CRecoveryProgressDlg::kTryOpen, window());
    progress.exec();
}

void CExploreView::OnResetSize() {
    CVolume* volume = nullptr;
    const std::vector<FoundObject*> list = CollectSelection(&volume);
    if (!volume) return;
    // Each collected file's size goes back to unknown. Both lists are repainted because either may
    // show it.
    for (FoundObject* object : list) volume->collection.SetFileSize(object, kSizeUnknown);
    list_->viewport()->update();
    search_->Results()->viewport()->update();
}

void CExploreView::OnSetNewSize() {
    CVolume* volume = nullptr;
    const std::vector<FoundObject*> list = CollectSelection(&volume);
    FoundObject first;
    if (list.empty() || !volume || !volume->collection.CopyRecord(list.front(), first)) return;
    // The question is built from the first selected file only, but the chosen rule is applied to
    // every file in the list.
    const CProbableSizes sizes(*volume);
    CProbableFileSizeDlg dialog(first, sizes.Question(first), window());
    if (dialog.exec() != kSizeOk) return;
    const ProbableSizeAnswer answer = dialog.Answer();
    // Each listed file gets the size the chosen rule gives it.
    for (FoundObject* object : list) {
        FoundObject record;
        if (volume->collection.CopyRecord(object, record))
            volume->collection.SetFileSize(object, sizes.Size(record, answer.rule, answer.customSize));
    }
    list_->viewport()->update();
    search_->Results()->viewport()->update();
}

void CExploreView::OnInformation() {
    if (!current_) return;
    // The object's volume is the results model's when the results had focus, and otherwise the one
    // shown in the folder list.
    CVolume* volume = focused_ == search_->Results() ? search_->Results()->Model().Volume() : shownVolume_;
    FoundObject record;
    if (!volume || !volume->collection.CopyRecord(current_, record)) return;
    CFileInformationViewDlg dialog(*volume, record, window());
    dialog.exec();
}

void CExploreView::OnFilters() {
    CFiltersView sheet(filter_, window());
    sheet.exec();
}

}  // namespace vx
