#pragma once
// A stretch of consecutive 512-byte sectors of a volume.
#include <cstdint>

namespace vx {

struct SectorRun {
    uint64_t start = 0;
    uint64_t count = 0;
    bool operator==(const SectorRun&) const = default;
};

}  // namespace vx
