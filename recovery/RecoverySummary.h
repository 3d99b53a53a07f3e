#pragma once
// What a recovery run did, in the one line a person reads after it:
// "Written whole: W, short: S, skipped: K, failed: F". The progress dialog,
// the wizard's finish page and the command-line tool all print this line.
#include <string>

#include "recovery/RecoveryJob.h"

namespace vx {

// The totals of an ended run; objects it never reached count as skipped.
[[nodiscard]] RecoveryTotals FinalTotals(const CRecoveryJob& job);

[[nodiscard]] std::string RecoverySummaryText(const RecoveryTotals& totals);

}  // namespace vx
