#pragma once
// Steps 6 and 8 share one design: an explorer view of what the analysis
// found, with Recover, Try Open and Information under it. Step 6 shows the
// chosen drive alone; step 8 shows the lost files the sector scan found.
#include <QTimer>

#include "ui/wizard/WizardMode_Page.h"

class QPushButton;

namespace vx {

class CExploreView;

class CWizardMode_ViewPage : public CWizardMode_Page {
    Q_OBJECT
public:
    CWizardMode_ViewPage(CWizardMode_Main& wizard, int titleId, bool lostFiles);

    void OnActivate() override;
    void OnLeave() override;
    // Recover, Try Open or Information, as the explorer runs them.
    void SendCommand(int id);
    // A new analysis is about to replace the drive's objects: drop every
    // pointer to the old ones.
    void Forget();

    CExploreView* explorer = nullptr;
    QPushButton* recoverButton = nullptr;
    QPushButton* tryOpenButton = nullptr;
    QPushButton* informationButton = nullptr;

private:
    // The tree shows the drive only (step 6) or its lost files only (step 8).
    void ShowDrive();

    const bool lostFiles_;
    QTimer timer_;
};

class CWizardMode_Step6 : public CWizardMode_ViewPage {
    Q_OBJECT
public:
    explicit CWizardMode_Step6(CWizardMode_Main& wizard);
};

class CWizardMode_Step8 : public CWizardMode_ViewPage {
    Q_OBJECT
public:
    explicit CWizardMode_Step8(CWizardMode_Main& wizard);
};

}  // namespace vx
