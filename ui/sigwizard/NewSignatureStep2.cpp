/*
 * Runs the wizard's sample analysis on this page, which receives the ISampleAnalysisProgress
 * callbacks that drive the progress bar and the log. done_ gates Next through isComplete. It is
 * set at once when no analysis is wanted, and otherwise after AnalyseSamples returns.
 */
#include "ui/sigwizard/NewSignatureStep2.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Strings.h"
#include "ui/sigwizard/SignatureCreateWizard.h"

namespace vx {

namespace {
QString S(int id) { return QString::fromUtf8(LoadString(id)); }
}  // namespace

CNewSignature_Step2::CNewSignature_Step2(CSignatureCreateWizard& wizard) : wizard_(wizard) {
    setTitle(S(str::SigStep2Title));
    progress = new QProgressBar(this);
    // A range of 0..1 at value 0 shows an empty bar until OnRange sets the real step count.
    progress->setRange(0, 1);
    progress->setValue(0);
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress);
    layout->addWidget(new QLabel(S(str::SigLog), this));
    layout->addWidget(log, 1);
}

void CNewSignature_Step2::initializePage() {
    // When no analysis is wanted, Next is enabled right away.
    if (!wizard_.AnalysisWanted()) {
        done_ = true;
        return;
    }
    done_ = false;
    // After the page has been drawn, so that the progress shows.
    QTimer::singleShot(0, this, &CNewSignature_Step2::Analyse);
}

void CNewSignature_Step2::Analyse() {
    // The queued call does nothing if done_ is set by the time it runs.
    if (done_) return;
    log->clear();
    progress->setValue(0);
    // The analysis counts as finished when this call returns.
    wizard_.AnalyseSamples(this);
    done_ = true;
    emit completeChanged();
}

bool CNewSignature_Step2::isComplete() const { return done_; }

void CNewSignature_Step2::OnRange(int steps) {
    // For example, OnRange(4) followed by four OnStep calls fills the bar.
    progress->setRange(0, steps);
    progress->setValue(0);
}

void CNewSignature_Step2::OnStep() { progress->setValue(progress->value() + 1); }

void CNewSignature_Step2::OnLog(const std::string& text) { log->appendPlainText(QString::fromStdString(text)); }

}  // namespace vx
