/*
 * Builds the page of format properties and moves values between its widgets and the wizard's new
 * format. initializePage proposes values once: the database's groups, the first sample's
 * extension, a free id, and the desktop's description of that file kind. validatePage refuses an
 * id already in the database, then writes every field back into the format. Because the fields are
 * filled only once, going back and forward again keeps the user's edits. The title and description
 * set here from the desktop's file-kind description are what page 5 shows next.
 */
#include "ui/sigwizard/NewSignatureStep4.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSpinBox>

#include <climits>
#include <cstdint>

#include "common/Strings.h"
#include "signatures/FileTypeDatabase.h"
#include "ui/sigwizard/SignatureCreateWizard.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }

// Upper end of the id range; a QSpinBox holds int values, so this is the largest it can offer.
constexpr int kLastFormatId = INT32_MAX;
}  // namespace

CNewSignature_Step4::CNewSignature_Step4(CSignatureCreateWizard& wizard) : wizard_(wizard) {
    setTitle(S(str::SigStep4Title));
    group = new QComboBox(this);
    typicalSize = new QSpinBox(this);
    typicalSize->setRange(0, INT_MAX);
    searchOrder = new QSpinBox(this);
    searchOrder->setRange(0, 100);
    searchOrder->setToolTip(S(str::FormatSearchOrderNote));
    prefix = new QLineEdit(this);
    prefix->setMaxLength(29);
    extensions = new QLineEdit(this);
    extensions->setMaxLength(99);
    formatId = new QSpinBox(this);
    // Ids below kFirstUserFormatId cannot be entered at all.
    formatId->setRange(kFirstUserFormatId, kLastFormatId);
    coincidence = new QSpinBox(this);
    coincidence->setRange(0, 100);
    auto* form = new QFormLayout(this);
    form->addRow(S(str::FormatGroup), group);
    form->addRow(S(str::FormatTypicalSize), typicalSize);
    form->addRow(S(str::FormatSearchOrder), searchOrder);
    // The note is repeated as its own row under the search order, besides being the spin box's
    // tooltip.
    form->addRow(QString(), new QLabel(S(str::FormatSearchOrderNote), this));
    form->addRow(S(str::FormatNamePrefix), prefix);
    form->addRow(S(str::FormatExtensions), extensions);
    form->addRow(S(str::FormatId), formatId);
    form->addRow(S(str::FormatCoincidence), coincidence);
}

void CNewSignature_Step4::initializePage() {
    // QWizard calls initializePage each time Next leads here, so without this guard a trip back to
    // page 3 and forward would overwrite what the user typed.
    if (filled_) return;
    filled_ = true;
    FileType& type = wizard_.NewType();
    const FileTypeDatabase& db = FileTypes();
    // Each group's id rides along as item data; validatePage reads it back through currentData.
    for (const FileType* g : db.Groups()) group->addItem(QString::fromStdString(g->DisplayName()), g->GroupId());
    group->setCurrentIndex(0);
    typicalSize->setValue(1024);
    searchOrder->setValue(50);
    // The resource extension is kept only when there is no sample or the first sample's extension
    // is empty.
    std::string ext = LoadString(str::SigNewExtension);
    const auto& samples = wizard_.Samples();
    if (!samples.empty()) {
        const std::string own = SampleExtension(samples.front().path);
        if (!own.empty()) ext = own;
        // The desktop's name for files of that kind, by the name alone.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(samples.front().path),
                                                               QMimeDatabase::MatchExtension);
        // An unknown kind, or the default octet-stream type, leaves title and description as they
        // were.
        if (mime.isValid() && !mime.isDefault()) {
            type.SetTitle(mime.comment().toStdString());
            type.SetDescription(mime.comment().toStdString());
        }
    }
    extensions->setText(QString::fromStdString(ext));
    prefix->setText(S(str::SigNewPrefix));
    // The proposal can still clash by the time Next is pressed, so validatePage checks it again.
    formatId->setValue(FreeFormatId(db));
    // Clamped to the spin box's top: a coincidence of 250 shows as 100.
    coincidence->setValue(int(std::min<uint32_t>(type.Coincidence(), 100)));
}

bool CNewSignature_Step4::validatePage() {
    // Checked against the database as it is now, before the new format is added to it.
    if (const FileType* other = FileTypes().FindTypeById(formatId->value())) {
        // The database finds the first format with an id: a second one would
        // never be found by it.
        QMessageBox::warning(this, S(str::SigWizardTitle),
                             QString::fromStdString(FormatResource(str::SigIdInUse, formatId->value(),
                                                                   other->DisplayName().c_str())));
        return false;
    }
    FileType& type = wizard_.NewType();
    type.SetTypicalSizeKb(typicalSize->value());
    type.SetSearchOrder(uint32_t(searchOrder->value()));
    type.SetNamePrefix(prefix->text().toStdString());
    type.SetExtensions(extensions->text().toStdString());
    type.SetId(formatId->value());
    type.SetCoincidence(uint32_t(coincidence->value()));
    type.SetGroupId(group->currentData().toInt());
    return true;
}

}  // namespace vx
