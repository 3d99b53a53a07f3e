#pragma once
// CNewSignature_Step4: "Enter additional information": group, typical size,
// search order, name prefix, extensions, format id and coincidence, proposed
// from the first sample the first time the page shows.
#include <QWizardPage>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vx {

class CSignatureCreateWizard;

class CNewSignature_Step4 : public QWizardPage {
    Q_OBJECT
public:
    explicit CNewSignature_Step4(CSignatureCreateWizard& wizard);

    void initializePage() override;
    // Takes the fields into the new format; refuses a format id in use.
    bool validatePage() override;

    QComboBox* group;
    QSpinBox *typicalSize, *searchOrder, *formatId, *coincidence;
    QLineEdit *prefix, *extensions;

private:
    CSignatureCreateWizard& wizard_;
    bool filled_ = false;
};

}  // namespace vx
