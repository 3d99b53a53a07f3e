/*
 * Shows the progress of a recovery job by polling it on a timer every 250 ms. Tick updates the
 * total and per-file bars, and calls Finish once the index reaches the object count or the job
 * says it has finished. In try-open mode Finish closes the dialog at once. In recovery mode it
 * swaps Abort for OK and an open-folder button, and shows the job's totals once its thread has
 * finished. OK, Abort and the open-folder button leave through Close, which stops the job and the
 * timer.
 */
#include "ui/recovery/RecoveryProgressDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "recovery/RecoveryJob.h"
#include "recovery/RecoverySummary.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "ui/app/BackgroundOpen.h"

namespace vx {

CRecoveryProgressDlg::CRecoveryProgressDlg(CRecoveryJob& job, int objectCount, Mode mode, QWidget* parent)
    : QDialog(parent), job_(job), count_(objectCount), mode_(mode) {
    setWindowTitle(tr("Recovering files..."));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Total progress:"), this), 0, 0);
    totalText = new QLabel(this);
    grid->addWidget(totalText, 0, 1);
    totalBar = new QProgressBar(this);
    // A negative count gives an empty range rather than an invalid one.
    totalBar->setRange(0, std::max(objectCount, 0));
    totalBar->setValue(0);
    grid->addWidget(totalBar, 1, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Current file:"), this), 2, 0);
    fileText = new QLabel(this);
    fileText->setMinimumWidth(360);
    grid->addWidget(fileText, 2, 1);
    fileBar = new QProgressBar(this);
    fileBar->setRange(0, 100);
    fileBar->setValue(0);
    grid->addWidget(fileBar, 3, 0, 1, 2);
    summaryText = new QLabel(this);
    summaryText->setTextFormat(Qt::PlainText);
    summaryText->hide();
    grid->addWidget(summaryText, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    goButton = new QPushButton(QString::fromUtf8(LoadString(str::OpenDestinationFolder)), this);
    okButton = new QPushButton(tr("OK"), this);
    abortButton = new QPushButton(tr("Abort"), this);
    abortButton->setDefault(true);
    goButton->hide();
    okButton->hide();
    buttons->addWidget(goButton);
    buttons->addWidget(okButton);
    buttons->addWidget(abortButton);
    layout->addLayout(buttons);
    connect(abortButton, &QPushButton::clicked, this, &CRecoveryProgressDlg::Abort);
    connect(okButton, &QPushButton::clicked, this, &CRecoveryProgressDlg::Close);
    connect(goButton, &QPushButton::clicked, this, [this] {
        // Opens the destination folder, then closes as OK does.
        OpenPathInBackground(this, Settings().DestinationFolder());
        Close();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &CRecoveryProgressDlg::Tick);
    timer_->start();
    // One Tick right away fills the labels before the first timeout.
    Tick();
}

void CRecoveryProgressDlg::Tick() {
    const int index = job_.CurrentIndex();
    try {
        // The index is capped at the count, so with five objects an index past the end still reads
        // 5 of 5.
        totalText->setText(QStringLiteral("%1 of %2").arg(std::min(index, count_)).arg(count_));
        totalBar->setValue(std::min(index, count_));
    } catch (...) {
        // A failure while updating is logged, and the tick goes on.
        EventLog().LogError("RecoveryDlg::UpdateProgress exept1");
    }
    try {
        if (!finished_) {
            if (index < count_) {
                const FoundObject* object = job_.CurrentObject();
                if (object) {
                    fileText->setText(QStringLiteral("%1 [size: %2]")
                                          .arg(object->name ? QString::fromUtf8(object->name) : QString())
                                          .arg(qlonglong(int64_t(object->size))));
                }
                // The job's per-file progress is clamped to the bar's 0–100 range.
                fileBar->setValue(std::clamp(job_.CurrentProgress(), 0, 100));
            } else {
                fileText->clear();
                fileBar->setValue(100);
            }
        }
    } catch (...) {
        EventLog().LogError("RecoveryDlg::UpdateProgress exept2");
    }
    // In recovery mode the timer keeps running after Finish, so later ticks retry the summary
    // until the job has finished.
    if (!finished_ && (index >= count_ || job_.Finished())) Finish();
    else if (finished_ && mode_ == kRecovery) ShowSummary();
}

void CRecoveryProgressDlg::Finish() {
    finished_ = true;
    // The job is stopped even when it ended on its own.
    job_.StopJob();
    if (mode_ == kTryOpen) {
        timer_->stop();
        // Try-open mode leaves with result 0 and no summary.
        done(0);
        return;
    }
    abortButton->hide();
    okButton->show();
    goButton->show();
    okButton->setDefault(true);
    fileText->clear();
    fileBar->setValue(100);
    totalBar->setValue(count_);
    totalText->setText(QStringLiteral("%1 of %2").arg(count_).arg(count_));
    ShowSummary();
}

void CRecoveryProgressDlg::ShowSummary() {
    // The totals are final once the run's thread says it has finished.
    if (!summaryText->isHidden() || !job_.Finished()) return;
    summaryText->setText(QString::fromStdString(RecoverySummaryText(FinalTotals(job_))));
    summaryText->show();
}

void CRecoveryProgressDlg::Abort() {
    // With confirmation turned on, answering No leaves the recovery running.
    if (Settings().Flag(settings_offset::ConfirmRecoveryAbort) &&
        QMessageBox::question(this, tr("Confirmation"), tr("Are you sure you want to stop the recovery?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Close();
}

void CRecoveryProgressDlg::Close() {
    job_.StopJob();
    timer_->stop();
    // Both Abort and OK end with Accepted.
    done(QDialog::Accepted);
}

void CRecoveryProgressDlg::reject() {
    // Escape or the close box aborts a running job, with confirmation, and just closes a finished
    // one.
    if (finished_) Close();
    else Abort();
}

}  // namespace vx
