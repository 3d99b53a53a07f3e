#pragma once
// What a volume asks of the analyser that found its objects: their bytes and
// where they lie. The file-system analysers implement it; a volume holds one
// after its file-system analysis.
#include <cstdint>
#include <vector>

#include "objects/FoundObject.h"
#include "objects/SectorRun.h"

namespace vx {

class IObjectReader {
public:
    virtual ~IObjectReader() = default;

    // Reads `size` bytes of the object's data from `offset` into `buffer`.
    // Returns the bytes delivered; fewer than asked means the object's data
    // ends or could not be read there; 0 is failure.
    [[nodiscard]] virtual uint32_t FileRead(const FoundObject& object, void* buffer, uint64_t offset,
                                            uint32_t size) = 0;
    // Where FileRead takes the object's data from, in the order it reads
    // them: runs of consecutive sectors of the volume covering the object's
    // size (or, for a size not known, what FileRead would read). Data kept
    // inside the file system's own records has no runs.
    [[nodiscard]] virtual std::vector<SectorRun> SectorRuns(const FoundObject& object) = 0;
    // The sectors of the clusters the cluster bitmap marks free, in order,
    // adjacent runs joined. False when the bitmap was not filled.
    [[nodiscard]] virtual bool FreeSectorRuns(std::vector<SectorRun>& out) const = 0;
};

}  // namespace vx
