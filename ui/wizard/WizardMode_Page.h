#pragma once
// One page of the wizard mode: its header title, what it does when it is
// shown and left, and its Next handler, which may keep the user on the page.
#include <QWidget>

namespace vx {

class CWizardMode_Main;

class CWizardMode_Page : public QWidget {
    Q_OBJECT
public:
    CWizardMode_Page(CWizardMode_Main& wizard, int titleId);

    int TitleId() const { return titleId_; }
    // The page became the current one (Next, Back or a jump).
    virtual void OnActivate() {}
    // Another page becomes current.
    virtual void OnLeave() {}
    // Next was clicked: false keeps the wizard on this page.
    virtual bool OnNext() { return true; }
    // A log line while this page is the log's receiver.
    virtual void OnLogLine(const QString&) {}
    // The page starts its work again when it is next shown.
    void Rearm() { firstShow_ = true; }

protected:
    CWizardMode_Main& wizard_;
    // Set when the page is created, cleared when its work starts.
    bool firstShow_ = true;

private:
    int titleId_;
};

}  // namespace vx
