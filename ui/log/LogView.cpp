/*
 * Queues log lines as they arrive and adds them to the drop-down in one batch per pass of the
 * event loop, newest at the top, trimming the list to kMaxLines.
 */
#include "ui/log/LogView.h"

#include <QAbstractItemView>
#include <QAbstractItemModel>
#include <QFontDatabase>

namespace vx {

CLogView::CLogView(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    // Rows that fit in kDropHeight: with a 16-pixel font, 300 / 18 gives 16.
    setMaxVisibleItems(kDropHeight / qMax(1, fontMetrics().height() + 2));
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view()->setTextElideMode(Qt::ElideNone);
}

void CLogView::AddLine(const QString& line) {
    // Only the first line of a batch schedules a Flush; later lines join the same batch.
    if (pending_.isEmpty()) QMetaObject::invokeMethod(this, &CLogView::Flush, Qt::QueuedConnection);
    pending_ << line;
    // Of a long burst only the newest lines would survive the trim.
    if (pending_.size() > kMaxLines) pending_.remove(0, pending_.size() - kMaxLines);
}

void CLogView::Flush() {
    if (pending_.isEmpty()) return;
    // pending_ is oldest first, so it is reversed to put the newest line on top.
    QStringList newestFirst(pending_.crbegin(), pending_.crend());
    pending_.clear();
    setUpdatesEnabled(false);
    insertItems(0, newestFirst);
    // Rows past kMaxLines are dropped from the bottom, where the oldest lines are.
    const int excess = count() - kMaxLines;
    if (excess > 0) {
        auto* list = model();
        list->removeRows(kMaxLines, excess);
    }
    // Shows the newest line while the list is closed.
    setCurrentIndex(0);
    setUpdatesEnabled(true);
}

QStringList CLogView::Lines() const {
    QStringList lines(pending_.crbegin(), pending_.crend());
    // Pending lines come first because they are newer; the result stops at kMaxLines.
    for (int i = 0; i < count() && lines.size() < kMaxLines; ++i) lines << itemText(i);
    return lines;
}

void CLogView::showPopup() {
    // Wide enough for long lines: the list may be wider than the pane.
    view()->setMinimumWidth(qMax(width(), view()->sizeHintForColumn(0) + 24));
    QComboBox::showPopup();
}

}  // namespace vx
