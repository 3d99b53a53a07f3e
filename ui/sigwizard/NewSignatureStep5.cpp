/*
 * Shows and stores the new format's title, short description and description address.
 * initializePage reads all three from the format each time Next leads here, so a title proposed on
 * page 4 appears filled in; validatePage writes the text back unchanged and always lets the wizard
 * go on.
 */
#include "ui/sigwizard/NewSignatureStep5.h"

#include <QFormLayout>
#include <QLineEdit>

#include "common/Strings.h"
#include "ui/sigwizard/SignatureCreateWizard.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CNewSignature_Step5::CNewSignature_Step5(CSignatureCreateWizard& wizard) : wizard_(wizard) {
    setTitle(S(str::SigStep5Title));
    title = new QLineEdit(this);
    // Lengths are capped by the editors themselves, so validatePage needs no length check.
    title->setMaxLength(99);
    description = new QLineEdit(this);
    description->setMaxLength(259);
    url = new QLineEdit(this);
    url->setMaxLength(259);
    auto* form = new QFormLayout(this);
    form->addRow(S(str::FormatTitle), title);
    form->addRow(S(str::FormatShortDescription), description);
    form->addRow(S(str::FormatDescriptionUrl), url);
}

void CNewSignature_Step5::initializePage() {
    const FileType& type = wizard_.NewType();
    title->setText(QString::fromStdString(type.Title()));
    description->setText(QString::fromStdString(type.Description()));
    url->setText(QString::fromStdString(type.DescriptionUrl()));
}

bool CNewSignature_Step5::validatePage() {
    FileType& type = wizard_.NewType();
    type.SetTitle(title->text().toStdString());
    type.SetDescription(description->text().toStdString());
    type.SetDescriptionUrl(url->text().toStdString());
    return true;
}

}  // namespace vx
