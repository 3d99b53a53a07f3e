#pragma once
// Step 1: the drive to recover from, out of the computer's drives and the loaded drive images.
#include "ui/wizard/WizardMode_Page.h"

class QPushButton;

namespace vx {

class CWizardMode_Step1 : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Step1(CWizardMode_Main& wizard);
    void OnActivate() override;
    bool OnNext() override;
    // The drives again, keeping the selected one selected.
    void Refill();

    class CVolumeListCtrl* list = nullptr;

private:
    void UpdateButtons();
    bool waitingForRescan_ = false;
};

}  // namespace vx
