/*
 * Collects the paths of sample files for a new signature in a list widget. Adding or removing
 * paths emits completeChanged, so the wizard re-checks isComplete, which enables Next from two
 * paths on. Skip hands control to the wizard's SkipToSignature. When Next is accepted, the wizard
 * loads the samples unless it is skipping.
 */
#include "ui/sigwizard/NewSignatureStep1.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "ui/sigwizard/SignatureCreateWizard.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CNewSignature_Step1::CNewSignature_Step1(CSignatureCreateWizard& wizard) : wizard_(wizard) {
    setTitle(S(str::SigStep1Title));
    files = new QListWidget(this);
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    selectFiles = new QPushButton(S(str::SigSelectFiles), this);
    remove = new QPushButton(S(str::SigRemove), this);
    skip = new QPushButton(S(str::SigSkip), this);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(selectFiles);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(skip);
    auto* row = new QHBoxLayout;
    row->addWidget(files, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(new QLabel(S(str::SigSameType), this));
    layout->addWidget(new QLabel(S(str::SigMoreFiles), this));
    connect(selectFiles, &QPushButton::clicked, this, &CNewSignature_Step1::SelectFiles);
    connect(remove, &QPushButton::clicked, this, &CNewSignature_Step1::RemoveSelected);
    connect(skip, &QPushButton::clicked, this, [this] { wizard_.SkipToSignature(); });
}

void CNewSignature_Step1::AddPaths(const QStringList& paths) {
    // Duplicates are not filtered. A cancelled file dialog passes an empty list, which adds
    // nothing but still emits.
    files->addItems(paths);
    emit completeChanged();
}

std::vector<std::string> CNewSignature_Step1::Paths() const {
    std::vector<std::string> paths;
    // Paths are returned in list order, as typed in the items.
    for (int i = 0; i < files->count(); ++i) paths.push_back(files->item(i)->text().toStdString());
    return paths;
}

void CNewSignature_Step1::SelectFiles() {
    AddPaths(QFileDialog::getOpenFileNames(this, S(str::SigSelectCaption)));
}

void CNewSignature_Step1::RemoveSelected() {
    // Deleting a QListWidgetItem removes it from its list.
    qDeleteAll(files->selectedItems());
    emit completeChanged();
}

// For example, one path keeps Next disabled and two enable it.
bool CNewSignature_Step1::isComplete() const { return files->count() >= 2; }

bool CNewSignature_Step1::validatePage() {
    // Loading the samples never blocks the page change.
    if (!wizard_.Skipping()) wizard_.LoadSamples();
    return true;
}

}  // namespace vx
