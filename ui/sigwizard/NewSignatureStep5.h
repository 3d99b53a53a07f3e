#pragma once
// CNewSignature_Step5: "Provide description": the format's title, short
// description and description address.
#include <QWizardPage>

class QLineEdit;

namespace vx {

class CSignatureCreateWizard;

class CNewSignature_Step5 : public QWizardPage {
    Q_OBJECT
public:
    explicit CNewSignature_Step5(CSignatureCreateWizard& wizard);

    void initializePage() override;
    bool validatePage() override;

    QLineEdit *title, *description, *url;

private:
    CSignatureCreateWizard& wizard_;
};

}  // namespace vx
