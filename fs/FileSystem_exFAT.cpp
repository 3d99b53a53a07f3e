// CFileSystem_exFAT: the boot region, the FAT, the allocation bitmap and the
// reads of found objects. The directory walk is in ExFatDirectory.cpp.
#include "fs/FileSystem_exFAT.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_set>

#include "device/Volume.h"
#include "fs/ExFatLayout.h"
#include "fs/FatTime.h"
#include "fs/ObjectRuns.h"

namespace vx {

namespace {

// Caps the bytes of a single volume read: LoadFat reads the FAT in pieces of this many bytes (2048
// sectors of 512), and ReadRuns never asks for more in one call.
constexpr uint64_t kReadPieceBytes = 1u << 20;  // one ReadSectors call at most
// Both constants count 100-nanosecond ticks: 10 ms is 100000 of them and a minute is 600000000.
constexpr uint64_t kTicksPer10Ms = 100000;
constexpr uint64_t kTicksPerMinute = 600000000;
// Cluster numbers double as object ids, which are positive 32-bit numbers.
constexpr uint32_t kMaxUsableClusters = 0x7FFFFFF0u;


}  // namespace

CFileSystem_exFAT::CFileSystem_exFAT(CVolume* volume, ILog& log) : CFileSystem(volume, log) {}

CFileSystem_exFAT::~CFileSystem_exFAT() = default;

// The size test comes first, so the volume's check never reads past a span shorter than one
// 512-byte sector.
bool CFileSystem_exFAT::IsBootSector(ByteSpan s) {
    return s.size() >= kSectorSize && CVolume::IsExFatBootSector(s.data());
}

// Sums the first kChecksumSector sectors of a boot region. The bytes skipped are the two
// volume-flags bytes and the percent-in-use byte, the fields that exFAT leaves out of this
// checksum.
uint32_t CFileSystem_exFAT::BootChecksum(ByteSpan region, uint32_t bytesPerSector) {
    // A region shorter than the checksum sectors is summed only as far as it goes.
    const size_t bytes = std::min<size_t>(region.size(), size_t(bytesPerSector) * exfat::kChecksumSector);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        if (i == exfat::kVolumeFlags || i == exfat::kVolumeFlags + 1 || i == exfat::kPercentInUse) continue;
        // Rotates right by one, then adds the byte. For example, sum 3 with byte 0 gives
        // 0x80000000 + 1.
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + region[i];
    }
    return sum;
}

// Uses the same rotate-and-add as BootChecksum, but on 16 bits over a whole directory entry set.
// The two checksum bytes themselves are skipped.
uint16_t CFileSystem_exFAT::SetChecksum(ByteSpan set, bool asLive) {
    uint16_t sum = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        if (i == exfat::kSetChecksum || i == exfat::kSetChecksum + 1) continue;
        uint8_t b = set[i];
        // With asLive, each entry's type byte has its in-use bit set before it is summed. A set
        // whose in-use bits were cleared can then be checked against the checksum it carried while
        // it was live.
        if (asLive && i % exfat::kEntrySize == exfat::kEntryType) b |= exfat::kTypeInUse;
        sum = uint16_t(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
    }
    return sum;
}

// The high half of `stamp` holds the DOS date and the low half holds the time. Returns 0 when the
// date cannot be converted or the result would fall before tick 0.
uint64_t CFileSystem_exFAT::TimestampToFileTime(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset) {
    uint64_t t = DosDateTimeToFileTime(uint16_t(stamp >> 16), uint16_t(stamp & 0xFFFF));
    if (t == 0) return 0;
    // The 10 ms count adds up to 1.99 s. Values of 200 and above are ignored rather than added.
    if (tenMs < 200) t += uint64_t(tenMs) * kTicksPer10Ms;
    if (utcOffset & exfat::kUtcOffsetValid) {
        // The offset is a 7-bit two's-complement count of quarter hours. For example, 0x7C gives
        // 124, then 124 - 128 = -4, which is minus one hour. The shift is then negative, so
        // subtracting it adds an hour to the stamp.
        int quarters = utcOffset & 0x7F;
        if (quarters & 0x40) quarters -= 0x80;
        const int64_t shift = int64_t(quarters) * 15 * int64_t(kTicksPerMinute);
        // The stamp is local time at that offset; UTC is the stamp minus it.
        if (shift > 0 && uint64_t(shift) > t) return 0;
        t = uint64_t(int64_t(t) - shift);
    }
    return t;
}

