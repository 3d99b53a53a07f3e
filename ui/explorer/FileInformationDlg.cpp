/*
 * Shows a read-only dialog about one found object, with an icon and a bold name above a form of
 * label and value rows. Rows gathers the values from the object and its volume. The constructor
 * lays them out as selectable labels that the dialog owns.
 */
#include "ui/explorer/FileInformationDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/ObjectTypes.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "signatures/FileTypeDatabase.h"
#include "ui/explorer/ExplorerText.h"
#include "ui/explorer/ObjectIcons.h"
#include "ui/viewer/ObjectInformation.h"

namespace vx {

// The rows come back in display order, and Status appends a damaged note to Deleted or Live.
std::vector<std::pair<QString, QString>> CFileInformationViewDlg::Rows(CVolume& volume, const FoundObject& object) {
    auto number = [](uint64_t v) { return QString::number(qulonglong(v)); };
    // Folders get no file type, so their signature stays unknown.
    const FileType* type = object.IsFolder() ? nullptr : FileTypes().FindForObject(object);
    QString typeText, signature = QString::fromUtf8(LoadString(str::Unknown));
    if (object.IsFolder()) typeText = QString::fromUtf8(LoadString(str::Folder));
    else typeText = QString::fromStdString(ObjectTypeName(object));
    if (type) signature = QString::fromStdString(type->DisplayName());
    QString offset = QStringLiteral("0"), size = QStringLiteral("0"), onDisk = QStringLiteral("0");
    // Folders keep "0" for offset and both sizes, and an unknown size shows as "-1".
    if (!object.IsFolder()) {
        offset = number(object.start);
        size = object.SizeKnown() ? number(object.size) : QStringLiteral("-1");
        // Clamping to 1 keeps the division defined when the cluster size is 0.
        const uint64_t cluster = std::max<uint32_t>(volume.bytesPerCluster, 1);
        // Rounds up to whole clusters: 5000 bytes with 4096-byte clusters gives 2 clusters, or
        // 8192 bytes.
        onDisk = object.SizeKnown() ? number((object.size + cluster - 1) / cluster * cluster) : QStringLiteral("-1");
    }
    return {
        {tr("Status:"), (object.IsDeleted() ? tr("Deleted") : tr("Live")) +
                            (object.Is(object_flag::Damaged) ? tr(", damaged: only its valid part is kept") : QString())},
        {tr("Type:"), typeText},
        {tr("Signature:"), signature},
        {tr("Location:"), QString::fromStdString(volume.ObjectFolderPath(object))},
        {tr("Offset:"), offset},
        {tr("Size:"), size},
        {tr("Size on disk:"), onDisk},
        {tr("Created time:"), DateTextOrUnknown(object.created)},
        {tr("Modified time:"), DateTextOrUnknown(object.modified)},
        {tr("Accessed time:"), DateTextOrUnknown(object.accessed)},
    };
}

CFileInformationViewDlg::CFileInformationViewDlg(CVolume& volume, const FoundObject& object, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(LoadString(348)));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // Deleted objects get the crossed picture; folders and files each get their own.
    const int image = object.IsFolder() ? (object.IsDeleted() ? kImageDeletedFolder : kImageFolder)
                                        : (object.IsDeleted() ? kImageDeletedFile : kImageFile);
    icon->setPixmap(ImageIcon(image).pixmap(16, 16));
    top->addWidget(icon);
    auto* name = new QLabel(NameText(object), this);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setWhatsThis(DebugIdsText(object));  // for a developer (Shift+F1), not in the form
    top->addWidget(name, 1);
    layout->addLayout(top);
    auto* form = new QFormLayout;
    // Each value is a selectable label so its text can be copied.
    for (const auto& [label, value] : Rows(volume, object)) {
        auto* field = new QLabel(value, this);
        field->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, field);
    }
    layout->addLayout(form);
    // The single OK button closes the dialog through accept.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace vx
