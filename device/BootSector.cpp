// Boot sectors and partition tables: what a volume holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <vector>

#include "common/Bytes.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "device/BootSectorLayout.h"
#include "device/LocalComputer.h"
#include "device/PartitionTable.h"
#include "device/Volume.h"
#include "settings/EventLog.h"

namespace vx {

namespace {

// The range is checked first, so a buffer too short for the field gives false instead of a read
// past its end.
bool HasText(ByteSpan b, size_t offset, const char (&text)[9]) {
    return InRange(b, offset, boot::kSystemIdLength) && std::memcmp(b.data() + offset, text, boot::kSystemIdLength) == 0;
}

// DetectFileSystem's FAT12 and FAT16 results (1 and 4) both fall in this family. A code in it
// makes ParseBootSector read the FAT16 serial and label offsets.
bool IsFat1216Family(uint32_t code) {
    switch (code) {
        case 1: case 4: case 6: case 14: case 17: case 134: return true;
        default: return false;
    }
}

// DetectFileSystem's FAT32 result (11) falls here. A code in it selects the FAT32 offsets for
// serial and label.
bool IsFat32Family(uint32_t code) {
    switch (code) {
        case 11: case 12: case 139: case 140: return true;
        default: return false;
    }
}

// The 11-byte label of a FAT boot sector; trailing spaces stay, a NUL ends it.
std::string FatLabel(ByteSpan b, size_t offset) {
    // An out-of-range field gives an empty label. For "DATA" followed by seven spaces, all eleven
    // bytes are returned, and callers trim them.
    if (!InRange(b, offset, boot::kLabelLength)) return {};
    ByteSpan field = b.subspan(offset, boot::kLabelLength);
    size_t length = 0;
    while (length < field.size() && field[length] != 0) ++length;
    return AnsiToUtf8(field.first(length));
}

// A boot sector that is unreadable, foreign or damaged states no size: the
// volume is as long as its table entry or its source says, so that a scan
// still reads all of it.
void SizeFromSource(CVolume& volume) {
    // Only fills a size that is still zero. Example: totalBytes 1,048,576 gives 2048 sectors.
    if (volume.totalSectors == 0 && volume.totalBytes != 0) volume.totalSectors = volume.totalBytes / kSectorSize;
}

// A boot sector that is damaged or unreadable leaves its backup: FAT32's in
// its reserved area, NTFS's in the volume's last sector (of 512 to 4096
// bytes). The first copy that checks out goes into the boot buffer.
bool TakeBackupBootSector(CVolume& volume) {
    // A non-zero position means a backup is already in use, so no second search is made over it.
    if (volume.bootSectorPosition != 0) return false;  // a backup already
    // An unknown type code (0) tries both the FAT32 and the NTFS location.
    const bool fat32 = volume.typeCode == 0 || IsFat32Family(volume.typeCode);
    const bool ntfs = volume.typeCode == 0 || volume.typeCode == 7;
    if (!fat32 && !ntfs) return false;
    uint64_t size = volume.totalBytes;
    // A descriptor with no size yet takes the reader's size, because the NTFS copy is found from
    // the end of the source.
    if (size == 0)
        if (std::shared_ptr<ISectorReader> reader = volume.Reader()) size = reader->Size();
    std::array<uint8_t, kSectorSize> copy{};
    ByteSpan c(copy);
    auto holds = [&](uint64_t position, uint32_t bytesPerSector, uint32_t code) {
        // Positions are multiples of a sector size of at least 512, so dividing by 512 is exact.
        // The copy must be readable, detect as the expected type, not be exFAT, and state the
        // sector size being tried.
        return volume.ReadSectors(copy.data(), position / kSectorSize, 1) >= kSectorSize &&
               CVolume::DetectFileSystem(copy.data()) == code && !CVolume::IsExFatBootSector(copy.data()) &&
               le16(c, boot::kBytesPerSector) == bytesPerSector;
    };
    // Sizes 512, 1024, 2048 and 4096 are tried in turn, and the first copy that checks out wins.
    // Example: a 1,000,000,000-byte source at 512 gives 1,953,125 sectors, so the NTFS copy is
    // looked for at byte 999,999,488.
    for (uint32_t bytesPerSector = 512; bytesPerSector <= 4096; bytesPerSector *= 2) {
        uint64_t position = 0;
        const uint64_t fatCopy = uint64_t(boot::kFat32BackupSectorUsual) * bytesPerSector;
        const uint64_t sectors = size / bytesPerSector;
        // The FAT32 copy must also name the usual backup sector itself, which rules out a stray
        // FAT32 sector at that place.
        if (fat32 && holds(fatCopy, bytesPerSector, 11) &&
            le16(c, boot::kFat32BackupSector) == boot::kFat32BackupSectorUsual)
            position = fatCopy;
        else if (ntfs && sectors > 1 && holds((sectors - 1) * bytesPerSector, bytesPerSector, 7) &&
                 le64(c, boot::kNtfsTotalSectors) < sectors)
            position = (sectors - 1) * bytesPerSector;
        if (position == 0) continue;
        volume.bootSectorPosition = position;
        // If the backup cannot be read, the position is reset to 0, so the next read takes sector
        // 0 again.
        if (volume.ReadBootSector() == 0) {
            volume.bootSectorPosition = 0;
            return false;
        }
        EventLog().LogError("The boot sector of [%s] is damaged; its backup at byte %llu is used",
                            volume.DisplayName().c_str(), (unsigned long long)position);
        return true;
    }
    return false;
}

// 2 MiB, the largest cluster NTFS allows.
constexpr uint64_t kMaxNtfsClusterSectors = 4096;

// True for powers of two from 512 to 4096. 1024 passes. 1536 fails, because 1536 & 1535 = 1024.
bool IsSectorSize(uint32_t bytes) { return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0; }

}  // namespace

// Requires the name, the boot signature and an all-zero region, then limits the sector shift and
// the sum of the sector and cluster shifts.
bool CVolume::IsExFatBootSector(const uint8_t* buffer) {
    ByteSpan s(buffer, kSectorSize);
    if (std::memcmp(s.data() + exfat::kFileSystemName, exfat::kFileSystemNameText, exfat::kFileSystemNameLength) != 0)
        return false;
    if (le16(s, exfat::kBootSignature) != boot::kSignatureValue) return false;
    for (size_t i = 0; i < exfat::kMustBeZeroLength; ++i)
        if (s[exfat::kMustBeZero + i] != 0) return false;
    const uint32_t bpsShift = s[exfat::kBytesPerSectorShift];
    return bpsShift >= exfat::kMinBytesPerSectorShift && bpsShift <= exfat::kMaxBytesPerSectorShift &&
           bpsShift + s[exfat::kSectorsPerClusterShift] <= exfat::kMaxClusterShift;
}

uint32_t CVolume::DetectFileSystem(const uint8_t* buffer) {
    ByteSpan b(buffer, kSectorSize);
    uint32_t code = 0;
    // exFAT is reported as 7, like NTFS. SetFileSystemName tells them apart through the exfat
    // flag.
    if (IsExFatBootSector(buffer)) return 7;
    // Independent tests; a later match wins, so a FAT string beats an NTFS id.
    if (HasText(b, boot::kNtfsSystemId, "NTFS    ")) code = 7;
    if (HasText(b, boot::kFat32SystemId, "FAT32   ")) code = 11;
    if (HasText(b, boot::kFat16SystemId, "FAT16   ")) code = 4;
    if (HasText(b, boot::kFat16SystemId, "FAT12   ")) code = 1;
    return code;
}

std::string CVolume::ForeignContent() {
    // Rounds up to whole sectors. Example: a 1000-byte probe reads 1024 bytes, and a 1024-byte
    // probe reads 1536, because an exact multiple still gains one sector.
    std::vector<uint8_t> head(boot::kForeignProbeBytes + kSectorSize - boot::kForeignProbeBytes % kSectorSize, 0);
    // An empty source is not read at all.
    const uint32_t got = totalBytes == 0 ? 0 : ReadSectors(head.data(), 0, head.size() / kSectorSize);
    if (got == 0) return totalBytes == 0 ? "an empty source" : "an unreadable start";
    ByteSpan b(head.data(), got);
    // Compares only inside the bytes actually read, so a short read never matches past its end.
    auto has = [&](size_t offset, const char* text, size_t length) {
        return InRange(b, offset, length) && std::memcmp(b.data() + offset, text, length) == 0;
    };
    // The first match wins. The zeros-only test comes after every magic check, so a recognised
    // file system is never reported as zeros.
    if (le16(b, boot::kExtMagic) == boot::kExtMagicValue) return "ext2/ext3/ext4";
    if (has(boot::kXfsMagic, "XFSB", 4)) return "XFS";
    if (has(boot::kBtrfsMagic, "_BHRfS_M", 8)) return "Btrfs";
    if (has(boot::kLuksMagic, "LUKS\xBA\xBE", 6)) return "LUKS encryption";
    if (has(boot::kIso9660Id, "CD001", 5)) return "ISO 9660";
    if (has(boot::kHfsPlusMagic, "H+", 2) || has(boot::kHfsPlusMagic, "HX", 2)) return "HFS+";
    if (std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; })) return "zeros only";
    return "an unknown file system";
}

