// The NTFS part of `info`: where the MFT is and how it is laid out.
#include <cstring>

#include "cli/Cli.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "fs/FileSystem_NTFS.h"
#include "settings/EventLog.h"

namespace vx::cli {

// Returns false unless the OEM id at byte 3 reads "NTFS    " and the layout can be read. A failed
// MFT load still returns true, with mftLoaded false.
bool DescribeNtfs(CVolume& volume, NtfsInfo& out) {
    if (std::memcmp(volume.bootBuffer.data() + 3, "NTFS    ", 8) != 0) return false;
    CFileSystem_NTFS fs(&volume, EventLog());
    if (!fs.ReadLayout()) return false;
    out.mftCluster = fs.MftCluster();
    // A byte offset. For example, cluster 786432 × 4096 bytes per cluster = 3,221,225,472.
    out.mftPosition = fs.MftCluster() * fs.BytesPerCluster();
    out.bytesPerCluster = fs.BytesPerCluster();
    out.recordSize = fs.RecordSize();
    out.mftLoaded = fs.LoadMft() != 0;
    // Read again after LoadMft, so out holds the record size as it stands once the load has run.
    out.recordSize = fs.RecordSize();
    out.recordCount = fs.RecordCount();
    return true;
}

std::string NtfsInfoText(const NtfsInfo& info) {
    std::string text = Format("MFT position:   cluster %llu (byte %llu)\n", (unsigned long long)info.mftCluster,
                              (unsigned long long)info.mftPosition);
    text += Format("Record size:    %u\n", info.recordSize);
    if (info.mftLoaded) text += Format("MFT records:    %llu\n", (unsigned long long)info.recordCount);
    else text += "MFT records:    unreadable\n";
    return text;
}

std::string NtfsInfoJson(const NtfsInfo& info) {
    // The leading comma lets the caller append these fields inside a JSON object it has already
    // opened. An unreadable MFT reports record_count 0.
    return Format(", \"mft_cluster\": %llu, \"mft_position\": %llu, \"record_size\": %u, \"record_count\": %llu",
                  (unsigned long long)info.mftCluster, (unsigned long long)info.mftPosition, info.recordSize,
                  (unsigned long long)(info.mftLoaded ? info.recordCount : 0));
}

}  // namespace vx::cli
