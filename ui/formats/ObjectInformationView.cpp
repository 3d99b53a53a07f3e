/*
 * Edits one file format in a three-page dialog: descriptive texts, technical settings such as
 * search order, id and group, and the list of signatures. Signatures are edited in a working copy,
 * one at a time, in the signature view. edited_ marks which entries the user changed, and
 * KeepShownEdits pulls the view's changes back into the copy before another signature is shown or
 * the copy is written. Nothing reaches the format until Apply, which OK calls; Cancel leaves the
 * format untouched.
 */
#include "ui/formats/ObjectInformationView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/Strings.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SampleAnalysis.h"
#include "ui/formats/SignatureDataViewCtrl.h"

namespace vx {

namespace {

// Loads a string resource by id as UTF-8.
QString S(int id) { return QString::fromUtf8(LoadString(id)); }

QLineEdit* Edit(const std::string& text, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setMaxLength(maxLength);
    return edit;
}

}  // namespace

// edited_ starts all false, one flag per signature, so unchanged signatures are written back as
// they were.
CObjectInformationView::CObjectInformationView(FileType& type, QWidget* parent)
    : QDialog(parent), type_(type), signatures_(type.signatures), edited_(type.signatures.size(), false) {
    setWindowTitle(S(str::FormatPropertiesCaption));
    tabs_ = new QTabWidget(this);

    auto* descriptionPage = new QWidget;
    auto* form = new QFormLayout(descriptionPage);
    title = Edit(type.Title(), 99, descriptionPage);
    description = Edit(type.Description(), 259, descriptionPage);
    url = Edit(type.DescriptionUrl(), 259, descriptionPage);
    auto* category = new QComboBox(descriptionPage);
    // The category list stays empty and disabled.
    category->setEnabled(false);
    form->addRow(S(str::FormatTitle), title);
    form->addRow(S(str::FormatShortDescription), description);
    form->addRow(S(str::FormatDescriptionUrl), url);
    form->addRow(S(str::FormatCategory), category);
    tabs_->addTab(descriptionPage, S(str::PageDescription));

    auto* technicalPage = new QWidget;
    auto* tech = new QFormLayout(technicalPage);
    typicalSize = new QSpinBox(technicalPage);
    typicalSize->setRange(0, INT_MAX);
    // A negative typical size shows as 0, the spin box's lowest value.
    typicalSize->setValue(std::max(type.TypicalSizeKb(), 0));
    searchOrder = new QSpinBox(technicalPage);
    searchOrder->setRange(0, 100);
    // Values above 100 are shown as 100, and Apply would write them back as 100.
    searchOrder->setValue(int(std::min<uint32_t>(type.SearchOrder(), 100)));
    searchOrder->setToolTip(S(str::FormatSearchOrderNote));
    prefix = Edit(type.NamePrefix(), 29, technicalPage);
    extensions = Edit(type.Extensions(), 99, technicalPage);
    formatId = new QLineEdit(QString::number(type.Id()), technicalPage);
    // Users' formats take ids from 1000 up; lower ones belong to the program.
    formatId->setValidator(new QIntValidator(kFirstUserFormatId, INT32_MAX, formatId));
    // Program formats show their id read-only, and Apply does not change it either.
    formatId->setReadOnly(type.Id() < 1000);
    coincidence = new QSpinBox(technicalPage);
    coincidence->setRange(0, 100);
    coincidence->setValue(int(std::min<uint32_t>(type.Coincidence(), 100)));
    group = new QComboBox(technicalPage);
    for (const FileType* g : FileTypes().Groups()) {
        // Each item carries its group id as data; Apply writes back whichever item is current.
        group->addItem(QString::fromStdString(g->DisplayName()), g->GroupId());
        if (g->GroupId() == type.GroupId()) group->setCurrentIndex(group->count() - 1);
    }
    // A group id missing from the list gets an item labelled with the number. Apply then keeps the
    // format in its group instead of moving it to the first one.
    if (group->findData(type.GroupId()) < 0) {
        group->addItem(QString::number(type.GroupId()), type.GroupId());  // a system format's group
        group->setCurrentIndex(group->count() - 1);
    }
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(group, 1);
    groupRow->addWidget(new QPushButton(S(str::FormatNewGroup), technicalPage));
    tech->addRow(S(str::FormatTypicalSize), typicalSize);
    tech->addRow(S(str::FormatSearchOrder), searchOrder);
    tech->addRow(QString(), new QLabel(S(str::FormatSearchOrderNote), technicalPage));
    tech->addRow(S(str::FormatNamePrefix), prefix);
    tech->addRow(S(str::FormatExtensions), extensions);
    tech->addRow(S(str::FormatId), formatId);
    tech->addRow(S(str::FormatCoincidence), coincidence);
    tech->addRow(S(str::FormatGroup), groupRow);
    tabs_->addTab(technicalPage, S(str::PageTechnicalInfo));

    auto* signaturePage = new QWidget;
    auto* sig = new QVBoxLayout(signaturePage);
    signatureView = new CSignatureDataViewCtrl(signaturePage);
    sig->addWidget(signatureView, 1);
    sig->addLayout(navigation.Build(signaturePage));
    tabs_->addTab(signaturePage, S(str::PageSignature));
    // Stepping past either end is harmless because ShowSignature clamps the index.
    connect(navigation.previous, &QPushButton::clicked, this, [this] { ShowSignature(shown_ - 1); });
    connect(navigation.next, &QPushButton::clicked, this, [this] { ShowSignature(shown_ + 1); });
    connect(navigation.add, &QPushButton::clicked, this, &CObjectInformationView::AddSignature);
    connect(navigation.remove, &QPushButton::clicked, this, &CObjectInformationView::RemoveSignature);
    // Toggling the box only changes the view's flag; Edited then reports the change, and
    // KeepShownEdits stores it.
    connect(navigation.checkByBits, &QCheckBox::toggled, signatureView, &CSignatureDataViewCtrl::SetBits);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CObjectInformationView::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CObjectInformationView::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(720, 620);
    // shown_ is still -1 here, so nothing is kept before the first signature, or an empty one, is
    // shown.
    ShowSignature(0);
}

// Copies the view's signature into the working copy only when an entry is shown and the view
// reports a change. It also marks that entry edited so that Apply checks it.
void CObjectInformationView::KeepShownEdits() {
    if (shown_ < 0 || shown_ >= int(signatures_.size())) return;
    if (signatureView->Edited()) {
        signatures_[size_t(shown_)] = signatureView->Signature();
        edited_[size_t(shown_)] = true;
    }
}

// Refreshes the navigation row and enables the view and the by-bits box only when there are
// signatures. The box is also disabled for signatures the view cannot edit.
void CObjectInformationView::UpdateIndex() {
    const int total = int(signatures_.size());
    navigation.Update(shown_, total, total > 0);
    signatureView->setEnabled(total > 0);
    navigation.checkByBits->setChecked(signatureView->Bits());
    navigation.checkByBits->setEnabled(total > 0 && signatureView->Editable());
}

// Keeps the current entry's edits first, then clamps the index: with 3 signatures, 5 shows entry 2
// and -1 shows entry 0. An empty list shows a blank signature with shown_ at -1.
void CObjectInformationView::ShowSignature(int i) {
    KeepShownEdits();
    if (signatures_.empty()) {
        shown_ = -1;
        signatureView->ShowSignature(FileTypeSignature());
    } else {
        shown_ = std::clamp(i, 0, int(signatures_.size()) - 1);
        signatureView->ShowSignature(signatures_[size_t(shown_)]);
    }
    UpdateIndex();
}

void CObjectInformationView::AddSignature() {
    KeepShownEdits();
    // A blank image gives one masked condition that compares no bytes. It is marked edited, so
    // Apply drops it unless the user makes it compare something.
    signatures_.push_back(SignatureOfImage(SignatureImage()));
    edited_.push_back(true);
    // The shown entry's edits were just kept, and clearing shown_ stops ShowSignature from copying
    // them a second time.
    shown_ = -1;
    ShowSignature(int(signatures_.size()) - 1);
}

void CObjectInformationView::RemoveSignature() {
    // With no entry shown there is nothing to remove.
    if (shown_ < 0) return;
    signatures_.erase(signatures_.begin() + shown_);
    edited_.erase(edited_.begin() + shown_);
    const int keep = shown_;
    // Clearing shown_ drops the view's edits along with the removed entry, instead of writing them
    // into the entry that moved into its place. Removing entry 2 of 3 then shows entry 1, the new
    // last one.
    shown_ = -1;
    ShowSignature(keep);
}

void CObjectInformationView::Apply() {
    // Pulls in the shown signature's edits before anything is written, so OK keeps changes that
    // navigation has not yet stored.
    KeepShownEdits();
    type_.SetTitle(title->text().toStdString());
    type_.SetDescription(description->text().toStdString());
    type_.SetDescriptionUrl(url->text().toStdString());
    type_.SetTypicalSizeKb(typicalSize->value());
    type_.SetSearchOrder(uint32_t(searchOrder->value()));
    type_.SetNamePrefix(prefix->text().toStdString());
    type_.SetExtensions(extensions->text().toStdString());
    // The id changes only for user formats, and only when the text passes the validator; otherwise
    // the old id stays.
    if (type_.Id() >= 1000 && formatId->hasAcceptableInput()) type_.SetId(formatId->text().toInt());
    type_.SetCoincidence(uint32_t(coincidence->value()));
    type_.SetGroupId(group->currentData().toInt());
    std::vector<FileTypeSignature> kept;
    for (size_t i = 0; i < signatures_.size(); ++i)
        if (!edited_[i] || ComparesSomething(signatures_[i])) kept.push_back(signatures_[i]);
    // The database is told about signature changes only when the list really differs.
    if (kept != type_.signatures) {
        type_.signatures = std::move(kept);
        FileTypes().SignaturesChanged();
    }
}

void CObjectInformationView::accept() {
    // Writes the fields into the format before the dialog closes with Accepted.
    Apply();
    QDialog::accept();
}

}  // namespace vx
