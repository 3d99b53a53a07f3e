#pragma once
// Step 3: scan the entire drive, or its free space only.
#include "ui/wizard/WizardMode_Page.h"

class QRadioButton;

namespace vx {

class CWizardMode_Step3 : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Step3(CWizardMode_Main& wizard);
    void OnActivate() override;
    bool OnNext() override;

    QRadioButton* entire = nullptr;
    QRadioButton* freeOnly = nullptr;
};

}  // namespace vx
