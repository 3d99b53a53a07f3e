/*
 * Builds the drive widgets: a local HTML page whose command links become CommandRequested signals,
 * a Trash list, a list of logical drives whose rows carry the CVolume pointer they show, and a
 * tabbed Volume Information dialog. DriveName, DriveKindText and DriveStateText give drives one
 * wording, used here and by VolumeInfoRows. The dialog's tabs come from three static row builders,
 * so their labels and values can be produced without making a widget. The drive list's context
 * menu can rescan the computer's volumes and refill itself, or open the dialog for the current
 * row.
 */
#include "ui/drives/DriveViews.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "common/Text.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "platform/MediaFolder.h"
#include "platform/Paths.h"
#include "platform/Trash.h"
#include "ui/app/BackgroundOpen.h"
#include "ui/drives/VolumeInfoView.h"
#include "ui/images/CreatingImageDlg.h"

namespace vx {

namespace {

// Loads a resource string by id and reads it as UTF-8 for Qt widgets.
QString S(int id) { return QString::fromUtf8(LoadString(id)); }

// True for the six listed type codes only; CapabilityRows answers yes for these on the name-case
// and Unicode rows.
bool IsFat(const CVolume& v) { return v.typeCode == 1 || v.typeCode == 4 || v.typeCode == 6 || v.typeCode == 11 || v.typeCode == 14 || v.typeCode == 12; }

}  // namespace

// --- My Computer ---------------------------------------------------------------

bool IsTablePartition(const CVolume& v) { return v.kind == VolumeKind::Found && v.deviceNumber.partitionNumber > 0; }

QString DriveName(const CVolume& v) {
    if (!IsTablePartition(v)) return QString::fromStdString(v.DisplayName());
    // The size is in mebibyte units with one decimal: 67,108,864 total bytes give 64.0 MB. The
    // label passes through TrimSpaces first.
    return QString::fromStdString(FormatResource(str::PartitionName, int(v.deviceNumber.partitionNumber),
                                                 v.fileSystemName.c_str(), TrimSpaces(v.label).c_str(),
                                                 Format("%.1f MB", double(v.totalBytes) / 1048576.0).c_str()));
}

// A table partition always reads as the partition kind, whatever drive type its volume records.
QString DriveKindText(const CVolume& v) {
    return QString::fromUtf8(IsTablePartition(v) ? LoadString(str::PartitionKind) : DriveTypeText(v.driveType));
}

QString DriveStateText(const CVolume& v) {
    // A partition read from a table was never queried: its boot sector tells whether it is readable.
    if (IsTablePartition(v) && v.state.load() == VolumeState::NotReady && v.typeCode != 0)
        return QString::fromUtf8(VolumeStateText(VolumeState::Ready));
    // Every other case, including a table partition whose type code is zero, reports the stored
    // state as it is.
    return QString::fromUtf8(VolumeStateText(v.state.load()));
}

CMyComputerView::CMyComputerView(QWidget* parent) : QTextBrowser(parent) {
    setFrameShadow(QFrame::Sunken);
    // Links are not followed automatically, so every click goes through the handler below.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("vornex")) {
            bool ok = false;
            // The command number is the last path segment: vornex:command/57 emits
            // CommandRequested(57). A segment that is not a number emits nothing.
            const int id = url.path().section('/', -1).toInt(&ok);
            if (ok) emit CommandRequested(id);
            return;
        }
        // Relative links are resolved against the page shown now and stay in this browser, as
        // local files do. Any other link goes to the desktop's default handler.
        if (url.isLocalFile() || url.isRelative()) setSource(url.isRelative() ? source().resolved(url) : url);
        else QDesktopServices::openUrl(url);
    });
    // Loads the page at once; if the media folder has no index.html, the view stays empty.
    Navigate();
}

void CMyComputerView::Navigate() {
    const QString page = QString::fromStdString(JoinPath(MediaFolder(), "index.html"));
    if (QFileInfo::exists(page)) setSource(QUrl::fromLocalFile(page));
}

// --- Trash ------------------------------------------------------------------------

CRecycleBinView::CRecycleBinView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setHeaderLabels({S(str::TrashName), S(str::TrashOriginalPath), S(str::TrashDeleted)});
    Fill();
}

