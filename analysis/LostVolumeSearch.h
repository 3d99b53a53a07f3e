#pragma once
// The lost-volume search: the sector scan in search-only mode, so that only
// boot-sector matches count; each becomes a Found volume of the searched
// volume through the computer's AddFoundVolume, placed at the volume's real
// start when the match is a backup boot sector.

namespace vx {

class CVolume;

// Scans every sector of `volume` for boot sectors on a thread of its own
// (the volume's sector job). False when the volume is being analysed already.
[[nodiscard]] bool SearchLostVolumes(CVolume& volume);

}  // namespace vx
