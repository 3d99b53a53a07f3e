#pragma once
// Step 2: the file types to look for, and a search by file name.
#include "ui/wizard/WizardMode_Page.h"

class QCheckBox;
class QLineEdit;

namespace vx {

class CWizardMode_Step2 : public CWizardMode_Page {
    Q_OBJECT
public:
    explicit CWizardMode_Step2(CWizardMode_Main& wizard);
    bool OnNext() override;
    // The check box and the pattern go into the explorer's filter record.
    void StoreNameFilter();

    class CSearchFileTypeTreeView* tree = nullptr;
    QCheckBox* byName = nullptr;
    QLineEdit* pattern = nullptr;
};

}  // namespace vx
