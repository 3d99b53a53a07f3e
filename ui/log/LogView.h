#pragma once
// The log list in the status bar: a drop-down list of the event log's lines,
// newest first, the newest one shown while the list is closed. It keeps the
// newest kMaxLines lines (the event log and its file keep them all) and adds
// lines in batches, once per pass of the event loop.
#include <QComboBox>
#include <QStringList>

namespace vx {

class CLogView : public QComboBox {
    Q_OBJECT
public:
    explicit CLogView(QWidget* parent = nullptr);
    QStringList Lines() const;  // top to bottom, lines still waiting included

    // The list opens this far below the status bar pane.
    static constexpr int kDropHeight = 300;
    // Lines the list keeps: enough to read back, few enough to stay quick.
    static constexpr int kMaxLines = 5000;

public slots:
    void AddLine(const QString& line);

protected:
    void showPopup() override;

private:
    void Flush();

    QStringList pending_;  // oldest first
};

}  // namespace vx
