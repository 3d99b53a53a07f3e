#pragma once
// SignatureNavigation: the row under a signature view. "n of m" for the
// shown signature of a format, "<" and ">" to move between its signatures,
// "+" to add one, "-" to remove the shown one, and "Check by bits" for how
// the shown one is compared. The owner connects the buttons.
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace vx {

struct SignatureNavigation {
    // Makes the widgets as children of `parent`; the row returned lays them out.
    QHBoxLayout* Build(QWidget* parent);
    // Shows signature `shown` (-1: none) of `total`: "<" and ">" where there
    // is one to go to, "-" when `removable`.
    void Update(int shown, int total, bool removable);

    QLabel* index = nullptr;
    QPushButton *previous = nullptr, *next = nullptr, *add = nullptr, *remove = nullptr;
    QCheckBox* checkByBits = nullptr;
};

}  // namespace vx
