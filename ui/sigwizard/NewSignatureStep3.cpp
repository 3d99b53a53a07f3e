/*
 * Edits the signatures of the wizard's new file type, one at a time, in data and mask hex views.
 * shown_ is the index on view, and its count and compare kind are written back before any switch,
 * removal or page change. The first signature is built from the analysed area. takenRun_ records
 * which analysis run built it, so a later run rebuilds it when the page opens. Next is refused
 * while any signature compares nothing.
 */
#include "ui/sigwizard/NewSignatureStep3.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "common/Strings.h"
#include "signatures/SampleAnalysis.h"
#include "ui/formats/SignatureDataViewCtrl.h"
#include "ui/sigwizard/SignatureCreateWizard.h"
#include "ui/viewer/HexEditorCtrl.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CNewSignature_Step3::CNewSignature_Step3(CSignatureCreateWizard& wizard) : wizard_(wizard) {
    setTitle(S(str::SigStep3Title));
    signatureView = new CSignatureDataViewCtrl(this);
    // The compare count can never exceed kMaxCompareCount.
    signatureView->count->setRange(0, kMaxCompareCount);
    QHBoxLayout* nav = navigation.Build(this);
    // The analysis keeps single bits, so they are what is compared unless
    // the user asks for whole bytes.
    navigation.checkByBits->setChecked(true);
    auto* text = new QLabel(S(str::SigStep3Text), this);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(signatureView, 1);
    layout->addLayout(nav);
    layout->addWidget(text);
    connect(navigation.previous, &QPushButton::clicked, this, &CNewSignature_Step3::Previous);
    connect(navigation.next, &QPushButton::clicked, this, &CNewSignature_Step3::Next);
    connect(navigation.add, &QPushButton::clicked, this, &CNewSignature_Step3::Add);
    connect(navigation.remove, &QPushButton::clicked, this, &CNewSignature_Step3::Remove);
}

void CNewSignature_Step3::AddFirstSignature() {
    FileType& type = wizard_.NewType();
    SignatureArea& area = wizard_.Area();
    type.SetCoincidence(0);
    // The bytes up to the last one the samples share in any bit: a count of 0
    // would compare nothing and match every sector.
    FileTypeSignature first = MaskedSignature(area.bytes, MaskExtent(area.Mask()), navigation.checkByBits->isChecked());
    if (type.signatures.empty()) type.signatures.push_back(std::move(first));
    else type.signatures.front() = std::move(first);  // the samples were analysed again
    // initializePage compares this with the wizard's run count to detect a new analysis.
    takenRun_ = wizard_.AnalysisRuns();
    Show(0);
}

void CNewSignature_Step3::StoreShownSignature() {
    FileType& type = wizard_.NewType();
    // An index that matches no signature stores nothing.
    if (shown_ < 0 || size_t(shown_) >= type.signatures.size()) return;
    SignatureCondition& c = type.signatures[size_t(shown_)].conditions.front();
    // The count is capped again before narrowing to 16 bits.
    c.length = uint16_t(std::min(signatureView->count->value(), int(kMaxCompareCount)));
    c.kind = navigation.checkByBits->isChecked() ? CondMaskedBits : CondMasked;
}

void CNewSignature_Step3::Show(int i) {
    FileType& type = wizard_.NewType();
    shown_ = i;
    // The views edit the condition's own bytes; it is shown again after every
    // change of the list, which may move them.
    SignatureCondition& c = type.signatures[size_t(i)].conditions.front();
    // A condition's data holds the pattern in its first kSampleSize bytes and the mask in the next
    // kSampleSize.
    signatureView->dataView->SetMemory(c.data.data(), kSampleSize);
    signatureView->maskView->SetMemory(c.data.data() + kSampleSize, kSampleSize);
    signatureView->count->setValue(c.length);
    navigation.checkByBits->setChecked(c.kind == CondMaskedBits);
    Refresh();
}

void CNewSignature_Step3::Refresh() {
    // The third argument is true exactly when Remove would act, since Remove returns at index 0.
    navigation.Update(shown_, int(wizard_.NewType().signatures.size()), shown_ > 0);
}

void CNewSignature_Step3::Previous() {
    if (shown_ <= 0) return;
    StoreShownSignature();
    Show(shown_ - 1);
}

void CNewSignature_Step3::Next() {
    // At the last signature Next does nothing.
    if (shown_ + 1 >= int(wizard_.NewType().signatures.size())) return;
    StoreShownSignature();
    Show(shown_ + 1);
}

void CNewSignature_Step3::Add() {
    StoreShownSignature();
    SignatureArea zeros;  // a pattern of zeros under a full mask
    FileType& type = wizard_.NewType();
    // The new signature starts with a count of 0, so validatePage refuses it until a count is set.
    type.signatures.push_back(MaskedSignature(zeros.bytes, 0, navigation.checkByBits->isChecked()));
    Show(int(type.signatures.size()) - 1);
}

void CNewSignature_Step3::Remove() {
    // The first signature can never be removed. For example, removing index 2 of 3 stores it and
    // shows index 1, then erases index 2, and Show(1) binds the views again after the erase.
    if (shown_ <= 0) return;
    const int removed = shown_;
    Previous();
    FileType& type = wizard_.NewType();
    type.signatures.erase(type.signatures.begin() + removed);
    Show(shown_);
}

void CNewSignature_Step3::initializePage() {
    // The first signature is rebuilt when there is none or the samples were analysed again.
    // Otherwise the last index shown is clamped to the list.
    if (wizard_.NewType().signatures.empty() || takenRun_ != wizard_.AnalysisRuns()) AddFirstSignature();
    else Show(std::min(shown_, int(wizard_.NewType().signatures.size()) - 1));
}

// Going back keeps the edits to the shown signature.
void CNewSignature_Step3::cleanupPage() { StoreShownSignature(); }

bool CNewSignature_Step3::validatePage() {
    StoreShownSignature();
    const auto& signatures = wizard_.NewType().signatures;
    for (size_t i = 0; i < signatures.size(); ++i) {
        // The first signature that compares nothing is shown, and the warning numbers it from 1,
        // e.g. "2" of 3.
        if (ComparesSomething(signatures[i])) continue;
        Show(int(i));
        QMessageBox::warning(this, S(str::SigWizardTitle),
                             QString::fromStdString(FormatResource(str::SigComparesNothing, int(i) + 1,
                                                                   int(signatures.size()))));
        return false;
    }
    return true;
}

}  // namespace vx
