/*
 * Adds screenshot steps that drive a New Signature Wizard through its first pages with every file
 * found in the samples folder. The wizard lives in one shared slot captured by each step's
 * lambdas: the first step creates it, shows it and adds the sample paths, the following steps
 * press Next, and the last step destroys it.
 */
#include "ui/sigwizard/SignatureWizardShots.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <memory>

#include "ui/sigwizard/NewSignatureStep1.h"
#include "ui/sigwizard/NewSignatureStep2.h"
#include "ui/sigwizard/SignatureCreateWizard.h"

namespace vx {

void AddSignatureWizardShots(std::vector<Step>& steps, const CommandLine& commandLine) {
    const QDir folder(QFileInfo(QString::fromStdString(commandLine.imagePath)).dir().filePath("signature-samples"));
    QStringList samples;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) samples << folder.filePath(name);
    // With fewer than two samples no steps are added.
    if (samples.size() < 2) return;
    // A shared slot holding a unique_ptr lets lambdas made now reach the wizard created later by a
    // step.
    auto wizard = std::make_shared<std::unique_ptr<CSignatureCreateWizard>>();
    auto target = [wizard] { return static_cast<QWidget*>(wizard->get()); };
    auto next = [wizard] { (*wizard)->button(QWizard::NextButton)->click(); };
    steps.push_back({QString(), nullptr, [wizard, samples] {
                         *wizard = std::make_unique<CSignatureCreateWizard>();
                         (*wizard)->show();
                         (*wizard)->step1->AddPaths(samples);
                     }});
    steps.push_back({"signature-wizard-files", After(600), next, target});
    // Waits for page 2's analysis to report done rather than a fixed time.
    steps.push_back({"signature-wizard-analysis", [wizard] { return (*wizard)->step2->Done(); }, next, target});
    steps.push_back({"signature-wizard-signature", After(800), next, target});
    // The last action resets the slot, which destroys the wizard.
    steps.push_back({"signature-wizard-information", After(600), [wizard] { wizard->reset(); }, target});
}

}  // namespace vx