// An unknown code sets "Unknown" but leaves the ntfs flag as it was.
void CVolume::SetFileSystemName(uint32_t code) {
    switch (code) {
        case 1: fileSystemName = "FAT12"; ntfs = 0; break;
        case 4: case 6: fileSystemName = "FAT16"; ntfs = 0; break;
        case 11: case 12: fileSystemName = "FAT32"; ntfs = 0; break;
        case 7: case 128:
            fileSystemName = exfat ? "exFAT" : "NTFS";
            ntfs = exfat ? 0 : 1;
            break;
        default: fileSystemName = "Unknown"; break;
    }
}

// Returns kBootSectorUnreadable only when neither sector 0 nor a backup can be read, and 1
// otherwise. A throw during parsing also returns 1, with whatever fields were filled before it.
int CVolume::ParseBootSector() {
    if (ReadBootSector() == 0 && !TakeBackupBootSector(*this)) {
        SizeFromSource(*this);
        return kBootSectorUnreadable;
    }
    try {
        ByteSpan b(bootBuffer.data(), kSectorSize);
        std::memcpy(oemName.data(), b.data() + boot::kOemName, boot::kOemNameLength);
        uint32_t detected = DetectFileSystem(bootBuffer.data());
        // exFAT keeps a backup of its boot region 12 sectors on; a damaged
        // main boot sector leaves the volume readable through it.
        std::array<uint8_t, kSectorSize> exfatBoot{};
        exfat = IsExFatBootSector(bootBuffer.data()) ? 1 : 0;
        if (exfat) std::memcpy(exfatBoot.data(), bootBuffer.data(), kSectorSize);
        // A sector 0 that holds a partition table is a disk's: its sector 12
        // may be the start of a partition, not a backup boot region.
        bool partitionTable = le16(b, boot::kSignature) == boot::kSignatureValue;
        // The signature alone is not enough: the sector counts as a table only if some entry's
        // type byte is non-zero.
        if (partitionTable) {
            partitionTable = false;
            for (size_t i = 0; i < boot::kPartitionEntryCount; ++i)
                if (b[boot::kPartitionEntries + i * boot::kPartitionEntrySize + boot::kEntryType] != 0)
                    partitionTable = true;
        }
        // The backup boot sector is tried only for a sector that was read but is unrecognised and
        // is not a partition table.
        if (detected == 0 && !partitionTable && TakeBackupBootSector(*this)) detected = DetectFileSystem(bootBuffer.data());
        if (detected == 0 && !partitionTable && (typeCode == 0 || typeCode == 7)) {
            // Probes the exFAT backup region for each sector shift. With the backup 12 sectors on,
            // shift 9 reads 512-byte sector 12, and shift 12 reads sector (12 << 12) / 512 = 96.
            for (uint32_t shift = exfat::kMinBytesPerSectorShift; shift <= exfat::kMaxBytesPerSectorShift; ++shift) {
                const uint64_t sector = (uint64_t(exfat::kBackupBootRegion) << shift) / kSectorSize;
                if (ReadSectors(exfatBoot.data(), sector, 1) < kSectorSize) continue;
                // The backup must state the very shift it was found at, so a copy met at the wrong
                // scale is not taken.
                if (IsExFatBootSector(exfatBoot.data()) && exfatBoot[exfat::kBytesPerSectorShift] == shift) {
                    exfat = 1;
                    detected = 7;
                    break;
                }
            }
        }
        // What the boot sector shows overrides the type taken from a partition table entry.
        if (detected != 0 && detected != typeCode) typeCode = detected;
        // The exFAT and NTFS branches below may replace this with their own value in 512-byte
        // sectors.
        if (typeCode != 0 && b[boot::kSectorsPerCluster] != 0) sectorsPerCluster = b[boot::kSectorsPerCluster];
        // An image's size always comes from its reader, replacing any size set earlier.
        if (kind == VolumeKind::Image) {
            std::shared_ptr<ISectorReader> reader = Reader();
            if (reader) totalBytes = reader->Size();
            if (totalBytes != 0) totalSectors = totalBytes / kSectorSize;
        }
        // Sizes are kept in 512-byte sectors, whatever the volume's own sector size.
        const uint32_t ownSector = le16(b, boot::kBytesPerSector);
        // A 4096-byte sector gives a scale of 8. A missing or odd size such as 0 or 1536 keeps the
        // scale at 1.
        const uint64_t scale = IsSectorSize(ownSector) ? ownSector / kSectorSize : 1;
        auto fatFields = [&](size_t serialAt, size_t labelAt) {
            if (uint32_t serial = le32(b, serialAt)) serialNumber = serial;
            if (label.empty()) label = FatLabel(b, labelAt);
            // The large count is used first, then the small one. Example: 20480 sectors of 4096
            // bytes become 163,840 sectors of 512 bytes.
            if (totalSectors == 0) {
                totalSectors = le32(b, boot::kLargeSectors);
                if (totalSectors == 0) totalSectors = le16(b, boot::kSmallSectors);
                totalSectors *= scale;
                if (totalSectors == 0)
                    EventLog().LogError("boot_fat16->BPB.Large_Sectors == 0 && boot_fat16->BPB.Small_Sectors == 0");
            }
        };
        if (IsFat1216Family(typeCode)) {
            fatFields(boot::kFat16Serial, boot::kFat16Label);
        } else if (IsFat32Family(typeCode)) {
            fatFields(boot::kFat32Serial, boot::kFat32Label);
        } else if (exfat) {
            ByteSpan e(exfatBoot.data(), kSectorSize);
            if (uint32_t serial = le32(e, exfat::kSerialNumber)) serialNumber = serial;
            const uint32_t shift = e[exfat::kBytesPerSectorShift];
            // Converted to 512-byte sectors: shift 12 and cluster shift 3 give 1 << 6 = 64
            // sectors, which is 32 KiB.
            sectorsPerCluster = 1u << (shift + e[exfat::kSectorsPerClusterShift] - 9);
            const uint64_t length = le64(e, exfat::kVolumeLength);
            // The bound keeps length << shift from overflowing 64 bits. A longer stated length
            // leaves the size to the source.
            if (totalSectors == 0 && length < (1ull << (64 - shift))) totalSectors = (length << shift) / kSectorSize;
            SetFileSystemName(7);
        } else if (typeCode == 7 || typeCode == 135) {
            const uint64_t stated = le64(b, boot::kNtfsTotalSectors);
            // A stated count of 2^52 or more is ignored, which also keeps the multiplication by
            // scale from overflowing.
            if (totalSectors == 0 && stated < (uint64_t(1) << 52)) totalSectors = stated * scale;
            // Counted in 512-byte sectors, as every size here.
            const uint64_t perCluster = boot::NtfsSectorsPerCluster(b[boot::kSectorsPerCluster]) * scale;
            // Capped at 4096 sectors of 512 bytes, which is 2 MiB. A zero or larger result keeps
            // the earlier value.
            if (perCluster != 0 && perCluster <= kMaxNtfsClusterSectors) sectorsPerCluster = uint32_t(perCluster);
            // A serial whose high half is 0 is not taken.
            if (uint32_t high = le32(b, boot::kNtfsSerialHigh)) {
                serialNumberHigh = high;
                serialNumber = le32(b, boot::kNtfsSerialLow);
            }
        } else if (typeCode == 0) {
            // A sector 0 with no recognised file system is read as a disk, and its partition table
            // is scanned from sector 0.
            ScanPartitionTable(0);
        }
        if (totalBytes == 0 && totalSectors != 0) totalBytes = totalSectors * kSectorSize;
        SizeFromSource(*this);
        if (totalClusters == 0 && totalSectors != 0 && sectorsPerCluster != 0)
            totalClusters = totalSectors / sectorsPerCluster;
        // Uses the bytesPerSector member, which this function does not set.
        bytesPerCluster = sectorsPerCluster * bytesPerSector;
    } catch (const std::exception&) {
        // The descriptor keeps what was filled before the failure.
    }
    return 1;
}