void CRecycleBinView::Fill(const std::string& dataHome) {
    clear();
    const QIcon file = style()->standardIcon(QStyle::SP_FileIcon), folder = style()->standardIcon(QStyle::SP_DirIcon);
    for (const TrashItem& t : ListTrash(dataHome)) {
        // Deletion dates are parsed as ISO 8601. A date that does not parse is shown as the raw
        // text of the Trash entry instead of a localized date.
        const QDateTime when = QDateTime::fromString(QString::fromStdString(t.deletionDate), Qt::ISODate);
        auto* item = new QTreeWidgetItem(
            {QString::fromStdString(t.name), QString::fromStdString(t.originalPath),
             when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString::fromStdString(t.deletionDate)});
        // The icon comes from the stored file on disk. A directory gets the folder icon; anything
        // else, including a path that no longer exists, gets the file icon.
        item->setIcon(0, QFileInfo(QString::fromStdString(t.file)).isDir() ? folder : file);
        // The stored file's path is kept on the row so the context menu can open it later.
        item->setData(0, Qt::UserRole, QString::fromStdString(t.file));
        addTopLevelItem(item);
    }
    for (int c = 0; c < 3; ++c) resizeColumnToContents(c);
}

void CRecycleBinView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu belongs to the row under the cursor; a click on empty space shows nothing.
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!item) return;
    const std::string path = item->data(0, Qt::UserRole).toString().toStdString();
    QMenu menu(this);
    // The path is captured by value, so the action does not depend on the row still existing when
    // it runs.
    menu.addAction(S(str::TrashOpen), this, [this, path] { OpenPathInBackground(this, path); });
    menu.exec(event->globalPos());
}

// --- Volume list --------------------------------------------------------------------

CVolumeListCtrl::CVolumeListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHeaderLabels({S(str::VolumeListDrive), S(str::VolumeListType), S(str::VolumeListTotal), S(str::VolumeListSerial),
                     S(str::VolumeListStatus)});
    // Starting widths in pixels for drive, type, total, serial and status, in header order.
    const int widths[] = {100, 60, 100, 70, 70};
    for (int c = 0; c < 5; ++c) setColumnWidth(c, widths[c]);
    headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    Fill();
}

void CVolumeListCtrl::Fill() {
    clear();
    for (CVolume* v : Computer().Volumes().Snapshot()) {
        // Only logical drives are listed; disks, images and found volumes are left out.
        if (v->kind != VolumeKind::Logical) continue;
        // A drive still in the QueryInformation state has not been queried, so its file system,
        // size and serial cells stay empty until a later Fill.
        const bool queried = v->state.load() != VolumeState::QueryInformation;
        auto* item = new QTreeWidgetItem(
            {QString::fromStdString(v->DisplayName()), queried ? QString::fromStdString(v->fileSystemName) : QString(),
             queried ? QString::fromStdString(GroupDigits(v->totalBytes)) : QString(),
             queried && v->serialNumber ? QString::fromStdString(SerialText(v->serialNumberHigh, v->serialNumber))
                                        : QString(),
             QString::fromUtf8(VolumeStateText(v->state.load()))});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The row keeps the raw volume pointer and SelectedVolume reads it back. The rows must
        // therefore be rebuilt whenever the volume list changes, which the rescan action does
        // right after Rescan.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(v)));
        addTopLevelItem(item);
    }
}

CVolume* CVolumeListCtrl::SelectedVolume() const {
    QTreeWidgetItem* item = currentItem();
    // With no current row the result is null, and that greys out Properties in the menu.
    return item ? static_cast<CVolume*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void CVolumeListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(S(str::VolumeSelect), this, [this] { emit CommandRequested(Select); });
    menu.addAction(S(str::VolumeRescan), this, [this] {
        // The wait cursor covers both the rescan and the refill, and is restored after both
        // finish.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Computer().Volumes().Rescan();
        Fill();
        QApplication::restoreOverrideCursor();
    });
    QAction* properties = menu.addAction(S(str::VolumeProperties), this, [this] {
        if (CVolume* v = SelectedVolume()) {
            CVolumeInformationDlg dialog(*v, window());
            dialog.exec();
        }
    });
    // Properties is greyed out when no row is current; the action also checks again when it runs.
    properties->setEnabled(SelectedVolume() != nullptr);
    menu.exec(event->globalPos());
}

