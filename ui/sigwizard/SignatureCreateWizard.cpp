/*
 * Creates the six pages and holds the state they share: the sample list, the analysed data and
 * mask, and the new format. Page 1 loads samples, page 2 runs AnalyseSamples when AnalysisWanted
 * says the samples changed, and later pages edit NewType. accept runs Finish, which moves the
 * format into the database at most once and may write a signature file. record_ keeps pointing at
 * the same FileType after newType_ hands over ownership, so pages and the file writer see the
 * database's record after adding.
 */
#include "ui/sigwizard/SignatureCreateWizard.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>

#include "common/Strings.h"
#include "settings/Registry.h"
#include "signatures/FileTypeDatabase.h"
#include "signatures/SignatureFile.h"
#include "ui/sigwizard/NewSignatureStep1.h"
#include "ui/sigwizard/NewSignatureStep2.h"
#include "ui/sigwizard/NewSignatureStep3.h"
#include "ui/sigwizard/NewSignatureStep4.h"
#include "ui/sigwizard/NewSignatureStep5.h"
#include "ui/sigwizard/NewSignatureStepFinish.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CSignatureCreateWizard::CSignatureCreateWizard(QWidget* parent)
    : QWizard(parent), newType_(std::make_unique<FileType>()), record_(newType_.get()) {
    setWindowTitle(S(str::SigWizardTitle));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::BackButton, S(str::SigBack));
    setButtonText(QWizard::NextButton, S(str::SigNext));
    setButtonText(QWizard::FinishButton, S(str::SigFinish));
    setButtonText(QWizard::CancelButton, S(str::CancelButton));
    step1 = new CNewSignature_Step1(*this);
    step2 = new CNewSignature_Step2(*this);
    step3 = new CNewSignature_Step3(*this);
    step4 = new CNewSignature_Step4(*this);
    step5 = new CNewSignature_Step5(*this);
    stepFinish = new CNewSignature_Step_Finish(this);
    setPage(Step1, step1);
    setPage(Step2, step2);
    setPage(Step3, step3);
    setPage(Step4, step4);
    setPage(Step5, step5);
    setPage(StepFinish, stepFinish);
    setStartId(Step1);
    resize(760, 640);
}

CSignatureCreateWizard::~CSignatureCreateWizard() = default;

// Replaces the whole list, in the order page 1 gives the paths.
void CSignatureCreateWizard::LoadSamples() { samples_ = vx::LoadSamples(step1->Paths()); }

bool CSignatureCreateWizard::AnalysisWanted() const {
    if (analysisRuns_ == 0) return true;
    std::vector<std::string> paths;
    for (const SignatureSample& s : samples_) paths.push_back(s.path);
    // Order counts: samples {a, b} after an analysis of {b, a} ask for a new run.
    return paths != analysedPaths_;
}

void CSignatureCreateWizard::AnalyseSamples(ISampleAnalysisProgress* progress) {
    // Other samples than last time: their analysis starts afresh, since a
    // mask only ever loses bits.
    if (analysisRuns_ > 0) area_ = SignatureArea();
    // The analysis narrows area_'s data and mask in place.
    vx::AnalyseSamples(samples_, area_.Data(), area_.Mask(), progress);
    analysedPaths_.clear();
    for (const SignatureSample& s : samples_) analysedPaths_.push_back(s.path);
    // Page 3 compares this count with the run its signature 0 came from.
    ++analysisRuns_;
}

void CSignatureCreateWizard::SkipToSignature() {
    // skipping_ is true only while next() runs, so nextId sees it for this one step and a later
    // plain Next from page 1 still goes to page 2.
    skipping_ = true;
    next();
    skipping_ = false;
}

int CSignatureCreateWizard::nextId() const {
    // Bypasses page 2, so no analysis runs on this path.
    if (currentId() == Step1 && skipping_) return Step3;
    return QWizard::nextId();
}

QString CSignatureCreateWizard::AskSavePath(const QString& proposedName) {
    // A caller-set askSavePath replaces the dialog.
    if (askSavePath) return askSavePath(proposedName);
    QFileDialog dialog(this, S(str::SigSaveCaption));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Appended when the chosen name has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("filesig"));
    dialog.selectFile(proposedName);
    // Cancel or no selection gives an empty path, which Finish treats as nothing to save.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

bool CSignatureCreateWizard::Finish() {
    bool written = true;
    // After the first add newType_ is empty, so this block cannot add the format twice even if the
    // box were re-enabled.
    if (stepFinish->addToList->isChecked() && newType_) {
        FileTypeDatabase& db = FileTypes();
        // Only the new record is written, unless the database was never
        // stored: a key holding it alone would replace the built-in formats.
        const bool stored = CRegistry::Instance().KeyExists(RegHive::CurrentUser, FileTypesKey());
        added_ = db.AddType(std::move(newType_));
        if (stored) db.SaveType(*added_, FileTypesKey());
        else db.SaveDatabase();
        // A second Finish (after a failed save) must not add it again.
        stepFinish->addToList->setEnabled(false);
    }
    if (stepFinish->saveToFile->isChecked()) {
        // record_ stays valid after the move, so the database's record is what gets written.
        const QString path = AskSavePath(QString::fromStdString(record_->Title()));
        if (!path.isEmpty()) {
            if (WriteSignatureFile(*record_, path.toStdString())) {
                savedPath_ = path;
            } else {
                written = false;
                QMessageBox::warning(this, QString(), S(str::SigWriteError));
            }
        }
    }
    // True also when saving was not chosen or the dialog was cancelled.
    return written;
}

void CSignatureCreateWizard::accept() {
    // A signature file that could not be written keeps the wizard open, so
    // that another place can be chosen.
    if (Finish()) QWizard::accept();
}

}  // namespace vx
