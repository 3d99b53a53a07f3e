#pragma once
// The screenshot run's pictures of the New Signature Wizard.
#include <vector>

#include "ui/app/CommandLine.h"
#include "ui/app/ScreenshotSteps.h"

namespace vx {

// The analysis, the derived signature and the format's details, from the
// sample files in "signature-samples" beside the run's drive image.
void AddSignatureWizardShots(std::vector<Step>& steps, const CommandLine& commandLine);

}  // namespace vx