// --- Volume Information ----------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> CVolumeInformationDlg::GeneralRows(const CVolume& v) {
    std::string oem;
    // Only printable ASCII bytes of the OEM name are kept; control bytes and bytes above 126 are
    // dropped.
    for (uint8_t c : v.oemName)
        if (c >= 32 && c < 127) oem += char(c);
    // A zero serial shows an empty value. Zero free bytes show the Unknown text rather than a
    // size.
    return {
        {"FileSystem:", v.fileSystemName},
        {"Status:", VolumeStateText(v.state.load())},
        {"Volume:", v.DisplayName()},
        {"OEM ID:", oem},
        {"S/N:", v.serialNumber ? SerialText(v.serialNumberHigh, v.serialNumber) : ""},
        {"Total Space:", TotalSpaceText(v.totalBytes)},
        {"Free Space:", v.freeBytes ? TotalSpaceText(v.freeBytes) : LoadString(str::Unknown)},
    };
}

std::vector<std::pair<std::string, std::string>> CVolumeInformationDlg::InformationRows(const CVolume& v) {
    // A logical drive with a partition layout reports where its first partition starts. Every
    // other volume, including a logical one with no partitions, reports its own start offset.
    const uint64_t offset =
        v.kind == VolumeKind::Logical && v.layout.partitionCount ? v.layout.entries[0].startingOffset : v.startOffset;
    // Bytes per cluster is the product widened to 64 bits: 8 sectors of 512 bytes give 4096.
    return {
        {"Offset from Pysical:", GroupDigits(offset)},
        {"Sectors per Cluster:", std::to_string(v.sectorsPerCluster)},
        {"Bytes per Sector:", std::to_string(v.bytesPerSector)},
        {"Bytes per Cluster:", std::to_string(uint64_t(v.sectorsPerCluster) * v.bytesPerSector)},
    };
}

std::vector<std::pair<std::string, std::string>> CVolumeInformationDlg::CapabilityRows(const CVolume& v) {
    // What the file system itself can do, as it lies on the disk.
    const bool ntfs = v.typeCode == 7, fat = IsFat(v);
    const std::string yes = LoadString(str::Yes), no = LoadString(str::No);
    auto flag = [&](bool on) { return on ? yes : no; };
    return {
        {"Named streams:", flag(ntfs)},
        {"Read only:", flag(false)},
        {"Object identifiers:", flag(ntfs)},
        {"Reparse points:", flag(ntfs)},
        {"Sparse files:", flag(ntfs)},
        {"Disk quotas:", flag(ntfs)},
        {"Preserves the case of file names:", flag(ntfs || fat)},
        {"Case-sensitive file names:", flag(ntfs)},
        {"File-based compression:", flag(ntfs)},
        {"Encrypted file system (EFS):", flag(ntfs)},
        {"Preserves and enforces ACLs:", flag(ntfs)},
        {"Unicode in filenames as they appear on disk:", flag(ntfs || fat)},
        {"Compressed volume:", flag(false)},
    };
}

CVolumeInformationDlg::CVolumeInformationDlg(CVolume& volume, QWidget* parent) : QDialog(parent) {
    setWindowTitle(S(str::VolumeInformationCaption));
    auto* tabs = new QTabWidget(this);
    // Each call builds one tab: an optional drive icon beside a form of selectable value labels,
    // one row per pair, kept in order.
    auto page = [&](int title, const std::vector<std::pair<std::string, std::string>>& rows, bool icon) {
        auto* widget = new QWidget;
        auto* outer = new QHBoxLayout(widget);
        if (icon) {
            auto* picture = new QLabel(widget);
            picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(48, 48));
            picture->setAlignment(Qt::AlignTop);
            outer->addWidget(picture);
        }
        auto* form = new QFormLayout;
        for (const auto& [label, value] : rows) {
            auto* field = new QLabel(QString::fromStdString(value), widget);
            field->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(QString::fromStdString(label), field);
        }
        outer->addLayout(form, 1);
        // The tab widget takes ownership of the page widget, so the pages live and die with the
        // dialog.
        tabs->addTab(widget, S(title));
    };
    // The tabs appear as General, Information, Capabilities; only Information has no icon.
    page(str::PageGeneral, GeneralRows(volume), true);
    page(str::PageInformation, InformationRows(volume), false);
    page(str::PageCapabilities, CapabilityRows(volume), true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Only OK is offered, so the dialog ends either accepted or by closing the window.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

}  // namespace vx
