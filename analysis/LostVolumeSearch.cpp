/*
 * Starts the sector job in search-only mode unless the volume is already being analysed.
 */
#include "analysis/LostVolumeSearch.h"

#include "analysis/SectorAnalysis.h"
#include "device/Volume.h"

namespace vx {

bool SearchLostVolumes(CVolume& volume) {
    if (volume.state == VolumeState::Analyzing) return false;
    StartSectorAnalysis(volume, true);
    return true;
}

}  // namespace vx
