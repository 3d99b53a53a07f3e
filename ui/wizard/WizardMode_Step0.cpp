/*
 * Builds the welcome page: six wrapped paragraphs, then the program version taken from the about
 * dialog's file version and reformatted. Showing the page disables Back and enables Next.
 */
#include "ui/wizard/WizardMode_Step0.h"

#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "ui/app/AboutDlg.h"
#include "ui/wizard/WizardMode_Main.h"

namespace vx {

namespace {
QLabel* Text(int id, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(LoadString(id)), parent);
    label->setWordWrap(true);
    return label;
}

// "a, b, c, d" (or "a.b.c.d") shown as "a.b Build d".
QString WizardVersion(const QString& fileVersion) {
    // Splits at commas or dots plus any following spaces, and pads missing parts with "0". For
    // example, "2.1" becomes 2, 1, 0, 0 and shows build 0. The third part is never shown.
    QStringList parts = fileVersion.split(QRegularExpression(QStringLiteral("[,.]\\s*")));
    while (parts.size() < 4) parts << QStringLiteral("0");
    return QString::asprintf(LoadString(str::WizardVersion), parts[0].trimmed().toUtf8().constData(),
                             parts[1].trimmed().toUtf8().constData(), parts[3].trimmed().toUtf8().constData());
}
}  // namespace

CWizardMode_Step0::CWizardMode_Step0(CWizardMode_Main& wizard) : CWizardMode_Page(wizard, str::WizardWelcomeTitle) {
    auto* layout = new QVBoxLayout(this);
    for (int id : {str::WizardWelcome1, str::WizardWelcome2, str::WizardWelcome3, str::WizardWelcome4,
                   str::WizardWelcome5})
        layout->addWidget(Text(id, this));
    layout->addSpacing(12);
    layout->addWidget(Text(str::WizardWelcome6, this));
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(Text(str::WizardVersionLabel, this));
    version = new QLabel(WizardVersion(CAboutDlg::FileVersion()), this);
    row->addWidget(version, 1);
    layout->addLayout(row);
}

// As the first page it has nothing to go back to.
void CWizardMode_Step0::OnActivate() { wizard_.SetButtons(false, true); }

}  // namespace vx