namespace {

// A disk of 4096-byte logical sectors counts its MBR entries in them. A
// device says so itself; on an image the entries tell: none lands on a boot
// sector as it stands, and one does when scaled.
bool CountsLargeSectors(CVolume& disk, const PartitionWalk& walk) {
    // A size the device reports decides the matter. Only an image falls through to testing the
    // entries.
    if (disk.geometry.bytesPerSector != 0) return disk.geometry.bytesPerSector == kLargeSectorSize;
    constexpr uint64_t scale = kLargeSectorSize / kSectorSize;
    std::array<uint8_t, kSectorSize> sector{};
    auto bootAt = [&](uint64_t at) {
        return disk.ReadSectors(sector.data(), at, 1) >= kSectorSize && CVolume::DetectFileSystem(sector.data()) != 0;
    };
    // Example: an entry at sector 256 has no boot sector there, but sector 256 × 8 = 2048 holds
    // one. Large sectors are chosen only if no entry lands as stated and at least one lands when
    // scaled.
    bool plain = false, scaled = false;
    for (const PartitionEntry& entry : walk.entries) {
        plain = plain || bootAt(entry.sector);
        // The bound keeps the multiplication from overflowing.
        scaled = scaled || (entry.sector <= UINT64_MAX / scale && bootAt(entry.sector * scale));
    }
    return !plain && scaled;
}

}  // namespace

