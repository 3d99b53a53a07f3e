#pragma once
// The screenshot run's pictures of the wizard mode: it replaces the main
// window and is led from the drive choice to the finish page.
#include <vector>

#include "ui/app/ScreenshotSteps.h"

namespace vx {

class CApp;
class CVolume;

void AddWizardShots(std::vector<Step>& steps, CApp& app, CVolume* volume);

}  // namespace vx
