#pragma once
// Byte offsets of the boot sectors and partition tables the program reads.
// Every field is little-endian; read them with le16/le32 over the sector.
#include <cstddef>
#include <cstdint>

namespace vx::boot {

// Shared BIOS parameter block.
inline constexpr size_t kOemName = 3;            // 8 bytes
inline constexpr size_t kOemNameLength = 8;
inline constexpr size_t kBytesPerSector = 0x0B;  // 16-bit
inline constexpr size_t kSectorsPerCluster = 0x0D;
inline constexpr size_t kReservedSectors = 0x0E; // 16-bit
inline constexpr size_t kNumberOfFats = 0x10;
inline constexpr size_t kRootEntries = 0x11;     // 16-bit
inline constexpr size_t kSmallSectors = 0x13;    // 16-bit
inline constexpr size_t kMediaDescriptor = 0x15;
inline constexpr size_t kSectorsPerFat16 = 0x16; // 16-bit
inline constexpr size_t kLargeSectors = 0x20;    // 32-bit

// FAT12/FAT16 extended block.
inline constexpr size_t kFat16Serial = 0x27;     // 32-bit
inline constexpr size_t kFat16Label = 0x2B;      // 11 bytes
inline constexpr size_t kFat16SystemId = 0x36;   // 8 bytes

// FAT32 extended block.
inline constexpr size_t kSectorsPerFat32 = 0x24; // 32-bit
inline constexpr size_t kRootCluster = 0x2C;     // 32-bit
inline constexpr size_t kFat32BackupSector = 0x32; // 16-bit, in the reserved area
inline constexpr uint16_t kFat32BackupSectorUsual = 6;  // where every formatter puts the backup
inline constexpr size_t kFat32Serial = 0x43;     // 32-bit
inline constexpr size_t kFat32Label = 0x47;      // 11 bytes
inline constexpr size_t kFat32SystemId = 0x52;   // 8 bytes

// NTFS.
inline constexpr size_t kNtfsSystemId = 3;       // 8 bytes
inline constexpr size_t kNtfsTotalSectors = 0x28; // 64-bit, the backup boot sector follows them
inline constexpr size_t kNtfsMftCluster = 0x30;  // 64-bit

// NTFS states clusters above 64 KiB as a negative power of two: 0xF8 is
// 2^(256 - 0xF8) = 256 sectors. 0 when the code names no sane size.
inline uint64_t NtfsSectorsPerCluster(uint8_t code) {
    if (code <= 0x80) return code;
    return 256 - code <= 20 ? uint64_t(1) << (256 - code) : 0;
}
inline constexpr size_t kNtfsSerialLow = 0x48;   // 32-bit
inline constexpr size_t kNtfsSerialHigh = 0x4C;  // 32-bit

inline constexpr size_t kLabelLength = 11;
inline constexpr size_t kSystemIdLength = 8;

// Signatures of file systems the program does not read, to name them.
inline constexpr size_t kExtMagic = 0x438;       // 16-bit 0xEF53 in the superblock at 1024
inline constexpr uint16_t kExtMagicValue = 0xEF53;
inline constexpr size_t kXfsMagic = 0;           // "XFSB"
inline constexpr size_t kBtrfsMagic = 0x10040;   // "_BHRfS_M"
inline constexpr size_t kLuksMagic = 0;          // "LUKS" 0xBA 0xBE
inline constexpr size_t kIso9660Id = 0x8001;     // "CD001"
inline constexpr size_t kHfsPlusMagic = 0x400;   // "H+" or "HX"
inline constexpr size_t kForeignProbeBytes = 0x10048;  // reaches every signature above

// MBR and extended boot record.
inline constexpr size_t kPartitionEntries = 0x1BE;
inline constexpr size_t kPartitionEntrySize = 16;
inline constexpr size_t kPartitionEntryCount = 4;
inline constexpr size_t kEntryType = 4;          // within an entry
inline constexpr size_t kEntryFirstSector = 8;   // 32-bit
inline constexpr size_t kEntrySectorCount = 12;  // 32-bit
inline constexpr size_t kSignature = 0x1FE;      // 16-bit
inline constexpr uint16_t kSignatureValue = 0xAA55;
inline constexpr uint8_t kProtectiveType = 0xEE; // the one entry of a GUID-partitioned disk

// GUID partition table: a header at logical block 1 and its backup at the
// disk's last block, each pointing at its array of entries. Blocks are the
// disk's logical sectors (512 or 4096 bytes).
inline constexpr size_t kGptSignature = 0;       // "EFI PART"
inline constexpr size_t kGptSignatureLength = 8;
inline constexpr size_t kGptHeaderSize = 0x0C;   // 32-bit
inline constexpr size_t kGptHeaderCrc = 0x10;    // 32-bit CRC32 of the header with this field 0
inline constexpr size_t kGptMyBlock = 0x18;      // 64-bit
inline constexpr size_t kGptAlternateBlock = 0x20;  // 64-bit
inline constexpr size_t kGptEntriesBlock = 0x48; // 64-bit
inline constexpr size_t kGptEntryCount = 0x50;   // 32-bit
inline constexpr size_t kGptEntrySize = 0x54;    // 32-bit
inline constexpr size_t kGptEntriesCrc = 0x58;   // 32-bit CRC32 of the entry array
inline constexpr size_t kGptMinHeaderSize = 92;
inline constexpr size_t kGptMinEntrySize = 128;
// One entry.
inline constexpr size_t kGptTypeGuid = 0;        // 16 bytes; all zero for an unused entry
inline constexpr size_t kGptFirstBlock = 0x20;   // 64-bit
inline constexpr size_t kGptLastBlock = 0x28;    // 64-bit, inclusive
inline constexpr size_t kGptName = 0x38;         // 36 UTF-16LE characters
inline constexpr size_t kGptNameLength = 72;
inline constexpr size_t kGuidLength = 16;

}  // namespace vx::boot

