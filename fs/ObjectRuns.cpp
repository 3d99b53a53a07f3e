/*
 * Turns a found object into the volume sectors it occupies. AppendRun builds the list, TrimRuns
 * cuts it to a sector count, and ContiguousRuns assumes the object lies in one piece from its
 * start. ObjectSectorRuns chooses, by the volume's type code, between the analyser's answer and
 * that contiguous assumption; an exception yields an empty list.
 */
#include "fs/ObjectRuns.h"

#include <algorithm>
#include <exception>

#include "device/Volume.h"

namespace vx {

void AppendRun(std::vector<SectorRun>& runs, uint64_t start, uint64_t count) {
    if (count == 0) return;
    if (!runs.empty() && runs.back().start + runs.back().count == start) runs.back().count += count;
    else runs.push_back(SectorRun{start, count});
}

// Keeps the first `sectors` sectors and drops the run it leaves empty: runs of 4 and 4 cut to 6
// become 4 and 2. A list holding fewer is left whole.
void TrimRuns(std::vector<SectorRun>& runs, uint64_t sectors) {
    uint64_t taken = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (taken + runs[i].count >= sectors) {
            runs[i].count = sectors - taken;
            runs.resize(runs[i].count ? i + 1 : i);
            return;
        }
        taken += runs[i].count;
    }
}

std::vector<SectorRun> ContiguousRuns(const CVolume& volume, const FoundObject& object) {
    std::vector<SectorRun> runs;
    if (object.IsFolder() || object.IsVolumeNode()) return runs;
    uint64_t bytes = object.size;
    // An unknown size reaches the volume's end.
    if (!object.SizeKnown()) bytes = volume.totalBytes > object.start ? volume.totalBytes - object.start : 0;
    const uint64_t first = object.start / kSectorSize;
    // Rounds the end up to a sector: for 512-byte sectors, start 1000 and 100 bytes give sectors 1
    // and 2.
    const uint64_t last = (object.start + bytes + kSectorSize - 1) / kSectorSize;
    AppendRun(runs, first, last > first ? last - first : 0);
    return runs;
}

std::vector<SectorRun> ObjectSectorRuns(CVolume& volume, const FoundObject& object) {
    if (object.IsVolumeNode()) return {};
    try {
        switch (volume.typeCode) {
            case 1: case 4: case 6: case 11: case 17: case 7:
                if (volume.analyser) return volume.analyser->SectorRuns(object);
                // With no analyser, only objects found by content get a guessed run.
                return object.IsFoundByContent() ? ContiguousRuns(volume, object) : std::vector<SectorRun>{};
            default:
                return ContiguousRuns(volume, object);
        }
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vx
