#pragma once
// CSignatureCreateWizard: the New Signature Wizard. It teaches the program a
// file format from sample files: the first 512 bytes of every sample are
// compared bit by bit, the bits all samples share become a masked signature
// the user may edit (and add more to), the format's properties and
// description are asked for, and Finish adds the format to the file-type
// database and/or saves it as a signature file.
//
// The wizard owns the new format until Finish adds it to the database.
#include <QWizard>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "signatures/FileType.h"
#include "signatures/SampleAnalysis.h"

namespace vx {

class CNewSignature_Step1;
class CNewSignature_Step2;
class CNewSignature_Step3;
class CNewSignature_Step4;
class CNewSignature_Step5;
class CNewSignature_Step_Finish;

class CSignatureCreateWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { Step1 = 0, Step2, Step3, Step4, Step5, StepFinish };

    explicit CSignatureCreateWizard(QWidget* parent = nullptr);
    ~CSignatureCreateWizard() override;

    // The format being made (after Finish with "Add to signatures list", the
    // database's record).
    FileType& NewType() { return *record_; }
    // The signature data and mask as the analysis left them.
    SignatureArea& Area() { return area_; }
    const std::vector<SignatureSample>& Samples() const { return samples_; }

    // Page 1's Next: rebuilds the sample list from the page's paths, in order.
    void LoadSamples();
    // Whether the samples differ from those last analysed (or none were).
    bool AnalysisWanted() const;
    // Page 2's analysis: starts from a fresh data and mask when the samples
    // changed since an earlier run.
    void AnalyseSamples(ISampleAnalysisProgress* progress);
    // Counts analyses run; page 3 takes a newer one into signature 0.
    int AnalysisRuns() const { return analysisRuns_; }
    // Page 1's Skip: straight to the signature page.
    void SkipToSignature();
    bool Skipping() const { return skipping_; }

    // Page 6's Finish: adds and/or saves as chosen (the format is added once,
    // however often Finish runs). False when a chosen signature file could
    // not be written.
    bool Finish();
    // Asked for the signature file's path with the proposed name; an empty
    // answer saves nothing. The default shows the save dialog; tests answer it.
    std::function<QString(const QString& proposedName)> askSavePath;
    // After Finish: the record added to the database (or null), and the
    // signature file written (or empty).
    FileType* AddedType() const { return added_; }
    QString SavedPath() const { return savedPath_; }

    CNewSignature_Step1* step1;
    CNewSignature_Step2* step2;
    CNewSignature_Step3* step3;
    CNewSignature_Step4* step4;
    CNewSignature_Step5* step5;
    CNewSignature_Step_Finish* stepFinish;

    int nextId() const override;

public slots:
    void accept() override;

private:
    QString AskSavePath(const QString& proposedName);

    std::unique_ptr<FileType> newType_;
    FileType* record_;
    SignatureArea area_;
    std::vector<SignatureSample> samples_;
    std::vector<std::string> analysedPaths_;
    int analysisRuns_ = 0;
    bool skipping_ = false;
    FileType* added_ = nullptr;
    QString savedPath_;
};

}  // namespace vx