// Returns the byte offset of the boot region to use: 0 for the main one, the backup's offset, or
// ~0 when neither can be used. *mainDamaged is left false only when the main region passes its
// checksum.
uint64_t CFileSystem_exFAT::FindUsableBootRegion(const std::function<bool(uint64_t, uint8_t*)>& read512,
                                                 bool* mainDamaged) {
    // Reads a whole region of kBootRegionSectors sectors of 2^shift bytes in 512-byte pieces. It
    // accepts the region only when every 32-bit word of its checksum sector equals the computed
    // sum.
    auto regionValid = [&](uint64_t at, uint32_t shift) {
        const uint32_t bytesPerSector = 1u << shift;
        std::vector<uint8_t> region(size_t(bytesPerSector) * exfat::kBootRegionSectors);
        for (size_t done = 0; done < region.size(); done += kSectorSize)
            if (!read512(at + done, region.data() + done)) return false;
        const uint32_t sum = BootChecksum(ByteSpan(region), bytesPerSector);
        ByteSpan check(region.data() + size_t(bytesPerSector) * exfat::kChecksumSector, bytesPerSector);
        for (size_t i = 0; i < check.size(); i += 4)
            if (le32(check, i) != sum) return false;
        return true;
    };
    uint8_t sector[kSectorSize];
    bool mainSector = false;
    if (mainDamaged) *mainDamaged = false;
    if (read512(0, sector) && IsBootSector(ByteSpan(sector, kSectorSize))) {
        mainSector = true;
        const uint32_t shift = sector[exfat::kBytesPerSectorShift];
        // The shift is range-checked first, because it sizes the region buffer that regionValid
        // allocates.
        if (shift >= exfat::kMinBytesPerSectorShift && shift <= exfat::kMaxBytesPerSectorShift && regionValid(0, shift))
            return 0;
    }
    if (mainDamaged) *mainDamaged = true;
    // The backup's position depends on the sector size, so each valid shift is tried in turn. For
    // example, shift 9 looks at kBackupBootRegion*512 bytes and shift 12 at
    // kBackupBootRegion*4096.
    for (uint32_t shift = exfat::kMinBytesPerSectorShift; shift <= exfat::kMaxBytesPerSectorShift; ++shift) {
        const uint64_t at = uint64_t(exfat::kBackupBootRegion) << shift;
        if (!read512(at, sector) || !IsBootSector(ByteSpan(sector, kSectorSize))) continue;
        // A boot sector whose own shift differs from the one tried would not have its backup at
        // this offset, so it is skipped.
        if (sector[exfat::kBytesPerSectorShift] != shift) continue;
        if (regionValid(at, shift)) return at;
    }
    // Neither region sums up: a main boot sector that still looks right is
    // better than nothing.
    return mainSector ? 0 : ~0ull;
}

// Given a boot sector found at byte `at`, returns where its volume starts: `at` itself, or one
// region earlier when `at` is a backup whose main sector is gone. Returns kSizeUnknown when an
// intact boot sector with the same shift lies one region earlier.
uint64_t CFileSystem_exFAT::VolumeStartOfBootSector(const std::function<bool(uint64_t, uint8_t*)>& read512,
                                                   uint64_t at) {
    uint8_t sector[kSectorSize];
    // When the sector cannot be read or is not a boot sector, `at` is returned unchanged.
    if (!read512(at, sector) || !IsBootSector(ByteSpan(sector, kSectorSize))) return at;
    const uint32_t shift = sector[exfat::kBytesPerSectorShift];
    const uint64_t bytesPerSector = 1ull << shift;
    const uint64_t region = bytesPerSector * exfat::kBootRegionSectors;
    // There is no room for a region before `at`, so it can only be a main boot sector.
    if (at < region) return at;
    uint8_t before[kSectorSize];
    if (read512(at - region, before) && IsBootSector(ByteSpan(before, kSectorSize)) &&
        before[exfat::kBytesPerSectorShift] == shift)
        return kSizeUnknown;
    // The main region's checksum sector lies just before a backup boot
    // sector; it carries the checksum of the region that follows it, which
    // is the same as the main one's.
    std::vector<uint8_t> own(size_t(bytesPerSector) * exfat::kChecksumSector);
    // Reads the checksum-covered sectors of the region starting at `at`, so their sum can be
    // compared with the sector just before `at`.
    for (size_t done = 0; done < own.size(); done += kSectorSize)
        if (!read512(at + done, own.data() + done)) return at;
    const uint32_t sum = BootChecksum(ByteSpan(own), uint32_t(bytesPerSector));
    if (!read512(at - bytesPerSector, before)) return at;
    // Only the first 512 bytes of that preceding sector are compared. Any mismatch means `at` is
    // taken as a main boot sector.
    for (size_t i = 0; i < kSectorSize; i += 4)
        if (le32(ByteSpan(before, kSectorSize), i) != sum) return at;
    return at - region;
}

