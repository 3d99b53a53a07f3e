/*
 * Builds and updates the navigation row under a signature view; Build must run before Update,
 * which sets the widgets Build makes.
 */
#include "ui/formats/SignatureNavigation.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/Strings.h"

namespace vx {

QHBoxLayout* SignatureNavigation::Build(QWidget* parent) {
    index = new QLabel(parent);
    previous = new QPushButton(QStringLiteral("<"), parent);
    next = new QPushButton(QStringLiteral(">"), parent);
    add = new QPushButton(QStringLiteral("+"), parent);
    remove = new QPushButton(QStringLiteral("-"), parent);
    checkByBits = new QCheckBox(QString::fromUtf8(LoadString(str::CheckByBits)), parent);
    auto* row = new QHBoxLayout;
    row->addWidget(index);
    for (QPushButton* b : {previous, next, add, remove}) {
        b->setFixedWidth(32);
        row->addWidget(b);
    }
    row->addStretch(1);
    row->addWidget(checkByBits);
    return row;
}

void SignatureNavigation::Update(int shown, int total, bool removable) {
    // Shows a 1-based index, or 0 of 0 when there are no signatures.
    index->setText(QString::fromStdString(Format(LoadString(str::SignatureIndex), total ? shown + 1 : 0, total)));
    // At -1 or 0 there is nothing before; at the last index there is nothing after.
    previous->setEnabled(shown > 0);
    next->setEnabled(shown + 1 < total);
    remove->setEnabled(removable);
}

}  // namespace vx
