#pragma once
// CNewSignature_Step3: "Edit detected matches". The new format's signatures,
// one shown at a time in the signature view (its pattern and mask edited in
// place), with the count of bytes compared from the start, whether they
// are compared bit by bit under the mask, and "<", ">", "+", "-" to move
// between signatures, add one and remove the shown one.
#include <QWizardPage>

#include "ui/formats/SignatureNavigation.h"

namespace vx {

class CSignatureCreateWizard;
class CSignatureDataViewCtrl;

class CNewSignature_Step3 : public QWizardPage {
    Q_OBJECT
public:
    explicit CNewSignature_Step3(CSignatureCreateWizard& wizard);

    // Signature 0 from the analysis (the first time, or after a new analysis).
    void AddFirstSignature();
    // The page's compare count and kind into the shown signature.
    void StoreShownSignature();
    void Previous();
    void Next();
    void Add();
    void Remove();
    int ShownIndex() const { return shown_; }

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;

    CSignatureDataViewCtrl* signatureView;
    SignatureNavigation navigation;

private:
    void Show(int i);
    void Refresh();

    CSignatureCreateWizard& wizard_;
    int shown_ = 0;
    int takenRun_ = -1;  // the analysis signature 0 holds
};

}  // namespace vx