int CFileSystem_exFAT::SetupParameters() {
    // Takes a byte offset and reads the 512-byte sector holding it. It succeeds only when a full
    // sector comes back.
    auto read512 = [this](uint64_t at, uint8_t* out) { return volume_->ReadSectors(out, at / kSectorSize, 1) >= kSectorSize; };
    bool mainDamaged = false;
    const uint64_t at = FindUsableBootRegion(read512, &mainDamaged);
    if (at == ~0ull) {
        log_.LogError("exFAT: neither the main nor the backup boot region is usable");
        return 0;
    }
    usedBackup_ = at != 0;
    if (usedBackup_) log_.LogError("exFAT: the main boot region is damaged, the backup boot region is used");
    else if (mainDamaged) log_.LogError("exFAT: the boot region checksum does not match, the boot sector is used as it is");
    regionStart_ = at;
    bootRegion_.assign(kSectorSize, 0);
    // Only the first 512-byte sector of the chosen region is kept. Every geometry field below is
    // read from it.
    if (!read512(at, bootRegion_.data())) return 0;
    ByteSpan b(bootRegion_);

    const uint32_t bpsShift = le8(b, exfat::kBytesPerSectorShift);
    const uint32_t spcShift = le8(b, exfat::kSectorsPerClusterShift);
    const uint32_t fats = le8(b, exfat::kNumberOfFats);
    const uint64_t fatOffset = le32(b, exfat::kFatOffset);
    const uint64_t fatLength = le32(b, exfat::kFatLength);
    const uint64_t heapOffset = le32(b, exfat::kClusterHeapOffset);
    const uint32_t clusters = le32(b, exfat::kClusterCount);
    const uint64_t volumeLength = le64(b, exfat::kVolumeLength);
    rootCluster_ = le32(b, exfat::kRootCluster);
    // Sector and cluster shifts outside the exFAT limits would make the shifts below meaningless,
    // so the volume is refused.
    if (bpsShift < exfat::kMinBytesPerSectorShift || bpsShift > exfat::kMaxBytesPerSectorShift ||
        bpsShift + spcShift > exfat::kMaxClusterShift) {
        log_.LogError("exFAT boot sector: sector shift %u and cluster shift %u are not valid", bpsShift, spcShift);
        return 0;
    }
    // The FAT must lie past both boot regions. The cluster heap must start after every FAT copy.
    if (fats < 1 || fats > 2 || fatOffset < 2 * exfat::kBootRegionSectors || fatLength == 0 ||
        heapOffset < fatOffset + fatLength * fats || clusters == 0 || clusters > exfat::kMaxClusterCount) {
        log_.LogError("exFAT boot sector: the FAT (%llu sectors at %llu) and cluster heap (%u clusters at %llu) "
                            "do not describe a volume",
                            (unsigned long long)fatLength, (unsigned long long)fatOffset, clusters,
                            (unsigned long long)heapOffset);
        return 0;
    }
    bytesPerSector_ = 1u << bpsShift;
    bytesPerCluster_ = 1u << (bpsShift + spcShift);
    fatOffset_ = fatOffset << bpsShift;
    heapOffset_ = heapOffset << bpsShift;

    // The volume ends where the boot sector says, or where the source ends
    // when that comes first; clusters beyond it cannot be read.
    uint64_t available = volumeLength < (1ull << (64 - bpsShift)) ? volumeLength << bpsShift : ~0ull;
    if (auto reader = volume_->Reader()) {
        const uint64_t size = reader->Size();
        // The source size is measured from the volume's start. A size of 0 means it is unknown,
        // and then no clamp is applied.
        const uint64_t source = size > volume_->startOffset ? size - volume_->startOffset : 0;
        if (source != 0) available = std::min(available, source);
    }
    const uint64_t heapClusters = available > heapOffset_ ? (available - heapOffset_) / bytesPerCluster_ : 0;
    const uint64_t fatBytes = std::min(fatLength << bpsShift, available > fatOffset_ ? available - fatOffset_ : 0);
    // FAT entries 0 and 1 do not describe heap clusters. For example, a 4096-byte FAT of 4-byte
    // entries has 1024 entries, which cover 1022 clusters.
    const uint64_t fatClusters = fatBytes / exfat::kFatEntrySize > 2 ? fatBytes / exfat::kFatEntrySize - 2 : 0;
    // The usable count is the smallest of four limits: the boot sector's count, what the readable
    // heap holds, what the readable FAT covers, and the object-id limit.
    clusterCount_ = uint32_t(std::min<uint64_t>({clusters, heapClusters, fatClusters, kMaxUsableClusters}));
    if (clusterCount_ < clusters)
        log_.LogError("exFAT: the boot sector counts %u clusters, %u of them can be read", clusters,
                            clusterCount_);
    if (clusterCount_ == 0) return 0;
    // The FAT length is recomputed to cover only the usable clusters plus the two leading entries.
    fatLength_ = (uint64_t(clusterCount_) + 2) * exfat::kFatEntrySize;

    // The descriptor counts in the 512-byte reading unit.
    volume_->sectorsPerCluster = bytesPerCluster_ / kSectorSize;
    volume_->bytesPerCluster = bytesPerCluster_;
    return 1;
}