// Base 0 reads the disk's MBR or GUID table, and any other base walks a table at that sector.
// Damage is logged, entries are rescaled for 4096-byte logical sectors, and a found volume is
// added for each entry that no child already covers.
void CVolume::ScanPartitionTable(uint64_t base) {
    SectorFetch fetch = [this](uint64_t sector, uint8_t* out) {
        return ReadSectors(out, sector, 1) >= kSectorSize;
    };
    GuidTable gpt;
    PartitionWalk walk = base == 0 ? ReadDiskPartitions(fetch, totalSectors, &gpt)
                                   : WalkPartitionTable(fetch, base, totalSectors);
    if (walk.protective && !gpt.found)
        EventLog().LogError("No readable GUID partition table on [%s] behind its protective MBR", DisplayName().c_str());
    else if (gpt.primaryDamaged)
        EventLog().LogError("The GUID partition table header on [%s] is damaged; its backup at the end of the disk is used",
                            DisplayName().c_str());
    if (walk.damagedChain)
        EventLog().LogError("Damaged extended partition chain on [%s] at sector %llu, the rest of the chain is skipped",
                            DisplayName().c_str(), (unsigned long long)walk.damagedAt);
    // The GUID table's block size sets the geometry, and its entries are not rescaled here.
    if (gpt.found && gpt.blockSize == kLargeSectorSize) {
        geometry.bytesPerSector = kLargeSectorSize;
    } else if (base == 0 && !gpt.found && !walk.entries.empty() && CountsLargeSectors(*this, walk)) {
        constexpr uint64_t scale = kLargeSectorSize / kSectorSize;
        geometry.bytesPerSector = kLargeSectorSize;
        EventLog().LogText(Format("The partition table of [%s] counts sectors of %u bytes",
                                  DisplayName().c_str(), kLargeSectorSize));
        // Entries starting past the disk's end in large sectors, or whose length would overflow
        // when scaled, are dropped before the multiplication.
        std::erase_if(walk.entries, [&](const PartitionEntry& e) {
            return e.sector > totalSectors / scale || e.sectors > UINT64_MAX / scale;
        });
        for (PartitionEntry& entry : walk.entries) {
            entry.sector *= scale;
            entry.sectors *= scale;
        }
    }
    // Every entry counts, including those already listed. A new volume therefore keeps its table
    // position: if entry 1 is listed and entry 2 is new, the new one is number 2.
    int32_t number = 0;
    for (const PartitionEntry& entry : walk.entries) {
        ++number;
        bool listed = false;
        for (const CVolume* child : Children()) {
            if (child->layout.partitionCount == 0) continue;
            // A child counts as this entry when its first layout entry starts at the same 512-byte
            // sector.
            if (child->layout.entries[0].startingOffset / kSectorSize == entry.sector) listed = true;
        }
        if (listed) continue;
        FoundObject report;
        // Entries count 512-byte sectors, and the report holds a byte offset.
        report.start = entry.sector * kSectorSize;
        report.parent = Id();
        report.type = int32_t(entry.type);
        // Its place in the table names it in the views ("Partition 2: ...").
        if (CVolume* added = Computer().AddFoundVolume(report, &entry)) added->deviceNumber.partitionNumber = number;
    }
}

}  // namespace vx
