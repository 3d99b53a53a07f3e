#include "ui/wizard/WizardShots.h"

#include <QApplication>
#include <QLineEdit>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <memory>

#include "analysis/Analysis.h"
#include "device/Volume.h"
#include "recovery/RecoveryJob.h"
#include "ui/app/App.h"
#include "ui/app/Commands.h"
#include "ui/drives/DriveViews.h"
#include "ui/explorer/ExploreView.h"
#include "ui/explorer/FilesTreeView.h"
#include "ui/wizard/WizardMode_Main.h"
#include "ui/wizard/WizardMode_ScanPage.h"
#include "ui/wizard/WizardMode_Step1.h"
#include "ui/wizard/WizardMode_Step4.h"
#include "ui/wizard/WizardMode_ViewPage.h"

namespace vx {

void AddWizardShots(std::vector<Step>& steps, CApp& app, CVolume* volume) {
    if (!volume) return;
    auto wizard = [&app] { return qobject_cast<CWizardMode_Main*>(app.MainWindow()); };
    auto on = [wizard](int page) {
        return [wizard, page] { return wizard() && wizard()->CurrentIndex() == page && wizard()->isVisible(); };
    };
    auto next = [wizard] { wizard()->NextButton()->click(); };
    // The wizard's target folder: a folder of this run, removed with it.
    auto target = std::make_shared<QTemporaryDir>();

    steps.push_back({QString(), [] { return QApplication::activeModalWidget() == nullptr; },
                     [&app] { app.SwitchMode(ID_MODE_WIZARD); }});
    steps.push_back({"wizard-welcome", After(800), next});
    steps.push_back({QString(), on(CWizardMode_Main::Step1), [wizard, volume] {
                         auto* step1 = wizard()->PageAs<CWizardMode_Step1>(CWizardMode_Main::Step1);
                         step1->Refill();
                         for (int i = 0; i < step1->list->topLevelItemCount(); ++i)
                             if (step1->list->topLevelItem(i)->data(0, Qt::UserRole).value<void*>() == volume)
                                 step1->list->setCurrentItem(step1->list->topLevelItem(i));
                     }});
    steps.push_back({"wizard-step1", After(600), next});
    steps.push_back({"wizard-step2", After(600), [wizard, target] {
                         wizard()->NextButton()->click();  // step 3: as the settings say
                         wizard()->NextButton()->click();
                         auto* step4 = wizard()->PageAs<CWizardMode_Step4>(CWizardMode_Main::Step4);
                         step4->autoPilot->setChecked(false);
                         step4->destination->setText(target->path() + QStringLiteral("/"));
                         wizard()->NextButton()->click();
                     }});
    // Step 5 during the sector phase, a quarter through, or at its end on a small drive.
    steps.push_back({"wizard-step5",
                     [on, wizard] {
                         if (!on(CWizardMode_Main::Step5)()) return false;
                         // The page as of now, not as of its last poll.
                         auto* step5 = wizard()->PageAs<CWizardMode_ScanPage>(CWizardMode_Main::Step5);
                         step5->Refresh();
                         return !step5->Running() || step5->bar->value() >= 25;
                     },
                     nullptr});
    steps.push_back({QString(),
                     [wizard] { return !TheAnalysisState().Running() && wizard()->NextButton()->isEnabled(); },
                     [wizard] {
                         wizard()->PageAs<CWizardMode_ScanPage>(CWizardMode_Main::Step5)->Refresh();
                     }});
    // Step 5 once its analysis has finished: the files it found and its summary.
    steps.push_back({"wizard-step5-done", After(800), [wizard] {
                         wizard()->NextButton()->click();
                         // A folder with files in the list.
                         auto* step6 = wizard()->PageAs<CWizardMode_ViewPage>(CWizardMode_Main::Step6);
                         QTreeWidgetItem* root = step6->explorer->Tree()->currentItem();
                         for (int i = 0; root && i < root->childCount(); ++i)
                             if (root->child(i)->text(0) == QStringLiteral("Documents"))
                                 step6->explorer->Tree()->setCurrentItem(root->child(i));
                     }});
    steps.push_back({"wizard-step6", After(1000), [wizard] {
                         wizard()->NextButton()->click();  // step 7: the sectors were scanned in step 5
                         wizard()->NextButton()->click();
                         // The first group of lost files, its files in the list.
                         auto* step8 = wizard()->PageAs<CWizardMode_ViewPage>(CWizardMode_Main::Step8);
                         QTreeWidgetItem* lost = step8->explorer->Tree()->currentItem();
                         if (lost && lost->childCount() > 0) step8->explorer->Tree()->setCurrentItem(lost->child(0));
                     }});
    // Every file found goes to the target folder; the finish page follows the run.
    steps.push_back({"wizard-step8", After(1000), [wizard] { wizard()->RecoverEverything(); }});
    steps.push_back({"wizard-finish", [on] { return on(CWizardMode_Main::Finish)() && !RecoveryJob().Running(); },
                     nullptr});
}

}  // namespace vx
