#pragma once
// The sector scan of the analysis's sector phase: runs the scan over the
// whole volume with the file-type database and hands every match to the
// phase's add hook (OnScanFound, analysis/Analysis.h), one at a time.
#include <cstdint>

namespace vx {

class CVolume;
struct JobState;

// Returns the number of sectors that could not be read and were scanned as
// zeros (also kept in the volume's unreadableSectors and logged).
// `analysis` gives the scan its stop flag and progress.
uint64_t RunSectorScan(CVolume& volume, JobState& analysis);

// Runs the sector phase on the volume's own job (CVolume::StartSectorJob)
// and returns at once; the lost-volume search passes true, so that only
// boot sectors count.
void StartSectorAnalysis(CVolume& volume, bool searchOnly);

}  // namespace vx
