/*
 * Loads the HTML side panel from the media folder once into page_, and redraws a copy on each
 * ShowStep with the step classes rewritten. A missing file becomes an HTML-escaped message naming
 * the path. The base URL is the file's location, so relative references in the page resolve beside
 * it.
 */
#include "ui/wizard/WizardMode_LeftBar.h"

#include <QFile>
#include <QUrl>

#include "common/Strings.h"
#include "platform/MediaFolder.h"

namespace vx {

CWizardMode_LeftBar::CWizardMode_LeftBar(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(8);
    setOpenLinks(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString path = QString::fromStdString(MediaFolder()) + QStringLiteral("/WizardBar.html");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) page_ = QString::fromUtf8(file.readAll());
    else page_ = QString::fromStdString(FormatResource(str::WizardBarMissing, path.toUtf8().constData())).toHtmlEscaped();
    document()->setBaseUrl(QUrl::fromLocalFile(path));
    // The page's own background fills the whole panel.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0x24, 0x52, 0x7f));
    setPalette(colours);
    // The welcome step is current from construction on.
    ShowStep(0);
}

void CWizardMode_LeftBar::ShowStep(int index) {
    step_ = index;
    QString text = page_;
    // For index 3, step0 to step2 become "done" and step3 "current". The closing quote in the
    // pattern keeps step1 from matching step10. A step written any other way in the page stays
    // unmarked.
    for (int i = 0; i < index; ++i)
        text.replace(QStringLiteral("class=\"step\" id=\"step%1\"").arg(i), QStringLiteral("class=\"done\" id=\"step%1\"").arg(i));
    text.replace(QStringLiteral("class=\"step\" id=\"step%1\"").arg(index),
                 QStringLiteral("class=\"current\" id=\"step%1\"").arg(index));
    setHtml(text);
}

}  // namespace vx
