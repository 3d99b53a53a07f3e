#pragma once
// CNewSignature_Step2: "Scanning for matching fragments". Runs the analysis
// of the samples once the page shows (again only when the samples changed)
// with its progress and log; Next waits for its end.
#include <QWizardPage>

#include "signatures/SampleAnalysis.h"

class QPlainTextEdit;
class QProgressBar;

namespace vx {

class CSignatureCreateWizard;

class CNewSignature_Step2 : public QWizardPage, public ISampleAnalysisProgress {
    Q_OBJECT
public:
    explicit CNewSignature_Step2(CSignatureCreateWizard& wizard);

    void initializePage() override;
    bool isComplete() const override;
    bool Done() const { return done_; }

    QProgressBar* progress;
    QPlainTextEdit* log;

private:
    void Analyse();
    void OnRange(int steps) override;
    void OnStep() override;
    void OnLog(const std::string& text) override;

    CSignatureCreateWizard& wizard_;
    bool done_ = false;
};

}  // namespace vx