int CFileSystem_exFAT::LoadFat() {
    try {
        // The buffer is rounded up to whole 512-byte sectors, so 1000 bytes become 1024. Sectors
        // that cannot be read stay zero, and a zero entry ends a chain in MapData.
        fat_.assign(size_t((fatLength_ + kSectorSize - 1) / kSectorSize * kSectorSize), 0);
    } catch (const std::bad_alloc&) {
        log_.LogError("Can't allocate memory!");
        return 0;
    }
    const uint64_t first = fatOffset_ / kSectorSize;
    const uint64_t sectors = fat_.size() / kSectorSize;
    const uint64_t piece = kReadPieceBytes / kSectorSize;
    uint64_t unreadable = 0;
    // Each piece is read in one call. When that call fails, the piece is retried sector by sector
    // so that only the bad sectors are lost. If Running() turns false, the loop stops and the FAT
    // stays partly read, yet the method still returns 1.
    for (uint64_t done = 0; done < sectors && Running(); done += piece) {
        const uint64_t count = std::min(piece, sectors - done);
        if (volume_->ReadSectors(fat_.data() + done * kSectorSize, first + done, count) != 0) continue;
        for (uint64_t k = 0; k < count && Running(); ++k)
            if (volume_->ReadSectors(fat_.data() + (done + k) * kSectorSize, first + done + k, 1) == 0) ++unreadable;
    }
    if (unreadable)
        log_.LogError("CFileSystem_exFAT: %llu FAT sector(s) not readed, their chains end there",
                            (unsigned long long)unreadable);
    return 1;
}

// Reads the 32-bit little-endian entry for cluster c.
uint32_t CFileSystem_exFAT::FatEntry(uint32_t c) const { return le32(ByteSpan(fat_), size_t(c) * exfat::kFatEntrySize); }

// Numbers outside the heap are reported as in use. Until the bitmap is loaded, a nonzero FAT entry
// stands for allocation.
bool CFileSystem_exFAT::IsAllocated(uint32_t c) const {
    if (c < exfat::kFirstCluster || c - exfat::kFirstCluster >= clusterCount_) return true;
    if (!haveBitmap_) return FatEntry(c) != 0;
    const uint32_t i = c - exfat::kFirstCluster;
    // Bits run from the least significant bit of each byte. For example, cluster 10 is i = 8,
    // which is bit 0 of byte 1.
    return i / 8 < allocated_.size() && (allocated_[i / 8] >> (i % 8)) & 1;
}

// Cluster 2 is the first cluster of the heap.
uint64_t CFileSystem_exFAT::ClusterPosition(uint32_t c) const {
    return heapOffset_ + uint64_t(c - exfat::kFirstCluster) * bytesPerCluster_;
}

