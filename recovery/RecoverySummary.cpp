/*
 * Turns a finished job's totals and per-object outcomes into the final counts and the localised
 * one-line text built from them.
 */
#include "recovery/RecoverySummary.h"

#include "common/Strings.h"

namespace vx {

RecoveryTotals FinalTotals(const CRecoveryJob& job) {
    RecoveryTotals totals = job.Totals();
    // Objects still Pending were never reached, so they count as skipped.
    for (RecoveryOutcome outcome : job.Outcomes())
        if (outcome == RecoveryOutcome::Pending) ++totals.skipped;
    return totals;
}

std::string RecoverySummaryText(const RecoveryTotals& totals) {
    return FormatResource(str::RecoverySummaryLine, (unsigned long long)totals.written,
                          (unsigned long long)totals.shortFiles, (unsigned long long)totals.skipped,
                          (unsigned long long)totals.failed);
}

}  // namespace vx
