// CFileSystem_FAT: parameters, the allocation table, cluster chains and the
// reads of found objects. The directory walk is in FatDirectory.cpp.
#include "fs/FileSystem_FAT.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "device/BootSectorLayout.h"
#include "device/Volume.h"
#include "fs/FatLayout.h"
#include "fs/ObjectRuns.h"

namespace vx {

namespace {

constexpr uint64_t kMaxFatBytes = 1ull << 30;       // 0x0FFFFFF7 FAT32 entries take just under 1 GiB
constexpr uint64_t kReadPieceBytes = 1u << 20;      // one ReadSectors call at most

// Zero is rejected by the first test, because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

CFileSystem_FAT::CFileSystem_FAT(CVolume* volume, ILog& log) : CFileSystem(volume, log) {}

CFileSystem_FAT::~CFileSystem_FAT() = default;

// Needs family_ set before it runs, since the sectors-per-FAT field and the entry decoding depend
// on it. It must succeed before LoadFat, which relies on fatSize_, reservedSectors_ and
// sectorScale_.
int CFileSystem_FAT::SetupParameters() {
    ByteSpan b(volume_->bootBuffer.data(), kSectorSize);
    const uint32_t bytesPerSector = le16(b, boot::kBytesPerSector);
    sectorsPerCluster_ = le8(b, boot::kSectorsPerCluster);
    rootEntryCount_ = le16(b, boot::kRootEntries);
    numberOfFats_ = le8(b, boot::kNumberOfFats);
    reservedSectors_ = le16(b, boot::kReservedSectors);
    // FAT32 keeps the table size in a 32-bit field. FAT12 and FAT16 use the 16-bit field.
    sectorsPerFat_ = family_ == Family::Fat32 ? le32(b, boot::kSectorsPerFat32) : le16(b, boot::kSectorsPerFat16);

    if (bytesPerSector < 512 || bytesPerSector > 4096 || !IsPowerOfTwo(bytesPerSector)) {
        log_.LogError("FAT boot sector: %u bytes per sector is not supported", bytesPerSector);
        return 0;
    }
    // This also rejects zero, so a parameter block that passes leaves bytesPerCluster_ and the
    // cluster divisor below nonzero.
    if (!IsPowerOfTwo(sectorsPerCluster_)) {
        log_.LogError("FAT boot sector: %u sectors per cluster is not valid", sectorsPerCluster_);
        return 0;
    }
    if (numberOfFats_ == 0 || sectorsPerFat_ == 0 || reservedSectors_ == 0) {
        log_.LogError("FAT boot sector: no allocation table (%u FATs of %u sectors after %u reserved)",
                            numberOfFats_, sectorsPerFat_, reservedSectors_);
        return 0;
    }
    // Converts parameter-block sectors into 512-byte units. For example, 4096-byte sectors give a
    // scale of 8, and every sector number derived below is multiplied by it.
    sectorScale_ = bytesPerSector / kSectorSize;
    bytesPerCluster_ = bytesPerSector * sectorsPerCluster_;
    volume_->bytesPerSector = bytesPerSector;
    volume_->sectorsPerCluster = sectorsPerCluster_;
    volume_->bytesPerCluster = bytesPerCluster_;

    // The volume ends where the parameter block says, or where the source
    // ends when that comes first.
    uint64_t total = le16(b, boot::kSmallSectors);
    // A zero 16-bit count means the 32-bit field holds the size.
    if (total == 0) total = le32(b, boot::kLargeSectors);
    volumeSectors_ = total * sectorScale_;
    const uint64_t sourceSectors = SourceBytes() / kSectorSize;
    if (volumeSectors_ != 0 && sourceSectors != 0 && sourceSectors < volumeSectors_)
        log_.LogError("FAT volume is larger than its source: %llu sectors stated, %llu present; reading what exists",
                            (unsigned long long)volumeSectors_, (unsigned long long)sourceSectors);
    // When neither the block nor the source gives a size, volumeSectors_ stays 0. The fatEnd test
    // below then fails, because reservedSectors_ is at least 1.
    if (volumeSectors_ == 0 || (sourceSectors != 0 && sourceSectors < volumeSectors_)) volumeSectors_ = sourceSectors;

    const uint64_t fatBytes = uint64_t(sectorsPerFat_) * bytesPerSector;
    // Only the first table, the one LoadFat reads, has to fit.
    const uint64_t fatEnd = (uint64_t(reservedSectors_) + sectorsPerFat_) * sectorScale_;
    if (fatBytes > kMaxFatBytes || fatEnd > volumeSectors_) {
        log_.LogError("FAT boot sector: the FAT (%llu bytes at sector %u) does not fit in the volume (%llu sectors)",
                            (unsigned long long)fatBytes, reservedSectors_, (unsigned long long)volumeSectors_);
        return 0;
    }
    // Fits in 32 bits, because fatBytes was just bounded by kMaxFatBytes.
    fatSize_ = uint32_t(fatBytes);
    // Counted in parameter-block sectors, unscaled. The check below and firstDataSector_ apply
    // sectorScale_.
    rootDirectorySector_ = reservedSectors_ + numberOfFats_ * sectorsPerFat_;
    if (family_ == Family::Fat32) rootCluster_ = le32(b, boot::kRootCluster);
    // Root directory sectors rounded up, as every FAT implementation counts them.
    const uint64_t rootSectors = (uint64_t(rootEntryCount_) * fat::kEntrySize + bytesPerSector - 1) / bytesPerSector;
    firstDataSector_ = (uint64_t(rootDirectorySector_) + rootSectors) * sectorScale_;
    if (uint64_t(rootDirectorySector_) * sectorScale_ >= volumeSectors_ || firstDataSector_ > volumeSectors_) {
        log_.LogError("FAT boot sector: the root directory (sector %u) lies beyond the end of the volume",
                            rootDirectorySector_);
        return 0;
    }

    switch (family_) {
        // FAT12 packs two entries into three bytes. A 4608-byte table therefore holds 4608 * 2 / 3
        // = 3072 entries.
        case Family::Fat12: entryCount_ = uint32_t(uint64_t(fatSize_) * 2 / 3); break;
        case Family::Fat16: entryCount_ = fatSize_ / 2; break;
        default: entryCount_ = fatSize_ / 4; break;
    }
    // Cannot underflow, because the check above keeps firstDataSector_ within volumeSectors_.
    // Clusters are numbered from 2, hence the + 2. For example, 10000 data clusters with an
    // 8192-entry FAT give a clusterLimit_ of 8192.
    const uint64_t dataClusters = (volumeSectors_ - firstDataSector_) / (uint64_t(sectorsPerCluster_) * sectorScale_);
    clusterLimit_ = uint32_t(std::min<uint64_t>(entryCount_, dataClusters + 2));
    return 1;
}

// Once memory is allocated, this returns 1 even when sectors fail. Those sectors stay zero, so
// their entries read as free.
int CFileSystem_FAT::LoadFat() {
    try {
        fat_.assign(fatSize_, 0);
    } catch (const std::bad_alloc&) {
        log_.LogError("Can't allocate memory!");
        return 0;
    }
    const uint64_t first = uint64_t(reservedSectors_) * sectorScale_;
    const uint64_t sectors = fatSize_ / kSectorSize;
    const uint64_t piece = kReadPieceBytes / kSectorSize;
    // The second copy of the table stands in for what the first cannot give.
    const uint64_t copy = numberOfFats_ > 1 ? first + uint64_t(sectorsPerFat_) * sectorScale_ : 0;
    uint64_t unreadable = 0, fromCopy = 0;
    for (uint64_t done = 0; done < sectors; done += piece) {
        const uint64_t count = std::min(piece, sectors - done);
        // Any nonzero return counts as the whole piece read.
        if (volume_->ReadSectors(fat_.data() + done * kSectorSize, first + done, count) != 0) continue;
        // One bad sector must not blank a whole piece of the table: read the
        // piece again sector by sector; what neither copy gives stays free.
        for (uint64_t k = 0; k < count && Running(); ++k) {
            uint8_t* into = fat_.data() + (done + k) * kSectorSize;
            if (volume_->ReadSectors(into, first + done + k, 1) != 0) continue;
            // The replacement comes from the same offset within the second table.
            if (copy != 0 && volume_->ReadSectors(into, copy + done + k, 1) != 0) ++fromCopy;
            else ++unreadable;
        }
    }
    if (fromCopy)
        log_.LogError("CFileSystem_FAT: %llu FAT sector(s) not readed, taken from the second FAT",
                            (unsigned long long)fromCopy);
    if (unreadable)
        log_.LogError("CFileSystem_FAT: %llu FAT sector(s) not readed, their clusters are taken as free",
                            (unsigned long long)unreadable);
    return 1;
}

// Must follow LoadFat. Every nonzero entry marks its cluster as used, including entries 0 and 1
// and any marker value.
void CFileSystem_FAT::FillClusterBitmap() {
    CBitArray& bitmap = volume_->clusterBitmap;
    bitmap.SetSize(entryCount_, false);
    for (uint32_t i = 0; i < entryCount_; ++i)
        if (FatEntry(i) != 0) bitmap.Set(i, true);
}

// Callers keep i below entryCount_, which SetupParameters derives from the table size. For FAT12,
// entry i starts at byte i * 3 / 2: i = 2 reads bytes 3–4 and keeps the low 12 bits, while i = 3
// reads bytes 4–5 and shifts out the low 4 bits.
uint32_t CFileSystem_FAT::FatEntry(uint32_t i) const {
    ByteSpan f(fat_);
    switch (family_) {
        case Family::Fat12: {
            const uint32_t v = le16(f, size_t(i) * 3 / 2);
            return (i & 1) ? v >> 4 : v & 0x0FFF;
        }
        case Family::Fat16: return le16(f, size_t(i) * 2);
        // The top four bits of a FAT32 entry are dropped before the value is used.
        case Family::Fat32: return le32(f, size_t(i) * 4) & 0x0FFFFFFF;
        default: return 0;
    }
}

// Any value at or above the family's threshold ends a chain. For example, 0xFFF ends a chain on
// FAT12.
bool CFileSystem_FAT::IsEndOfChain(uint32_t v) const {
    switch (family_) {
        case Family::Fat12: return v >= 0xFF8;
        case Family::Fat16: return v >= 0xFFF8;
        default: return v >= 0x0FFFFFF8;
    }
}

size_t CFileSystem_FAT::ClusterChain(uint32_t first, std::vector<uint32_t>& out, size_t limit,
                                     bool checkRunning) const {
    out.clear();
    // The method is const but shares chainMarks_ between calls, so the lock keeps concurrent walks
    // from seeing each other's marks.
    std::lock_guard lock(chainMutex_);
    // Grows the marks only when they are too small, at one bit per entry. For example, 100000
    // entries need 1563 words.
    if (chainMarks_.size() * 64 < entryCount_) chainMarks_.assign((size_t(entryCount_) + 63) / 64, 0);
    uint32_t c = first;
    // The chain stops on a free entry (0), an end marker, or a value past the table.
    while (out.size() < limit && c != 0 && !IsEndOfChain(c) && c < entryCount_) {
        if (checkRunning && !Running()) break;
        uint64_t& word = chainMarks_[c / 64];
        const uint64_t bit = 1ull << (c % 64);
        if (word & bit) break;  // a loop in the FAT
        word |= bit;
        out.push_back(c);
        c = FatEntry(c);
    }
    // Clears exactly the bits this walk set, so the marks are all zero again for the next call.
    for (uint32_t v : out) chainMarks_[v / 64] &= ~(1ull << (v % 64));
    return out.size();
}

// Callers pass c >= 2, because cluster 2 is the first one in the data area.
uint64_t CFileSystem_FAT::ClusterToSector(uint32_t c) const {
    return uint64_t(c - 2) * sectorsPerCluster_ * sectorScale_ + firstDataSector_;
}

bool CFileSystem_FAT::FreeSectorRuns(std::vector<SectorRun>& out) const {
    out.clear();
    const CBitArray& bitmap = volume_->clusterBitmap;
    // Returns false until FillClusterBitmap has sized the bitmap.
    if (bitmap.Bits() == 0) return false;
    const uint64_t perCluster = uint64_t(sectorsPerCluster_) * sectorScale_;
    // Each free cluster from 2 up to clusterLimit_ is handed to AppendRun with one cluster's worth
    // of 512-byte sectors.
    for (uint32_t c = 2; c < clusterLimit_; ++c)
        if (!bitmap.Get(c)) AppendRun(out, ClusterToSector(c), perCluster);
    return true;
}

uint64_t CFileSystem_FAT::ClusterPosition(uint32_t c) const { return ClusterToSector(c) * kSectorSize; }

uint32_t CFileSystem_FAT::ReadCluster(uint8_t* buffer, uint32_t c) {
    // Returns 0 for cluster numbers outside the data area.
    if (c < 2 || c >= clusterLimit_) return 0;
    return volume_->ReadSectors(buffer, ClusterToSector(c), uint64_t(sectorsPerCluster_) * sectorScale_);
}

uint32_t CFileSystem_FAT::ClustersFor(uint64_t bytes) const {
    // Rounds up: 5000 bytes at 4096 per cluster gives 2 clusters, and 0 bytes gives 0. The result
    // is capped at entryCount_.
    return uint32_t(std::min<uint64_t>((bytes + bytesPerCluster_ - 1) / bytesPerCluster_, entryCount_));
}

// Where an object's data lies. A live file follows its chain in the FAT. A
// deleted file's chain is gone: its data is taken from its first cluster on,
// cluster by cluster, leaving out every cluster the FAT shows in use, since
// those belong to files that still exist.
void CFileSystem_FAT::MapObjectData(const FoundObject& object, DataMap& map) const {
    map.runs.clear();
    map.bytes = 0;
    // The first cluster comes from object.cluster, or otherwise from the low 32 bits of the id.
    const uint32_t first = uint32_t(object.cluster ? object.cluster : uint64_t(uint32_t(object.id)));
    if (first < 2 || first >= clusterLimit_ || bytesPerCluster_ == 0) return;
    const bool sized = object.SizeKnown() && object.size != 0;
    // This limit applies to objects without a size, such as folders. At 4096 bytes per cluster it
    // allows 2048 clusters.
    const uint32_t directoryLimit = uint32_t(kMaxDirectoryBytes / bytesPerCluster_);
    auto add = [&](uint32_t c) {
        // Consecutive clusters merge into one run, so clusters 7, 8 and 9 become Run{7, 3}.
        if (!map.runs.empty() && map.runs.back().first + map.runs.back().count == c) ++map.runs.back().count;
        else map.runs.push_back(Run{c, 1});
        map.bytes += bytesPerCluster_;
    };
    // The chain is followed only when the object is live and its first entry is still in use.
    // Otherwise the contiguous guess below applies.
    if (!object.IsDeleted() && FatEntry(first) != 0) {
        std::vector<uint32_t> chain;
        // The walk's stop flag is ignored here, so a stop request does not cut a read short.
        ClusterChain(first, chain, sized ? ClustersFor(object.size) : directoryLimit, false);
        for (uint32_t c : chain)
            if (c < clusterLimit_) add(c);
            else break;
        return;
    }
    // A deleted object with no known size gets one cluster.
    const uint32_t want = sized ? ClustersFor(object.size) : 1;
    uint32_t taken = 0;
    for (uint32_t c = first; c < clusterLimit_ && taken < want; ++c) {
        // The first cluster is always taken, and later clusters in use are skipped. For example,
        // starting at 100 with a size of three clusters and 101 in use gives Run{100, 1} and
        // Run{102, 2}.
        if (c != first && FatEntry(c) != 0) continue;
        add(c);
        ++taken;
    }
}

uint32_t CFileSystem_FAT::ReadContiguous(uint64_t position, uint8_t* out, uint32_t size) {
    return ReadVolumeBytes(position, out, size, "CFileSystem_FAT.FileRead");
}

// runStart is the object offset where each run begins. For example, with runs {10, 2} and {50, 1}
// at 4096 bytes per cluster, a read at offset 9000 skips the first 8192-byte run and starts 808
// bytes into cluster 50.
uint32_t CFileSystem_FAT::ReadRuns(const DataMap& map, uint8_t* out, uint64_t offset, uint32_t size) {
    uint32_t done = 0;
    uint64_t runStart = 0;
    for (const Run& run : map.runs) {
        const uint64_t runBytes = uint64_t(run.count) * bytesPerCluster_;
        const uint64_t at = offset + done;
        if (at < runStart + runBytes) {
            const uint64_t inner = at - runStart;
            // size - done is at most size, so the minimum fits in 32 bits.
            const uint32_t want = uint32_t(std::min<uint64_t>(size - done, runBytes - inner));
            const uint32_t got = ReadContiguous(ClusterPosition(run.first) + inner, out + done, want);
            done += got;
            // A short read ends the whole read, so no gap is left in the output.
            if (got < want || done == size) return done;
        }
        runStart += runBytes;
    }
    return done;
}

uint32_t CFileSystem_FAT::FileRead(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) {
    if (size == 0 || !buffer) return 0;
    try {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // Objects found by content are read straight from their start position, without the FAT.
        if (object.IsFoundByContent()) return ReadContiguous(object.start + offset, out, size);
        if (fat_.empty()) return 0;
        // Serialises use of the one cached map that all readers share.
        std::lock_guard lock(readMutex_);
        // The map is rebuilt only when the first cluster, size or deleted flag changes. The
        // initial all-ones key forces a build on the first read.
        const uint64_t key[3] = {object.cluster ? object.cluster : uint64_t(uint32_t(object.id)), object.size,
                                 uint64_t(object.flags & object_flag::Deleted)};
        if (!std::equal(key, key + 3, lastMap_.key)) {
            MapObjectData(object, lastMap_);
            std::copy(key, key + 3, lastMap_.key);
        }
        // Reads are bounded by the mapped clusters, not by object.size.
        if (offset >= lastMap_.bytes) return 0;
        return ReadRuns(lastMap_, out, offset, size);
    } catch (const std::exception&) {
        log_.LogError("CFileSystem_FAT.FileRead.Except read at: %lld", (long long)offset);
        return 0;
    }
}

std::vector<SectorRun> CFileSystem_FAT::SectorRuns(const FoundObject& object) {
    if (object.IsFoundByContent()) return ContiguousRuns(*volume_, object);
    std::vector<SectorRun> runs;
    if (fat_.empty()) return runs;
    DataMap map;
    // A fresh map is built here, leaving lastMap_ and its lock untouched.
    MapObjectData(object, map);
    const uint64_t perCluster = bytesPerCluster_ / kSectorSize;
    for (const Run& run : map.runs) AppendRun(runs, ClusterPosition(run.first) / kSectorSize, run.count * perCluster);
    // Cuts the runs to the size in 512-byte sectors. For example, 5000 bytes keeps 10 sectors.
    if (object.SizeKnown() && object.size != 0) TrimRuns(runs, (object.size + kSectorSize - 1) / kSectorSize);
    return runs;
}

}  // namespace vx