int CFileSystem_exFAT::LoadAllocationBitmap(uint32_t first, uint64_t length) {
    // One bit per cluster, rounded up to whole bytes. For example, 1000 clusters need 125 bytes.
    const uint64_t need = (uint64_t(clusterCount_) + 7) / 8;
    if (first < exfat::kFirstCluster || first - exfat::kFirstCluster >= clusterCount_ || length < need) {
        log_.LogError("exFAT: the allocation bitmap (cluster %u, %llu bytes) does not cover the volume", first,
                            (unsigned long long)length);
        return 0;
    }
    std::vector<Run> runs;
    // With neither flag set, the bitmap is read through its FAT chain. When its first FAT entry is
    // 0, it is read as one run from its first cluster.
    MapData(first, need, false, false, runs);
    std::vector<uint8_t> bits(size_t(need), 0);
    if (ReadRuns(runs, bits.data(), 0, need) < need) {
        log_.LogError("exFAT: the allocation bitmap could not be read");
        return 0;
    }
    allocated_ = std::move(bits);
    haveBitmap_ = true;
    CBitArray& bitmap = volume_->clusterBitmap;
    // The volume bitmap is indexed by cluster number. Clusters 0 and 1 are not in the heap, so
    // they are marked used.
    bitmap.SetSize(uint64_t(clusterCount_) + exfat::kFirstCluster, false);
    bitmap.Set(0, true);
    bitmap.Set(1, true);
    for (uint32_t i = 0; i < clusterCount_; ++i)
        if ((allocated_[i / 8] >> (i % 8)) & 1) bitmap.Set(uint64_t(i) + exfat::kFirstCluster, true);
    return 1;
}

// Fills `runs` with the cluster runs holding `length` bytes from cluster `first`. It needs
// ceil(length / bytesPerCluster_) clusters, capped at the cluster count; for example, 10000 bytes
// at 4096 per cluster need 3. Out-of-range input leaves `runs` empty.
void CFileSystem_exFAT::MapData(uint32_t first, uint64_t length, bool contiguous, bool deleted,
                                std::vector<Run>& runs) const {
    runs.clear();
    const uint32_t end = clusterCount_ + exfat::kFirstCluster;
    if (first < exfat::kFirstCluster || first >= end || length == 0 || bytesPerCluster_ == 0) return;
    const uint64_t want = std::min<uint64_t>((length + bytesPerCluster_ - 1) / bytesPerCluster_, clusterCount_);
    auto add = [&](uint32_t c) {
        // A cluster that directly follows the last run extends that run, so a chain of 5, 6, 7
        // becomes one run of 3.
        if (!runs.empty() && runs.back().first + runs.back().count == c) ++runs.back().count;
        else runs.push_back(Run{c, 1});
    };
    // A contiguous file, or a live file whose first FAT entry is 0, is one run from `first`. That
    // run is cut at the end of the heap.
    if (contiguous || (!deleted && FatEntry(first) == 0)) {
        const uint64_t count = std::min<uint64_t>(want, end - first);
        runs.push_back(Run{first, uint32_t(count)});
        return;
    }
    uint64_t taken = 0;
    if (!deleted) {
        std::unordered_set<uint32_t> seen;
        // Follows the chain until enough clusters are taken or an entry leads outside the heap,
        // such as an end-of-chain value or a zeroed entry.
        for (uint32_t c = first; taken < want && c >= exfat::kFirstCluster && c < end; c = FatEntry(c)) {
            // The check is skipped for a one-cluster object, because there a repeat cannot happen.
            if (want > 1 && !seen.insert(c).second) break;  // a loop in the FAT
            add(c);
            ++taken;
        }
        return;
    }
    // A deleted chain is gone from the FAT: its data is taken from the first
    // cluster on over the clusters that are free, since the ones in use
    // belong to files that still exist.
    for (uint32_t c = first; c < end && taken < want; ++c) {
        // The first cluster is always taken, even when it is marked in use.
        if (c != first && IsAllocated(c)) continue;
        add(c);
        ++taken;
    }
}

uint32_t CFileSystem_exFAT::ReadContiguous(uint64_t position, uint8_t* out, uint32_t size) {
    return ReadVolumeBytes(position, out, size, "CFileSystem_exFAT.FileRead");
}