// exFAT main boot sector (the rest of exFAT's layout: fs/ExFatLayout.h).
namespace vx::exfat {

inline constexpr size_t kJumpBoot = 0;              // EB 76 90
inline constexpr size_t kFileSystemName = 3;        // 8 bytes, "EXFAT   "
inline constexpr size_t kFileSystemNameLength = 8;
inline constexpr char kFileSystemNameText[] = "EXFAT   ";
inline constexpr size_t kMustBeZero = 11;           // 53 bytes, where a FAT parameter block would be
inline constexpr size_t kMustBeZeroLength = 53;
inline constexpr size_t kPartitionOffset = 64;      // 64-bit, sectors
inline constexpr size_t kVolumeLength = 72;         // 64-bit, sectors
inline constexpr size_t kFatOffset = 80;            // 32-bit, sectors
inline constexpr size_t kFatLength = 84;            // 32-bit, sectors
inline constexpr size_t kClusterHeapOffset = 88;    // 32-bit, sectors
inline constexpr size_t kClusterCount = 92;         // 32-bit
inline constexpr size_t kRootCluster = 96;          // 32-bit
inline constexpr size_t kSerialNumber = 100;        // 32-bit
inline constexpr size_t kRevision = 104;            // 16-bit
inline constexpr size_t kVolumeFlags = 106;         // 16-bit, left out of the boot checksum
inline constexpr size_t kBytesPerSectorShift = 108;
inline constexpr size_t kSectorsPerClusterShift = 109;
inline constexpr size_t kNumberOfFats = 110;
inline constexpr size_t kPercentInUse = 112;        // left out of the boot checksum
inline constexpr size_t kBootSignature = 510;       // 16-bit, 0xAA55

inline constexpr uint32_t kMinBytesPerSectorShift = 9;
inline constexpr uint32_t kMaxBytesPerSectorShift = 12;
inline constexpr uint32_t kMaxClusterShift = 25;    // bytes-per-sector shift + sectors-per-cluster shift

// Boot region: boot sector, 8 extended boot sectors, OEM parameters, a
// reserved sector, and the checksum sector (the checksum repeated). The
// backup region follows at once.
inline constexpr uint32_t kBootRegionSectors = 12;
inline constexpr uint32_t kChecksumSector = 11;
inline constexpr uint32_t kBackupBootRegion = 12;   // sector of the backup boot sector

}  // namespace vx::exfat
