/*
 * Turns a job state's total and position into the bar's percentage and status text. Between
 * BeginScan and Reset, and only while the state's phase is 0, Sample also adds the scan rate,
 * measured from a start point it keeps across calls.
 */
#include "ui/app/AnalysisProgress.h"

#include "analysis/AnalysisState.h"
#include "analysis/AnalysisSummary.h"
#include "common/ScanRate.h"
#include "common/Strings.h"

namespace vx {

int CAnalysisProgress::Percent(uint64_t total, uint64_t position) { return PhasePercent(total, position); }

void CAnalysisProgress::BeginScan(uint64_t bytesPerUnit) {
    Reset();
    scanning_ = true;
    // A unit size of zero falls back to 512 bytes.
    bytesPerUnit_ = bytesPerUnit ? bytesPerUnit : 512;
}

void CAnalysisProgress::Reset() {
    scanning_ = false;
    haveStart_ = false;
    startPosition_ = lastPosition_ = 0;
}

CAnalysisProgress::Shown CAnalysisProgress::Sample(const JobState& state, double now) {
    Shown shown;
    const uint64_t total = state.total.load();
    const uint64_t position = state.progress.load();
    shown.percent = Percent(total, position);
    // No total: the text stays empty and the caller shows a busy bar.
    if (shown.percent < 0) return shown;
    shown.text = Format(LoadString(str::AnalyzingPercent), std::to_string(shown.percent).c_str());
    if (!scanning_ || state.phase.load() != 0) return shown;
    // The rate counts from the first sample of this scan, so a scan that
    // resumes half-way is not credited with the half it skipped.
    if (!haveStart_ || position < lastPosition_) {
        haveStart_ = true;
        startSeconds_ = now;
        startPosition_ = position;
    }
    lastPosition_ = position;
    // There is no rate in the first second, nor when the baseline already sits at the total. That
    // also keeps the divisor passed below above zero.
    if (total > startPosition_ && now - startSeconds_ >= 1.0) {
        const ScanRate rate =
            ComputeScanRate(position - startPosition_, total - startPosition_, bytesPerUnit_, now - startSeconds_);
        shown.text += ScanRateText(rate);
    }
    return shown;
}

}  // namespace vx