// `offset` counts bytes into the runs laid end to end. Returns the bytes read, and stops at the
// first short read. For example, with runs {5,2} and {9,1} at 4096 bytes per cluster, offset 9000
// skips the first run (8192 bytes) and starts 808 bytes into cluster 9.
uint64_t CFileSystem_exFAT::ReadRuns(const std::vector<Run>& runs, uint8_t* out, uint64_t offset, uint64_t size) {
    uint64_t done = 0;
    uint64_t runStart = 0;
    for (const Run& run : runs) {
        const uint64_t runBytes = uint64_t(run.count) * bytesPerCluster_;
        while (done < size && offset + done < runStart + runBytes) {
            const uint64_t inner = offset + done - runStart;
            const uint32_t want = uint32_t(std::min<uint64_t>({size - done, runBytes - inner, kReadPieceBytes}));
            const uint32_t got = ReadContiguous(ClusterPosition(run.first) + inner, out + done, want);
            done += got;
            if (got < want) return done;
        }
        if (done == size) break;
        runStart += runBytes;
    }
    return done;
}

uint32_t CFileSystem_exFAT::FileRead(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) {
    if (size == 0 || !buffer) return 0;
    try {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        if (object.IsFoundByContent()) return ReadContiguous(object.start + offset, out, size);
        if (fat_.empty() || !object.SizeKnown() || offset >= object.size) return 0;
        // The request is clipped to the file's end. For example, size 5000, offset 4096 and
        // request 4096 give 904 bytes.
        const uint32_t wanted = uint32_t(std::min<uint64_t>(size, object.size - offset));
        const bool deleted = object.IsDeleted();
        uint64_t valid = object.size;
        {
            // The valid length recorded for this cluster, size and deleted state, when there is
            // one, limits what is read from disk. Bytes past it are zero-filled.
            std::lock_guard lock(validMutex_);
            auto it = validLength_.find({object.cluster, object.size, deleted});
            if (it != validLength_.end()) valid = it->second;
        }
        uint32_t delivered = 0;
        if (offset < valid) {
            const uint32_t fromDisk = uint32_t(std::min<uint64_t>(wanted, valid - offset));
            // readMutex_ guards the cached runs. Repeated reads of the same object with the same
            // flags reuse lastRuns_ instead of mapping again.
            std::lock_guard lock(readMutex_);
            const uint16_t how = uint16_t((object.attributes & kAttrContiguous) | (deleted ? 1 : 0));
            const std::tuple<uint64_t, uint64_t, uint16_t> key{object.cluster, object.size, how};
            if (key != lastKey_) {
                MapData(uint32_t(object.cluster), object.size, object.attributes & kAttrContiguous, deleted, lastRuns_);
                lastKey_ = key;
            }
            delivered = uint32_t(ReadRuns(lastRuns_, out, offset, fromDisk));
            // On a short disk read, only the bytes actually read are returned; no zeros are added
            // after them.
            if (delivered < fromDisk) return delivered;
        }
        // Past the valid data length the file holds zeros, whatever the disk has there.
        std::memset(out + delivered, 0, wanted - delivered);
        return wanted;
    } catch (const std::exception&) {
        // Any standard exception during the read is logged with its offset and turns into 0 bytes
        // read.
        log_.LogError("CFileSystem_exFAT.FileRead.Except read at: %lld", (long long)offset);
        return 0;
    }
}

// Converts the cluster runs that MapData yields into 512-byte sector runs. They are then trimmed
// to the object's size in sectors; for example, 5000 bytes become 10 sectors.
std::vector<SectorRun> CFileSystem_exFAT::SectorRuns(const FoundObject& object) {
    if (object.IsFoundByContent()) return ContiguousRuns(*volume_, object);
    std::vector<SectorRun> runs;
    if (fat_.empty() || !object.SizeKnown() || object.size == 0) return runs;
    std::vector<Run> map;
    MapData(uint32_t(object.cluster), object.size, object.attributes & kAttrContiguous, object.IsDeleted(), map);
    const uint64_t perCluster = bytesPerCluster_ / kSectorSize;
    for (const Run& run : map) AppendRun(runs, ClusterPosition(run.first) / kSectorSize, run.count * perCluster);
    TrimRuns(runs, (object.size + kSectorSize - 1) / kSectorSize);
    return runs;
}

}  // namespace vx
