#pragma once
// CNewSignature_Step_Finish: "Good luck!": whether Finish saves the format as
// a signature file, adds it to the signatures list, or both.
#include <QWizardPage>

class QCheckBox;

namespace vx {

class CNewSignature_Step_Finish : public QWizardPage {
    Q_OBJECT
public:
    explicit CNewSignature_Step_Finish(QWidget* parent = nullptr);

    QCheckBox *saveToFile, *addToList;
};

}  // namespace vx
