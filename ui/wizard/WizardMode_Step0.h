#pragma once
// The welcome page: what the wizard does, and the program's version.
#include "ui/wizard/WizardMode_Page.h"

class QLabel;

namespace vx {

class CWizardMode_Step0 : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Step0(CWizardMode_Main& wizard);
    void OnActivate() override;

    QLabel* version = nullptr;
};

}  // namespace vx
