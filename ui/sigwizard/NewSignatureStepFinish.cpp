/*
 * Builds the last page: two checkboxes, both ticked at first, that the wizard's Finish reads to
 * choose between adding the format to the list and saving it to a file.
 */
#include "ui/sigwizard/NewSignatureStepFinish.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "common/Strings.h"

namespace vx {

CNewSignature_Step_Finish::CNewSignature_Step_Finish(QWidget* parent) : QWizardPage(parent) {
    setTitle(QString::fromUtf8(LoadString(str::SigFinishTitle)));
    saveToFile = new QCheckBox(QString::fromUtf8(LoadString(str::SigSaveToFile)), this);
    addToList = new QCheckBox(QString::fromUtf8(LoadString(str::SigAddToList)), this);
    saveToFile->setChecked(true);
    addToList->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(saveToFile);
    layout->addWidget(addToList);
    layout->addStretch(1);
    // Makes the Finish button appear; pressing it runs the wizard's accept.
    setFinalPage(true);
}

}  // namespace vx
