/*
 * Counts a collection's files by how they were found and formats the line an analysis ends with,
 * where the percent comes from the running phase's total and position.
 */
#include "analysis/AnalysisSummary.h"

#include "common/Strings.h"
#include "objects/FoundObjectList.h"

namespace vx {

FilesSummary SummariseFiles(const CFoundObjectList& collection) {
    FilesSummary summary;
    collection.Visit([&](const FoundObject& r) {
        if (r.IsFolder() || r.IsVolumeNode()) return;
        if (r.IsFoundByContent()) ++summary.lost;
        else if (r.IsDeleted()) ++summary.deleted;
        else ++summary.live;
    });
    return summary;
}

int PhasePercent(uint64_t total, uint64_t position) {
    if (total == 0) return -1;
    if (position >= total) return 100;
    // Totals of 100 and more divide by total/100 rather than multiplying position by 100;
    // truncation can overshoot (total 150, position 149 gives 149), hence the cap below.
    const uint64_t percent = total >= 100 ? position / (total / 100) : position * 100 / total;
    return int(percent > 100 ? 100 : percent);
}

std::string FinishedText(const FilesSummary& summary) {
    return FormatResource(str::FilesSummaryLine, (unsigned long long)summary.Files(), (unsigned long long)summary.live,
                          (unsigned long long)summary.deleted, (unsigned long long)summary.lost);
}

std::string StoppedText(int percent, const FilesSummary& summary) {
    // A phase without a total (-1) shows as 0%.
    return FormatResource(str::AnalysisStoppedAt, percent < 0 ? 0 : percent, (unsigned long long)summary.Files());
}

}  // namespace vx
