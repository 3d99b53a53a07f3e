#pragma once
// Step 4: auto pilot and the folder the recovered files go to.
#include "ui/wizard/WizardMode_Page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vx {

class CWizardMode_Step4 : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Step4(CWizardMode_Main& wizard);
    void OnActivate() override;
    bool OnNext() override;
    // A folder picked with Browse... becomes the destination.
    void TakeBrowsedFolder(const QString& folder);

    QCheckBox* autoPilot = nullptr;
    QLineEdit* destination = nullptr;
    QPushButton* browse = nullptr;
    QCheckBox* keepStructure = nullptr;
};

}  // namespace vx
