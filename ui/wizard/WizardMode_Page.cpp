/*
 * Keeps a reference to the owning wizard and the page's title string id for the subclasses.
 */
#include "ui/wizard/WizardMode_Page.h"

namespace vx {

CWizardMode_Page::CWizardMode_Page(CWizardMode_Main& wizard, int titleId) : wizard_(wizard), titleId_(titleId) {}

}  // namespace vx
