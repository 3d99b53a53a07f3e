#pragma once
// CNewSignature_Step1: "Add files for analysis". The sample files' paths;
// Next needs at least two of them, Skip goes straight to the signature page.
#include <QWizardPage>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace vx {

class CSignatureCreateWizard;

class CNewSignature_Step1 : public QWizardPage {
    Q_OBJECT
public:
    explicit CNewSignature_Step1(CSignatureCreateWizard& wizard);

    // Appends paths to the list (what "Select files..." does with its choice).
    void AddPaths(const QStringList& paths);
    std::vector<std::string> Paths() const;

    bool isComplete() const override;
    bool validatePage() override;

    QListWidget* files;
    QPushButton *selectFiles, *remove, *skip;

private:
    void SelectFiles();
    void RemoveSelected();

    CSignatureCreateWizard& wizard_;
};

}  // namespace vx
