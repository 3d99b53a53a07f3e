#pragma once
// What an analysis found, counted the way a person reads it, and the one
// line that says it: after a finished analysis "N files: L live, D deleted,
// K lost", after a stopped one "Stopped at N%: X files found so far". The
// status line, the event log and the command-line tool all print this line.
#include <cstdint>
#include <string>

namespace vx {

class CFoundObjectList;
struct AnalysisState;

struct FilesSummary {
    uint64_t live = 0;     // files the file system still lists
    uint64_t deleted = 0;  // deleted files the file system's records name
    uint64_t lost = 0;     // files the sector scan recognised by content
    uint64_t Files() const { return live + deleted + lost; }
};

// Counts the files (not folders, not volume nodes) of a collection.
[[nodiscard]] FilesSummary SummariseFiles(const CFoundObjectList& collection);

// The share of the running phase done: P/(T/100) for totals of 100 and
// more, 100*P/T below, at most 100; -1 when the phase has no total.
[[nodiscard]] int PhasePercent(uint64_t total, uint64_t position);

// "N files: L live, D deleted, K lost".
[[nodiscard]] std::string FinishedText(const FilesSummary& summary);
// "Stopped at N%: X files found so far".
[[nodiscard]] std::string StoppedText(int percent, const FilesSummary& summary);

}  // namespace vx
