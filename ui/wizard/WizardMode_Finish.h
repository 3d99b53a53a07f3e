#pragma once
// The last page: how many files were found and recovered, the recovered
// files in the file manager, and the way back to step 1.
#include "ui/wizard/WizardMode_Page.h"

class QLabel;
class QPushButton;

namespace vx {

class CWizardMode_Finish : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Finish(CWizardMode_Main& wizard);
    void OnActivate() override;

    QLabel* filesFound = nullptr;
    QLabel* filesRecovered = nullptr;
    QLabel* summary = nullptr;  // written whole, short, skipped, failed
    QPushButton* exploreButton = nullptr;
    QPushButton* anotherButton = nullptr;
    QPushButton* feedbackButton = nullptr;
};

}  // namespace vx
