#pragma once
// CWizardMode_LeftBar: the wizard's side panel, the page media/WizardBar.html
// of the program's media folder, with the current step marked.
#include <QString>
#include <QTextBrowser>

namespace vx {

class CWizardMode_LeftBar : public QTextBrowser {
    Q_OBJECT
public:
    explicit CWizardMode_LeftBar(QWidget* parent = nullptr);
    // Marks step `index` (0 the welcome page, 9 the finish page) as current
    // and the steps before it as done.
    void ShowStep(int index);
    int Step() const { return step_; }
    // The page as loaded, before any mark.
    const QString& PageText() const { return page_; }

private:
    QString page_;
    int step_ = -1;
};

}  // namespace vx
