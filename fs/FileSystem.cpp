/*
 * Shared plumbing for the analysers. ParseVolume binds a sink and a job through CWalkScope for the
 * length of Parse, turns an exception into a failed result and logs any reason. Report forwards
 * records to the bound sink. Outside a walk, job_ points at one shared state that always runs and
 * sink_ is null, so Running stays true and reports are dropped. The remaining helpers size the
 * source, read volume bytes through whole sectors and list free clusters as sector runs.
 */
#include "fs/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "device/Volume.h"
#include "fs/ObjectRuns.h"

namespace vx {

CFileSystem::CFileSystem(CVolume* volume, ILog& log) : volume_(volume), log_(log) {
    rootFolder.flags = object_flag::Folder | object_flag::NameAssigned | object_flag::Embedded;
    rootFolder.name = ".";
}

CFileSystem::~CFileSystem() = default;

// Outside a walk (reads for the viewer and for recovery) nothing stops the
// analyser's loops but their own bounds.
JobState& CFileSystem::NeverStopped() {
    struct Endless : JobState {
        Endless() { running = 1; }
    };
    // One static instance, shared by every analyser.
    static Endless state;
    return state;
}

CFileSystem::CWalkScope::CWalkScope(CFileSystem& fs, IObjectSink& sink, JobState& job) : fs_(fs) {
    fs_.sink_ = &sink;
    fs_.job_ = &job;
}

// Restores the idle state even when Parse throws, since the scope unwinds with it.
CFileSystem::CWalkScope::~CWalkScope() {
    fs_.sink_ = nullptr;
    fs_.job_ = &NeverStopped();
}

WalkResult CFileSystem::ParseVolume(IObjectSink& sink, JobState& job) {
    CWalkScope walk(*this, sink, job);
    WalkResult result;
    try {
        result = Parse();
    } catch (const std::exception&) {
        // Out of memory on a volume larger than its source, most likely.
        result = WalkResult::Failed(std::string(Name()) + ".ParseVolume.Except");
    }
    // Only a non-empty reason is logged, whatever the result's kind.
    if (!result.reason.empty()) log_.LogError("%s", result.reason.c_str());
    return result;
}

void CFileSystem::Report(const FoundObject& record) const {
    if (sink_) sink_->OnFileSystemObject(record);
}

uint64_t CFileSystem::SourceBytes() const {
    uint64_t bytes = 0;
    // A reader no longer than startOffset leaves the size at 0, meaning unknown.
    if (auto reader = volume_->Reader(); reader && reader->Size() > volume_->startOffset)
        bytes = reader->Size() - volume_->startOffset;
    const uint64_t listed = volume_->totalSectors * kSectorSize;
    // The division check drops a sector count whose byte size overflowed. The listed size wins
    // only when the source size is unknown or larger; a 10 GiB source listing 8 GiB gives 8 GiB.
    if (volume_->totalSectors != 0 && listed / kSectorSize == volume_->totalSectors && (bytes == 0 || listed < bytes))
        bytes = listed;
    return bytes;
}

uint32_t CFileSystem::ReadVolumeBytes(uint64_t position, uint8_t* out, uint32_t size, const char* logName) const {
    constexpr uint64_t kPieceBytes = 1u << 20;
    std::vector<uint8_t> piece;
    uint32_t done = 0;
    while (done < size) {
        const uint64_t at = position + done;
        const uint64_t sector = at / kSectorSize;
        const uint32_t skip = uint32_t(at % kSectorSize);
        // Keeping skip plus want within 1 MiB holds every read to that size. With 512-byte
        // sectors, position 1000 and size 100 give sector 1, skip 488, want 100 and count (488 +
        // 100 + 511) / 512 = 2.
        const uint32_t want = uint32_t(std::min<uint64_t>(size - done, kPieceBytes - skip));
        const uint64_t count = (uint64_t(skip) + want + kSectorSize - 1) / kSectorSize;
        piece.resize(count * kSectorSize);
        const uint32_t got = volume_->ReadSectors(piece.data(), sector, count);
        if (got == 0) {
            log_.LogError("%s: Can't read sector at: %lld", logName, (long long)sector);
            return done;
        }
        // A read that ends inside the skipped bytes delivers nothing, and the check below then
        // stops the loop.
        const uint32_t useful = got > skip ? std::min(got - skip, want) : 0;
        std::memcpy(out + done, piece.data() + skip, useful);
        done += useful;
        if (useful < want) break;  // the source ends here
    }
    return done;
}

std::vector<SectorRun> CFileSystem::SectorRuns(const FoundObject& object) {
    return volume_ ? ContiguousRuns(*volume_, object) : std::vector<SectorRun>{};
}

bool CFileSystem::FreeSectorRuns(std::vector<SectorRun>& out) const {
    out.clear();
    const CBitArray& bitmap = volume_->clusterBitmap;
    if (bitmap.Bits() == 0) return false;
    // A sector count of 0 per cluster is taken as 1. The clusters scanned are capped at
    // totalClusters when it is set, so bits past the volume are ignored.
    const uint64_t perCluster = volume_->sectorsPerCluster ? volume_->sectorsPerCluster : 1;
    const uint64_t clusters = std::min<uint64_t>(bitmap.Bits(), volume_->totalClusters ? volume_->totalClusters
                                                                                        : bitmap.Bits());
    for (uint64_t c = 0; c < clusters; ++c)
        if (!bitmap.Get(c)) AppendRun(out, c * perCluster, perCluster);
    return true;
}

}  // namespace vx
